// The main window as built at start: title, size, icon, the widget tree in order with its texts
// and sizes, the table's set-up, and the thread pool limit.
#include "test_support.h"

#include "account_store.h"
#include "build_config.h"
#include "ui_main.h"
#include "utils/widgets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QSvgWidget>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_title_size_and_icon() {
        TestEnvironment env;
        DezeVazavuze window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Vantorel " VANTOREL_SERVER_HOST " - by Kestrafin"));
        QCOMPARE(window.size(), QSize(900, 600));
        QVERIFY(!window.windowIcon().pixmap(16, 16).isNull());
        QVERIFY(window.parentWidget() == nullptr);
        QCOMPARE(window.theme_color, QStringLiteral("#4a90e2"));
        QVERIFY(!window._shutting_down);
        QVERIFY(!window.cancel_login_process);
        QVERIFY(window.is_window_active);
        QCOMPARE(window.server_host, QStringLiteral(VANTOREL_SERVER_HOST));
        QCOMPARE(window.server_port, 7777);
        QCOMPARE(window._base_status_text, QStringLiteral(VANTOREL_SERVER_HOST ":7777"));
        QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), 2);
        QCOMPARE(window._fail_threshold, 2);
    }

    void missing_icon_gives_a_window_without_icon() {
        TestEnvironment env;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(env.root());
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        DezeVazavuze window;
        QVERIFY(window.windowIcon().isNull());
        QVERIFY(!window.fire_movie->isValid());
    }

    void widget_tree_in_order() {
        TestEnvironment env;
        DezeVazavuze window;
        // The theme's window sheet gives every widget its own font size and family; the fonts the
        // tree itself sets show once that sheet is taken off.
        window.setStyleSheet(QString());
        QVBoxLayout* main = window.main_layout;
        QCOMPARE(window.layout(), main);
        QCOMPARE(main->count(), 4);
        QCOMPARE(main->itemAt(0)->widget(), window.top_bar);
        QCOMPARE(main->itemAt(1)->widget(), window.server_status_label);
        QCOMPARE(main->itemAt(2)->widget(), static_cast<QWidget*>(window.account_table));

        QCOMPARE(window.top_bar->objectName(), QStringLiteral("topBar"));
        QCOMPARE(window.top_bar->height(), 70);
        auto* top = qobject_cast<QHBoxLayout*>(window.top_bar->layout());
        QVERIFY(top);
        QCOMPARE(top->contentsMargins(), QMargins(20, 0, 20, 0));
        QCOMPARE(top->spacing(), 15);
        QCOMPARE(top->count(), 5);
        auto* logo = qobject_cast<QSvgWidget*>(top->itemAt(0)->widget());
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(42, 42));
        QWidget* title_streak = top->itemAt(1)->widget();
        QCOMPARE(title_streak->objectName(), QStringLiteral("titleStreak"));
        QVERIFY(top->itemAt(2)->spacerItem());
        QCOMPARE(top->itemAt(3)->widget(), window.btn_info);
        QCOMPARE(top->itemAt(4)->widget(), window.btn_settings);
        QCOMPARE(window.btn_info->text(), QStringLiteral("Info"));
        QCOMPARE(window.btn_settings->text(), QStringLiteral("Settings"));
        QVERIFY(!window.btn_info->icon().isNull());

        QLayout* ts = title_streak->layout();
        QCOMPARE(ts->spacing(), 0);
        QCOMPARE(ts->itemAt(0)->widget(), window.title_label);
        QCOMPARE(ts->itemAt(1)->widget(), window.fire_label);
        QCOMPARE(ts->itemAt(2)->widget(), window.streak_label);
        QCOMPARE(ts->itemAt(1)->alignment(), Qt::AlignTop);
        QCOMPARE(ts->itemAt(2)->alignment(), Qt::AlignTop);
        QCOMPARE(window.title_label->text(), QStringLiteral("SA:MP Vantorel"));
        QCOMPARE(window.title_label->objectName(), QStringLiteral("appTitle"));
        QCOMPARE(window.fire_label->size(), QSize(22, 22));
        QCOMPARE(window.fire_movie->scaledSize(), QSize(22, 22));
        QVERIFY(window.fire_movie->isValid());
        QCOMPARE(window.fire_movie->state(), QMovie::NotRunning);
        QCOMPARE(window.fire_label->toolTip(),
                 QStringLiteral("<div style='font-family: Segoe UI, sans-serif; font-size: 10pt;'>🔥 <b>Daily login "
                                "streak</b><br>Increases when you log in every day.<br>\nMiss one day = streak "
                                "resets."));
        QCOMPARE(window.streak_label->styleSheet().trimmed(), QStringLiteral("color: orange; text-decoration: none;"));
        QVERIFY(window.streak_label->font().bold());

        QCOMPARE(window.server_status_label->text(), QString());
        QCOMPARE(window.server_status_label->alignment(), Qt::AlignCenter);

        auto* buttons = qobject_cast<QVBoxLayout*>(main->itemAt(3)->layout());
        QVERIFY(buttons);
        QLayout* row1 = buttons->itemAt(0)->layout();
        QLayout* row2 = buttons->itemAt(1)->layout();
        QCOMPARE(row1->itemAt(0)->widget(), window.btn_launch);
        QCOMPARE(row1->itemAt(1)->widget(), window.btn_close_all);
        QCOMPARE(row2->itemAt(0)->widget(), window.btn_add);
        QCOMPARE(row2->itemAt(1)->widget(), window.btn_remove);
        const std::pair<QPushButton*, const char*> texts[] = {{window.btn_add, "➕ Add account"},
                                                              {window.btn_remove, "🗑️ Delete account"},
                                                              {window.btn_launch, "🚀 Launch all"},
                                                              {window.btn_close_all, "❌ Close all"}};
        for (const auto& [button, text] : texts) {
            QCOMPARE(button->text(), QString::fromUtf8(text));
            QCOMPARE(button->minimumHeight(), 50);
            QCOMPARE(button->maximumHeight(), 50);
            QCOMPARE(button->minimumWidth(), 180);
            QVERIFY(button->font().bold());
        }
    }

    void table_set_up() {
        TestEnvironment env;
        DezeVazavuze window;
        AccountTable* table = window.account_table;
        QCOMPARE(table->parent_widget, &window);
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->rowCount(), 0);
        const QStringList headers{"#", "👤 Nickname", "📂 GTA location", "⏱ Delay (sec)", "📅 Last Connected"};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(table->horizontalHeaderItem(column)->text(), headers[column]);
            QCOMPARE(table->horizontalHeaderItem(column)->toolTip().isEmpty(), column != 3);
        }
        QCOMPARE(table->horizontalHeaderItem(3)->toolTip(),
                 QStringLiteral("<div style='font-family: Segoe UI, sans-serif; font-size: 10pt;'>⚠️ <b>Set delay "
                                "(seconds)</b><br>Here you can set how many seconds to wait<br>before typing the "
                                "password after you hit Play.<br><br>Some modpacks or slower PCs may need a higher "
                                "delay."));
        QVERIFY(table->verticalHeader()->isHidden());
        QVERIFY(table->alternatingRowColors());
        QCOMPARE(table->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
        QCOMPARE(table->editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(table->defaultDropAction(), Qt::MoveAction);
        QVERIFY(table->dragEnabled());
        QVERIFY(table->acceptDrops());
        QVERIFY(table->showDropIndicator());
        QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(qobject_cast<FullTextEditorDelegate*>(table->itemDelegate()));
        QVERIFY(!window.updating_table);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

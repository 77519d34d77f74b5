// The widget helpers: resource paths, icons with fallbacks, self-closing messages, and the
// account table's editor delegate.
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/widgets.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <functional>

class TestWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resource_path_follows_the_working_directory() {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QCOMPARE(resource_path("icons/icon.ico"), QDir(dir.path()).absoluteFilePath("icons/icon.ico"));
        QDir::setCurrent(previous);
        QCOMPARE(resource_path("icons/icon.ico"), QDir(previous).absoluteFilePath("icons/icon.ico"));
    }

    void icons_fall_back_to_standard_icons_without_an_icons_folder() {
        const QString previous = QDir::currentPath();
        // With the project's own icons the files are used...
        QVERIFY(QFileInfo::exists(resource_path("icons/info.svg")));
        const QIcon own = load_icon("info.svg", QStyle::SP_MessageBoxInformation);
        QVERIFY(!own.isNull());
        QVERIFY(own.cacheKey() != QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).cacheKey());
        // ...and from a folder without icons/ each user gets its standard icon.
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        const std::pair<const char*, QStyle::StandardPixmap> users[] = {
            {"info.svg", QStyle::SP_MessageBoxInformation},
            {"settings.svg", QStyle::SP_FileDialogDetailedView},
            {"eye.svg", QStyle::SP_ArrowRight},
            {"eye-off.svg", QStyle::SP_DialogCancelButton}};
        for (const auto& [name, fallback] : users) {
            const QImage got = load_icon(name, fallback).pixmap(16, 16).toImage();
            const QImage expected = QApplication::style()->standardIcon(fallback).pixmap(16, 16).toImage();
            QCOMPARE(got, expected);
        }
        QDir::setCurrent(previous);
    }

    // The users of load_icon: the top bar's Info and Settings buttons and the eye button of both
    // password dialogs (eye while hidden, crossed eye while shown), each with its own standard icon
    // when started from a folder without icons/.
    void icon_users_fall_back_to_their_standard_icons() {
        TestEnvironment env;
        const QString previous = QDir::currentPath();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
        const auto standard = [&](QStyle::StandardPixmap pixmap) {
            return image(QApplication::style()->standardIcon(pixmap));
        };
        DezeVazavuze window;
        QCOMPARE(image(window.btn_info->icon()), standard(QStyle::SP_MessageBoxInformation));
        QCOMPARE(image(window.btn_settings->icon()), standard(QStyle::SP_FileDialogDetailedView));
        AddAccountDialog add(&window, QString(), QStringLiteral("#4a90e2"));
        PasswordDialog change(QStringLiteral("Dravik"), &window);
        for (QPushButton* eye : {add.toggle_btn, change.toggle_btn}) {
            QCOMPARE(image(eye->icon()), standard(QStyle::SP_ArrowRight));
            eye->click();
            QCOMPARE(image(eye->icon()), standard(QStyle::SP_DialogCancelButton));
            eye->click();
            QCOMPARE(image(eye->icon()), standard(QStyle::SP_ArrowRight));
        }
    }

    void message_closes_itself_after_its_timeout() {
        QWidget parent;
        show_temp_message(&parent, "Titlu", "Text ă", 150);
        show_temp_message(&parent, "Second", "Other", 150);
        auto messages = open_temp_messages(&parent);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].title, QStringLiteral("Titlu"));
        QCOMPARE(messages[0].text, QStringLiteral("Text ă"));
        QVERIFY(!messages[0].dialog->isModal());
        QTRY_COMPARE_WITH_TIMEOUT(parent.findChildren<QDialog*>().size(), 0, 2000);
    }

    // The timeout a message reports (what the other tests read) is the one its closing timer runs.
    void message_reports_the_timeout_it_runs() {
        QWidget parent;
        const QList<int> before = pending_single_shot_intervals();
        show_temp_message(&parent, "Titlu", "Text", 4321);
        QCOMPARE(single_shots_added_since(before), QList<int>{4321});
        QCOMPARE(open_temp_messages(&parent).first().timeout_ms, 4321);
    }

    void message_closed_early_causes_nothing_later() {
        QWidget parent;
        show_temp_message(&parent, "T", "X", 100);
        QPointer<QDialog> message = open_temp_messages(&parent).first().dialog;
        message->close();
        QTRY_VERIFY(message.isNull());
        QTest::qWait(200); // the timer fires into nothing
        QCOMPARE(parent.findChildren<QDialog*>().size(), 0);
    }

    void no_message_while_the_main_window_shuts_down() {
        TestEnvironment env;
        DezeVazavuze window;
        window._shutting_down = true;
        show_temp_message(&window, "T", "X");
        QCOMPARE(window.findChildren<QDialog*>().size(), 0);
    }

    void editor_covers_the_cell_and_widens_to_the_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wider");
        QTest::newRow("short text keeps the cell") << "ab" << false;
        QTest::newRow("long text widens") << QString(80, 'W') << true;
    }
    void editor_covers_the_cell_and_widens_to_the_text() {
        QFETCH(QString, text);
        QFETCH(bool, wider);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), text);
        QLineEdit editor;
        editor.setText("typed text does not count here");
        QStyleOptionViewItem option;
        option.rect = QRect(10, 20, 120, 30);
        FullTextEditorDelegate delegate;
        delegate.updateEditorGeometry(&editor, option, model.index(0, 0));
        const int required = editor.fontMetrics().horizontalAdvance(text) + 20;
        QCOMPARE(editor.geometry(), QRect(10, 20, wider ? required : 120, 30));
        QCOMPARE(required > 120, wider);
    }

    // Inside a measuring pass the delegate gives every cell the size the style gives it outside
    // one, and asks the style once for each look: the same text in another font, alignment, check
    // state or with an icon is another look; a cell with its own size hint is not measured.
    void cells_that_look_alike_are_measured_once() {
        struct Counting : QProxyStyle {
            QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const override {
                if (type == CT_ItemViewItem)
                    ++measured;
                return QProxyStyle::sizeFromContents(type, option, size, widget);
            }
            mutable int measured = 0;
        };
        QTableView view;
        auto* style = new Counting;
        style->setParent(&view);
        view.setStyle(style);
        const QString folder = QStringLiteral("C:\\Games\\GTA San Andreas");
        QStandardItemModel model;
        const auto add = [&](const QString& text, const std::function<void(QStandardItem*)>& look = {}) {
            auto* item = new QStandardItem(text);
            if (look)
                look(item);
            model.appendRow(item);
        };
        QFont bold = view.font();
        bold.setBold(true);
        add(folder);
        add(folder);
        add(folder, [&](QStandardItem* item) { item->setFont(bold); });
        add(folder, [](QStandardItem* item) { item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter); });
        add(folder, [](QStandardItem* item) { item->setCheckState(Qt::Checked); });
        add(folder, [&](QStandardItem* item) { item->setIcon(view.style()->standardIcon(QStyle::SP_DirIcon)); });
        add(folder, [](QStandardItem* item) { item->setData(QSize(300, 40), Qt::SizeHintRole); });
        add(QStringLiteral("D:\\Other"));
        add(folder);
        add(folder, [&](QStandardItem* item) { item->setFont(bold); });
        view.setModel(&model);
        FullTextEditorDelegate delegate;
        view.setItemDelegate(&delegate);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.font = view.font();

        QList<QSize> own;
        for (int row = 0; row < model.rowCount(); ++row)
            own.append(delegate.sizeHint(option, model.index(row, 0)));
        QCOMPARE(style->measured, 9);
        style->measured = 0;
        QList<QSize> in_pass;
        {
            const FullTextEditorDelegate::MeasuringPass pass(delegate);
            for (int row = 0; row < model.rowCount(); ++row)
                in_pass.append(delegate.sizeHint(option, model.index(row, 0)));
        }
        QCOMPARE(in_pass, own);
        QCOMPARE(style->measured, 6);
        QCOMPARE(own.at(6), QSize(300, 40));
        QVERIFY(own.at(2).width() > own.at(0).width());
        // After the pass every cell is measured again.
        style->measured = 0;
        QCOMPARE(delegate.sizeHint(option, model.index(1, 0)), own.at(1));
        QCOMPARE(style->measured, 1);
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"

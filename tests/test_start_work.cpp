// The start does each piece of its work once: every widget is polished once by the first frame,
// the table's cells are measured once, when the window is shown, an edit that cannot change a
// width measures nothing, and the window icon gives the pixmaps of Qt's own icon of the same file.
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/key_store.h"
#include "utils/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QPointer>
#include <QProxyStyle>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// The application's style with a count of the widgets it polishes and of the table cells whose
// size it is asked for. The style sheets' style hands both to it.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void polish(QWidget* widget) override {
        ++polished[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                ++measured[{item->index.row(), item->index.column()}];
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    QMap<QWidget*, int> polished;
    mutable QMap<QPair<int, int>, int> measured;
};

void store_accounts(int count) {
    Json accounts = Json::array();
    for (int i = 0; i < count; ++i)
        accounts.push_back(account_record(QStringLiteral("Player_%1").arg(i),
                                          QStringLiteral("C:\\Games\\GTA %1").arg(i % 3), 5 + i % 40));
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump()));
    store.sync();
}

// The cells the style is asked to measure when the content-sized columns (all but the nickname's)
// of the first `rows` rows are sized: in each column, the first cell of each text (Qt measures the
// rows from the top; the cells of a column differ in nothing else), each once.
QMap<QPair<int, int>, int> content_cells(const QTableWidget& table, int rows) {
    QMap<QPair<int, int>, int> cells;
    for (int column : {0, 2, 3, 4}) {
        QSet<QString> seen;
        for (int row = 0; row < rows; ++row) {
            const QString text = table.item(row, column)->text();
            if (!seen.contains(text)) {
                seen.insert(text);
                cells[{row, column}] = 1;
            }
        }
    }
    return cells;
}

// Shows the window and lets the event loop run up to its first frame.
bool shown_to_its_first_frame(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

class TestStartWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        style_ = new CountingStyle;
        QApplication::setStyle(style_);
    }
    void cleanup() { QApplication::setStyle(QStringLiteral("Fusion")); }

    // The start needs no key: libcrypto is opened by the first key or token made or read, and
    // libsecret by the first look-up of the key, not by a start to its first frame with a list of
    // tokens. (First in this file, before any test makes a token.)
    void the_key_libraries_wait_for_the_first_token() {
        const auto mapped = [](const char* library) {
            return file_bytes(QStringLiteral("/proc/self/maps")).contains(library);
        };
        TestEnvironment env;
        store_accounts(10);
        DezeVazavuze window;
        QVERIFY(shown_to_its_first_frame(window));
        QVERIFY(!mapped("/libcrypto.so"));
        QVERIFY(!mapped("/libsecret-1.so"));
        QVERIFY(!mapped("/libgio-2.0.so"));
        const QString token = encrypt_password(QStringLiteral("parola"));
        QVERIFY(mapped("/libcrypto.so"));
        QVERIFY(mapped("/libsecret-1.so"));
        QCOMPARE(decrypt_password(to_json(token)), std::optional<QString>(QStringLiteral("parola")));
    }

    // Qt's table polishes some of its own parts while it is made, its sheet polishes all of them
    // again and the first show once more: three times at most inside the table, once elsewhere.
    void each_widget_is_polished_once_by_the_first_frame_data() {
        QTest::addColumn<int>("accounts");
        QTest::newRow("no accounts") << 0;
        QTest::newRow("10 accounts") << 10;
    }
    void each_widget_is_polished_once_by_the_first_frame() {
        QFETCH(int, accounts);
        TestEnvironment env;
        store_accounts(accounts);
        DezeVazavuze window;
        QVERIFY(shown_to_its_first_frame(window));
        QList<QWidget*> widgets = window.findChildren<QWidget*>();
        widgets.prepend(&window);
        QStringList polished_too_often;
        for (QWidget* widget : widgets) {
            const bool in_table = widget == window.account_table || window.account_table->isAncestorOf(widget);
            const int times = style_->polished.value(widget);
            if (in_table ? times < 1 || times > 3 : times != 1)
                polished_too_often.append(
                    QStringLiteral("%1 %2: %3")
                        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                        .arg(times));
        }
        QCOMPARE(polished_too_often, QStringList());
    }

    // The window measures no cell while it is built (the table is filled after the theme, and the
    // columns are sized when it is first shown); by the first frame the cells of the content-sized
    // columns in the first 1000 rows (the header's default precision) have been measured, each text
    // of a column once, and the widths are those of Qt's measurement of every cell.
    void cells_are_measured_only_once_the_window_is_shown_data() {
        QTest::addColumn<int>("accounts");
        QTest::addColumn<int>("measured_rows");
        QTest::newRow("10 accounts") << 10 << 10;
        QTest::newRow("1200 accounts") << 1200 << 1000;
    }
    void cells_are_measured_only_once_the_window_is_shown() {
        QFETCH(int, accounts);
        QFETCH(int, measured_rows);
        TestEnvironment env;
        store_accounts(accounts);
        DezeVazavuze window;
        QCOMPARE(window.account_table->rowCount(), accounts);
        QCOMPARE(style_->measured, (QMap<QPair<int, int>, int>()));
        QVERIFY(shown_to_its_first_frame(window));
        QCOMPARE(style_->measured, content_cells(*window.account_table, measured_rows));
        // The widths against Qt's own measurement with Qt's own delegate, which measures each cell.
        QList<int> widths, own_widths;
        for (int column : {0, 2, 3, 4})
            widths.append(window.account_table->columnWidth(column));
        window.account_table->setItemDelegate(new QStyledItemDelegate(window.account_table));
        for (int column : {0, 2, 3, 4}) {
            const int measured = static_cast<QAbstractItemView*>(window.account_table)->sizeHintForColumn(column);
            own_widths.append(std::max(measured, window.account_table->horizontalHeader()->sectionSizeHint(column)));
        }
        QCOMPARE(widths, own_widths);
    }

    // A fill tells the view of the cells it changed in one notice, from the first changed cell to
    // the last; a fill that changes no cell says nothing of cells, and rows that come or go are
    // announced as such.
    void a_fill_announces_its_cells_in_one_notice_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("rename");
        QTest::newRow("10 new accounts") << 0 << 10 << "";
        QTest::newRow("one renamed") << 10 << 10 << "Renamed";
        QTest::newRow("nothing changed") << 10 << 10 << "";
        QTest::newRow("3 removed") << 13 << 10 << "";
    }
    void a_fill_announces_its_cells_in_one_notice() {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QString, rename);
        TestEnvironment env;
        store_accounts(before);
        DezeVazavuze window;
        QVERIFY(shown_to_its_first_frame(window));
        store_accounts(after);
        window.config = window.load_config();
        if (!rename.isEmpty())
            window.config[config_key::accounts][3][account_key::nickname] = to_json(rename);
        const QAbstractItemModel* model = window.account_table->model();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        window.refresh_account_list();
        QCOMPARE(window.account_table->rowCount(), after);
        QList<QPair<QModelIndex, QModelIndex>> notices;
        for (const QList<QVariant>& notice : changed)
            notices.append({notice.at(0).value<QModelIndex>(), notice.at(1).value<QModelIndex>()});
        QList<QPair<QModelIndex, QModelIndex>> expected;
        if (before == 0)
            expected.append({model->index(0, 0), model->index(9, 4)});
        else if (!rename.isEmpty())
            expected.append({model->index(3, 1), model->index(3, 1)});
        QCOMPARE(notices, expected);
        // The rows that came or went were announced: the view shows exactly the list's rows.
        QCOMPARE(window.account_table->verticalHeader()->count(), after);
        QVERIFY(window.account_table->visualRect(model->index(after - 1, 1)).isValid());
        QCOMPARE(window.account_table->item(9, 1)->text(), QStringLiteral("Player_9"));
        QCOMPARE(window.account_table->item(3, 1)->text(), rename.isEmpty() ? QStringLiteral("Player_3") : rename);
        QCOMPARE(window.account_table->item(9, 2)->text(), QStringLiteral("C:\\Games\\GTA 0"));
    }

    // A new nickname cannot change a width (that column takes the free width); a new delay is a
    // content of a column sized to its contents, so the columns are measured again.
    void an_edit_measures_again_only_what_it_can_change_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("measured");
        QTest::newRow("nickname") << 1 << "Renamed" << false;
        QTest::newRow("delay") << 3 << "44" << true;
    }
    void an_edit_measures_again_only_what_it_can_change() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, measured);
        TestEnvironment env;
        store_accounts(10);
        DezeVazavuze window;
        QVERIFY(shown_to_its_first_frame(window));
        style_->measured.clear();
        QAbstractItemModel* model = window.account_table->model();
        QVERIFY(model->setData(model->index(4, column), text));
        QVERIFY(window._deferred_resize_scheduled);
        QTRY_VERIFY(!window._deferred_resize_scheduled);
        QCoreApplication::processEvents();
        const QList<QPair<int, int>> expected =
            measured ? content_cells(*window.account_table, 10).keys() : QList<QPair<int, int>>();
        QCOMPARE(style_->measured.keys(), expected);
        QCOMPARE(window.account_table->item(4, column)->text(), text);
    }

    // Sizes around each of the file's five images (16, 32, 64, 128 and 256 pixels), between them
    // and beyond them.
    void window_icon_pixmaps_are_those_of_qt_s_own_icon_data() {
        QTest::addColumn<int>("size");
        for (int size : {1, 15, 16, 17, 24, 31, 32, 33, 48, 64, 100, 128, 200, 256, 300})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void window_icon_pixmaps_are_those_of_qt_s_own_icon() {
        QFETCH(int, size);
        const QString path = resource_path(QStringLiteral("icons/icon.ico"));
        QVERIFY(QFileInfo::exists(path));
        const QIcon own(path);
        const QIcon on_demand = icon_decoded_on_demand(path);
        QCOMPARE(on_demand.availableSizes(), own.availableSizes());
        QCOMPARE(on_demand.actualSize(QSize(size, size)), own.actualSize(QSize(size, size)));
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            const QImage got = on_demand.pixmap(QSize(size, size), mode).toImage();
            QCOMPARE(got.size(), own.pixmap(QSize(size, size), mode).size());
            QVERIFY2(got == own.pixmap(QSize(size, size), mode).toImage(), qPrintable(QString::number(mode)));
        }
        // Asked for in another order, the images already decoded do not change the choice.
        const QIcon reversed = icon_decoded_on_demand(path);
        for (int other : {300, 100, 20})
            reversed.pixmap(QSize(other, other));
        QVERIFY(reversed.pixmap(QSize(size, size)).toImage() == own.pixmap(QSize(size, size)).toImage());
    }

private:
    CountingStyle* style_ = nullptr;
};

QTEST_MAIN(TestStartWork)
#include "test_start_work.moc"

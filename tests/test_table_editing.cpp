// Editing accounts in the table: what each column accepts, the messages of a rejected edit, the
// stored value put back, and one save per accepted edit.
#include "save_counter.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/widgets.h"

#include <QDir>
#include <QTest>

namespace {

// A window with the given accounts in its table, a counter of its saves and a recorder of its
// modal boxes.
struct EditFixture {
    explicit EditFixture(const Json& accounts) {
        window.config["accounts"] = accounts;
        window.save_config();
        window.refresh_account_list();
        QCoreApplication::processEvents();
        saves.reset();
    }
    // Types a text into a cell the way the inline editor commits it.
    void edit(int row, int column, const QString& text) {
        QAbstractItemModel* model = window.account_table->model();
        model->setData(model->index(row, column), text, Qt::EditRole);
    }
    QString cell(int row, int column) const { return window.account_table->item(row, column)->text(); }
    Json& record(int row) { return window.config["accounts"][std::size_t(row)]; }
    Json stored() const {
        QSettings store(env.settings_file(), QSettings::IniFormat);
        return Json::parse(store.value(QStringLiteral("accounts_json")).toString().toStdString());
    }
    int messages() { return int(modals.seen().size() + open_temp_messages(&window).size()); }

    TestEnvironment env;
    DezeVazavuze window;
    SaveCounter saves{env.settings_file()};
    ModalWatcher modals;
};

// Restores the working directory when it goes out of scope.
struct WorkingDirectory {
    explicit WorkingDirectory(const QString& path) : previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingDirectory() { QDir::setCurrent(previous); }
    QString previous;
};

} // namespace

class TestTableEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nickname_is_stored_trimmed_and_the_cell_keeps_what_was_typed() {
        EditFixture f(Json::array({account_record("Ana", "/games/gta", 20)}));
        f.edit(0, 1, QStringLiteral("  Bogdan  "));
        QVERIFY(f.record(0)["nickname"] == "Bogdan");
        QCOMPARE(f.cell(0, 1), QStringLiteral("  Bogdan  "));
        QCOMPARE(f.saves.count(), 1);
        QVERIFY(f.stored()[0]["nickname"] == "Bogdan");
        f.window.refresh_account_list();
        QCOMPARE(f.cell(0, 1), QStringLiteral("Bogdan"));

        f.edit(0, 1, QString());
        QVERIFY(f.record(0)["nickname"] == "");
        QCOMPARE(f.saves.count(), 2);
        QCOMPARE(f.messages(), 0);
    }

    void folder_with_samp_exe_is_stored() {
        EditFixture f(Json::array({account_record("Ana", "/old", 20)}));
        const QString folder = f.env.make_folder(QStringLiteral("gta"), {QStringLiteral("samp.exe")});
        f.edit(0, 2, QStringLiteral(" ") + folder + QStringLiteral(" "));
        QVERIFY(f.record(0)["folder"] == folder.toStdString());
        QCOMPARE(f.saves.count(), 1);
        QCOMPARE(f.messages(), 0);

        // A folder named samp.exe counts as well.
        const QString other = f.env.make_folder(QStringLiteral("other"));
        QDir(other).mkdir(QStringLiteral("samp.exe"));
        f.edit(0, 2, other);
        QVERIFY(f.record(0)["folder"] == other.toStdString());
        QCOMPARE(f.saves.count(), 2);
    }

    void folder_without_samp_exe_is_refused_and_the_stored_folder_put_back() {
        EditFixture f(Json::array({account_record("Ana", "/stored/folder", 20), Json{{"nickname", "Bogdan"}}}));
        f.window.config["samp_path"] = "/default/gta";
        f.window.refresh_account_list();
        const QString empty = f.env.make_folder(QStringLiteral("no_samp"), {QStringLiteral("gta_sa.exe")});
        const Json before = f.window.config["accounts"];

        f.edit(0, 2, empty);
        QCOMPARE(f.modals.seen().size(), 1);
        QCOMPARE(f.modals.seen()[0].title, QStringLiteral("Eroare folder"));
        QCOMPARE(f.modals.seen()[0].text, QStringLiteral("Nu am găsit samp.exe în folderul selectat:\n") + empty);
        QCOMPARE(f.cell(0, 2), QStringLiteral("/stored/folder"));

        // A record without a folder of its own gets the empty text, not the default folder.
        QCOMPARE(f.cell(1, 2), QStringLiteral("/default/gta"));
        f.edit(1, 2, empty);
        QCOMPARE(f.modals.seen().size(), 2);
        QCOMPARE(f.cell(1, 2), QString());

        QVERIFY(f.window.config["accounts"] == before);
        QCOMPARE(f.saves.count(), 0);
        QCOMPARE(open_temp_messages(&f.window).size(), 0);
    }

    void empty_folder_means_the_working_directory() {
        EditFixture f(Json::array({account_record("Ana", "/stored", 20)}));
        {
            WorkingDirectory here(f.env.make_folder(QStringLiteral("plain")));
            f.edit(0, 2, QString());
        }
        QCOMPARE(f.modals.seen().size(), 1);
        QVERIFY(f.record(0)["folder"] == "/stored");
        QCOMPARE(f.cell(0, 2), QStringLiteral("/stored"));
        {
            WorkingDirectory here(f.env.make_folder(QStringLiteral("client"), {QStringLiteral("samp.exe")}));
            f.edit(0, 2, QStringLiteral("   "));
        }
        QCOMPARE(f.modals.seen().size(), 1);
        QVERIFY(f.record(0)["folder"] == "");
        QCOMPARE(f.saves.count(), 1);
    }

    void delay_edit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("outcome"); // "stored", "temporary" or "warning"
        QTest::addColumn<int>("stored_as");
        QTest::newRow("5") << "5"
                           << "stored" << 5;
        QTest::newRow("50") << "50"
                            << "stored" << 50;
        QTest::newRow("7 with blanks") << "  7 "
                                       << "stored" << 7;
        QTest::newRow("+12") << "+12"
                             << "stored" << 12;
        QTest::newRow("012") << "012"
                             << "stored" << 12;
        QTest::newRow("4") << "4"
                           << "temporary" << 0;
        QTest::newRow("51") << "51"
                            << "temporary" << 0;
        QTest::newRow("-3") << "-3"
                            << "temporary" << 0;
        QTest::newRow("far too large") << "99999999999999999999"
                                       << "temporary" << 0;
        QTest::newRow("abc") << "abc"
                             << "warning" << 0;
        QTest::newRow("7.5") << "7.5"
                             << "warning" << 0;
        QTest::newRow("empty") << ""
                               << "warning" << 0;
        QTest::newRow("1 2") << "1 2"
                             << "warning" << 0;
        QTest::newRow("sign only") << "+"
                                   << "warning" << 0;
    }

    void delay_edit() {
        QFETCH(QString, typed);
        QFETCH(QString, outcome);
        QFETCH(int, stored_as);
        EditFixture f(Json::array({account_record("Ana", "/g", 20), account_record("Bogdan", "/g", 30)}));
        f.edit(1, 3, typed);
        if (outcome == QStringLiteral("stored")) {
            QVERIFY(f.record(1)["delay"] == stored_as);
            QVERIFY(f.record(1)["delay"].is_number_integer());
            QCOMPARE(f.cell(1, 3), QString::number(stored_as));
            QCOMPARE(f.saves.count(), 1);
            QVERIFY(f.stored()[1]["delay"] == stored_as);
            QCOMPARE(f.messages(), 0);
            return;
        }
        QVERIFY(f.record(1)["delay"] == 30);
        QCOMPARE(f.cell(1, 3), QStringLiteral("30"));
        QCOMPARE(f.saves.count(), 0);
        QCOMPARE(f.messages(), 1);
        if (outcome == QStringLiteral("temporary")) {
            const QList<TempMessage> open = open_temp_messages(&f.window);
            QCOMPARE(open.size(), 1);
            QCOMPARE(open[0].title, QStringLiteral("Invalid value"));
            QCOMPARE(open[0].text, QStringLiteral("Delay must be between 5 and 50 seconds."));
            QCOMPARE(open[0].timeout_ms, 3000);
            // It closes itself after 3000 ms (checked once, to keep the table quick).
            if (typed == QStringLiteral("4"))
                QTRY_COMPARE_WITH_TIMEOUT(open_temp_messages(&f.window).size(), 0, 6000);
        } else {
            QCOMPARE(f.modals.seen()[0].class_name, QStringLiteral("QMessageBox"));
            QCOMPARE(f.modals.seen()[0].title, QStringLiteral("Invalid value"));
            QCOMPARE(f.modals.seen()[0].text, QStringLiteral("Delay must be a number between 5 and 50."));
        }
    }

    void rejected_delay_puts_the_stored_value_back_data() {
        QTest::addColumn<QString>("stored"); // the record's delay as JSON; empty: no delay field
        QTest::addColumn<bool>("global_delay");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("put_back");
        QTest::newRow("F9 marker, out of range") << "\"Press F9 on dialog login\"" << true << "4"
                                                 << "Press F9 on dialog login";
        QTest::newRow("F9 marker, no number") << "\"Press F9 on dialog login\"" << true << "abc"
                                              << "Press F9 on dialog login";
        QTest::newRow("stored 60, out of range") << "60" << true << "51"
                                                 << "60";
        QTest::newRow("stored 60, no number") << "60" << true << "7.5"
                                              << "60";
        QTest::newRow("stored text") << "\" 9 \"" << true << "3"
                                     << " 9 ";
        QTest::newRow("no delay: the global delay") << "" << true << "99"
                                                    << "20";
        QTest::newRow("no delay anywhere: 12") << "" << false << "xyz"
                                               << "12";
    }

    void rejected_delay_puts_the_stored_value_back() {
        QFETCH(QString, stored);
        QFETCH(bool, global_delay);
        QFETCH(QString, typed);
        QFETCH(QString, put_back);
        Json record = account_record("Ana", "/g", 0);
        if (stored.isEmpty())
            record.erase("delay");
        else
            record["delay"] = Json::parse(stored.toStdString());
        EditFixture f(Json::array({record}));
        if (!global_delay)
            f.window.config.erase("delay");
        const Json before = f.window.config;
        f.edit(0, 3, typed);
        QCOMPARE(f.cell(0, 3), put_back);
        // Putting back a value that would itself be refused raises no second message or save.
        QTest::qWait(100);
        QCOMPARE(f.messages(), 1);
        QCOMPARE(f.saves.count(), 0);
        QVERIFY(f.window.config == before);
    }

    void accepted_delay_replaces_the_f9_marker() {
        EditFixture f(Json::array({account_record("Ana", "/g", "Press F9 on dialog login")}));
        QCOMPARE(f.cell(0, 3), QStringLiteral("Press F9 on dialog login"));
        f.edit(0, 3, QStringLiteral("15"));
        QVERIFY(f.record(0)["delay"] == 15);
        QCOMPARE(f.saves.count(), 1);
        // The key keeps its place in the record.
        QCOMPARE(QString::fromStdString(f.record(0).items().begin().key()), QStringLiteral("nickname"));
        QVERIFY(f.stored()[0] == f.record(0));
    }

    void code_writes_and_other_cells_are_no_edits() {
        EditFixture f(Json::array({account_record("Ana", "/g", 20)}));
        const Json before = f.window.config;
        f.window.updating_table = true;
        f.edit(0, 1, QStringLiteral("Written by code"));
        f.edit(0, 3, QStringLiteral("abc"));
        f.window.updating_table = false;
        QVERIFY(f.window.config == before);
        QCOMPARE(f.saves.count(), 0);
        QTest::qWait(100);
        QCOMPARE(f.messages(), 0);
    }

    void rows_beyond_the_list_are_ignored() {
        EditFixture f(Json::array({account_record("Ana", "/g", 20), account_record("Bogdan", "/g", 20)}));
        f.window.config["accounts"].erase(1);
        StdoutCapture out;
        f.edit(1, 1, QStringLiteral("Ghost"));
        f.edit(1, 3, QStringLiteral("abc"));
        QCOMPARE(f.window.config["accounts"].size(), std::size_t(1));
        QCOMPARE(f.saves.count(), 0);
        QTest::qWait(100);
        QCOMPARE(f.messages(), 0);
        QCOMPARE(out.text(), QString());
    }

    void a_record_that_is_no_mapping_reports_the_failure() {
        EditFixture f(Json::array({account_record("Ana", "/g", 20), "not an account"}));
        StdoutCapture out;
        f.edit(1, 1, QStringLiteral("Bogdan"));
        f.edit(1, 3, QStringLiteral("abc"));
        QVERIFY(f.window.config["accounts"][1] == "not an account");
        QCOMPARE(f.cell(1, 1), QStringLiteral("Bogdan"));
        QCOMPARE(f.saves.count(), 0);
        QTest::qWait(100);
        QCOMPARE(f.messages(), 0);
        const QStringList lines = out.text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QStringLiteral("[ERROR] update_account_from_table: ")), qPrintable(line));
        QVERIFY(!f.window.updating_table);
    }
};

QTEST_MAIN(TestTableEditing)
#include "test_table_editing.moc"

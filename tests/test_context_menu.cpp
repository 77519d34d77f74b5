// The account table's context menu and the delete button: the row made current before the menu
// opens, the four entries, the folder change, the password change through the menu, deletion and
// its renumbering, and deletion refused while a launch sequence runs.
#include "dialog_driving.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString REFUSED_TEXT =
    QStringLiteral("Procesul de login rulează. Apasă „Cancel process” înainte de a șterge un cont.");

QStringList column_texts(const AccountTable* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

Json stored_accounts() {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    return Json::parse(store.value(QStringLiteral("accounts_json"), QStringLiteral("[]")).toString().toStdString());
}

// A window over accounts A, B, C, D, E, all in one folder holding samp.exe.
struct FiveAccounts {
    TestEnvironment env;
    QString folder = env.make_folder("gta", {"samp.exe"});
    bool stored = [this] {
        Json accounts = Json::array();
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
            accounts.push_back(account_record(QString::fromLatin1(name), folder, 20));
        store_accounts(accounts, folder);
        return true;
    }();
};

void select_rows(AccountTable* table, const QList<int>& rows, int current) {
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->setCurrentIndex(table->model()->index(current, 0), QItemSelectionModel::NoUpdate);
}

QList<int> selected_rows(const AccountTable* table) {
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestContextMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whether an entry is chosen or not, the clicked row is the only one selected and current.
    void menu_makes_the_clicked_row_the_only_selection_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("dismissed") << QString();
        QTest::newRow("folder change cancelled") << FOLDER_ENTRY;
    }

    void menu_makes_the_clicked_row_the_only_selection() {
        QFETCH(QString, entry);
        FiveAccounts world;
        DezeVazavuze window;
        window.show();
        select_rows(window.account_table, {0, 2, 4}, 4);
        const FileStamp before = file_stamp(world.env.settings_file());

        ModalScript script;
        script.close_others(); // the folder picker or the password dialog, when it comes, is cancelled
        const MenuSeen menu = right_click_row(window, 3, entry);

        QVERIFY(menu.shown);
        QCOMPARE(menu.entries, QStringList({CONNECT_ENTRY, PASSWORD_ENTRY, FOLDER_ENTRY, DELETE_ENTRY}));
        QCOMPARE(menu.parent, static_cast<QWidget*>(&window));
        QCOMPARE(canonical_sheet(menu.style_sheet),
                 QStringLiteral("QMenu { background-color: #2c313c; color: white; border: 1px solid #61afef } "
                                "QMenu::item { padding: 8px 20px; background-color: transparent } QMenu::item:selected "
                                "{ background-color: #61afef; color: black; border-radius: 4px }"));
        QCOMPARE(menu.selected_rows, QList<int>({3}));
        QCOMPARE(menu.current_row, 3);
        QCOMPARE(selected_rows(window.account_table), QList<int>({3}));
        QCOMPARE(window.account_table->currentRow(), 3);
        QCOMPARE(window.account_table->currentColumn(), 0);
        QCOMPARE(nicknames(window.config), QStringList({"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
        QCOMPARE(file_stamp(world.env.settings_file()), before);
        QVERIFY(take_messages(&window).isEmpty());
    }

    // A right-click below the last row opens no menu and keeps the selection.
    void right_click_on_empty_area_does_nothing() {
        FiveAccounts world;
        DezeVazavuze window;
        window.resize(900, 900);
        window.show();
        select_rows(window.account_table, {0, 1}, 1);
        QVERIFY(window.account_table->itemAt(QPoint(5, window.account_table->viewport()->height() - 3)) == nullptr);

        const MenuSeen menu = right_click_row(window, 99, QString());

        QVERIFY(!menu.shown);
        QCOMPARE(selected_rows(window.account_table), QList<int>({0, 1}));
        QCOMPARE(window.account_table->currentRow(), 1);
    }

    // Deleting a row in the middle moves the later accounts up, renumbers "#" and saves at once;
    // no confirmation is asked.
    void deleting_a_middle_row_renumbers() {
        FiveAccounts world;
        DezeVazavuze window;
        window.show();
        ModalScript script;

        const MenuSeen menu = right_click_row(window, 2, DELETE_ENTRY);

        QVERIFY(menu.shown);
        QVERIFY(script.seen().isEmpty());
        QCOMPARE(nicknames(window.config), QStringList({"Alpha", "Bravo", "Delta", "Echo"}));
        QCOMPARE(column_texts(window.account_table, 0), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column_texts(window.account_table, 1), QStringList({"Alpha", "Bravo", "Delta", "Echo"}));
        QVERIFY(stored_accounts() == window.config["accounts"]);
    }

    // The delete button removes only the current row, whether or not it is selected, and
    // nothing without a current cell.
    void delete_button_removes_only_the_current_row_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("three selected, current in the middle")
            << QList<int>{0, 1, 2} << 1 << QStringList{"Alpha", "Charlie", "Delta", "Echo"};
        QTest::newRow("selection cleared, current cell kept")
            << QList<int>{} << 4 << QStringList{"Alpha", "Bravo", "Charlie", "Delta"};
        QTest::newRow("no current cell") << QList<int>{} << -1
                                         << QStringList{"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    }

    void delete_button_removes_only_the_current_row() {
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        QFETCH(QStringList, left);
        FiveAccounts world;
        DezeVazavuze window;
        window.show();
        select_rows(window.account_table, selected, current);
        QCOMPARE(window.account_table->currentRow(), current);
        const FileStamp before = file_stamp(world.env.settings_file());

        QTest::mouseClick(window.btn_remove, Qt::LeftButton);

        QCOMPARE(nicknames(window.config), left);
        QCOMPARE(column_texts(window.account_table, 1), left);
        QCOMPARE(file_stamp(world.env.settings_file()) == before, current < 0);
        QVERIFY(stored_accounts() == window.config["accounts"]);
    }

    // Deleting the only account, selected, leaves an empty table and the launch button offering to
    // launch all: the removal itself changes no selection signal.
    void deleting_the_last_account_relabels_the_launch_button_data() {
        QTest::addColumn<bool>("through_menu");
        QTest::newRow("menu entry") << true;
        QTest::newRow("delete button") << false;
    }

    void deleting_the_last_account_relabels_the_launch_button() {
        QFETCH(bool, through_menu);
        TestEnvironment env;
        store_accounts(Json::array({account_record("Alpha", env.make_folder("gta", {"samp.exe"}), 20)}));
        DezeVazavuze window;
        window.show();
        select_rows(window.account_table, {0}, 0);
        QCOMPARE(window.btn_launch->text(), QStringLiteral("🔑 Connect"));

        if (through_menu)
            QVERIFY(right_click_row(window, 0, DELETE_ENTRY).shown);
        else
            QTest::mouseClick(window.btn_remove, Qt::LeftButton);

        QCOMPARE(window.account_table->rowCount(), 0);
        QCOMPARE(window.btn_launch->text(), QStringLiteral("🚀 Launch all"));
    }

    // While a launch sequence runs, its results are written back by index: no deletion, by the
    // menu or the button, and the user is told to cancel first.
    void deletion_refused_while_a_launch_runs_data() {
        QTest::addColumn<bool>("through_menu");
        QTest::newRow("menu entry") << true;
        QTest::newRow("delete button") << false;
    }

    void deletion_refused_while_a_launch_runs() {
        QFETCH(bool, through_menu);
        FiveAccounts world;
        DezeVazavuze window;
        window.show();
        select_rows(window.account_table, {1}, 1);
        window._launch_sequence_active = true;
        const FileStamp before = file_stamp(world.env.settings_file());

        if (through_menu)
            QVERIFY(right_click_row(window, 1, DELETE_ENTRY).shown);
        else
            QTest::mouseClick(window.btn_remove, Qt::LeftButton);

        QCOMPARE(take_messages(&window), Messages({{"Info", REFUSED_TEXT, 3000}}));
        QCOMPARE(nicknames(window.config), QStringList({"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
        QCOMPARE(window.account_table->rowCount(), 5);
        QCOMPARE(file_stamp(world.env.settings_file()), before);

        // Once the sequence is over the same action deletes.
        window._launch_sequence_active = false;
        if (through_menu)
            QVERIFY(right_click_row(window, 1, DELETE_ENTRY).shown);
        else
            QTest::mouseClick(window.btn_remove, Qt::LeftButton);
        QCOMPARE(nicknames(window.config), QStringList({"Alpha", "Charlie", "Delta", "Echo"}));
    }

    // The folder change: a folder with samp.exe replaces this account's folder only (samp_path
    // untouched) and is shown at once; one without, or a cancelled picker, changes nothing.
    void folder_change_data() {
        QTest::addColumn<QString>("pick"); // "good", "bare" or "cancel"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1: the folder picked
        QTest::addColumn<int>("timeout");
        QTest::newRow("folder with samp.exe") << "good"
                                              << "Succes"
                                              << "Folderul GTA a fost schimbat cu succes!" << 3000;
        QTest::newRow("folder without samp.exe") << "bare"
                                                 << "Eroare"
                                                 << "'samp.exe' nu a fost găsit în:\n%1" << 4000;
        QTest::newRow("picker cancelled") << "cancel" << QString() << QString() << 0;
    }

    void folder_change() {
        QFETCH(QString, pick);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, timeout);
        FiveAccounts world;
        const QString picked = pick == "good" ? world.env.make_folder("new gta ș", {"samp.exe"})
                                              : world.env.make_folder("no samp", {"gta_sa.exe"});
        DezeVazavuze window;
        window.show();
        const Json accounts_before = window.config["accounts"];
        const FileStamp before = file_stamp(world.env.settings_file());

        ModalScript script;
        QString picker_title;
        script.then<QFileDialog>([&](QFileDialog* picker) {
            picker_title = picker->windowTitle();
            if (pick == "cancel")
                cancel_picker(picker);
            else
                pick_folder(picker, picked);
        });
        QVERIFY(right_click_row(window, 3, FOLDER_ENTRY).shown);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(picker_title, QStringLiteral("Selectează folder GTA"));
        const Messages expected =
            title.isEmpty() ? Messages() : Messages({{title, QString(text).replace("%1", picked), timeout}});
        QCOMPARE(take_messages(&window), expected);
        QCOMPARE(field_text(window.config, "samp_path"), world.folder);
        Json accounts_expected = accounts_before;
        if (pick == "good")
            accounts_expected[3]["folder"] = to_json(picked);
        QVERIFY(window.config["accounts"] == accounts_expected);
        QCOMPARE(window.account_table->item(3, 2)->text(), pick == "good" ? picked : world.folder);
        QCOMPARE(file_stamp(world.env.settings_file()) == before, pick != "good");
        QVERIFY(stored_accounts() == window.config["accounts"]);
    }

    // A list element damaged by hand in the store is no account: changing its folder is refused
    // with an error line, the list stays as it was and the program keeps running.
    void folder_change_on_a_damaged_record_reports_and_keeps_running() {
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        Json accounts = Json::array();
        accounts.push_back("not a record");
        accounts.push_back(account_record("Alpha", folder));
        store_accounts(accounts, folder);
        DezeVazavuze window;
        window.show();
        const Json before = window.config["accounts"];

        ModalScript script;
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, folder); });
        StdoutCapture capture;
        QVERIFY(right_click_row(window, 0, FOLDER_ENTRY).shown);
        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(capture.text().contains("[ERROR] show_context_menu: "));
        QVERIFY(window.config["accounts"] == before);
        QVERIFY(take_messages(&window).isEmpty());
    }

    // The password entry replaces only the token: an account still in F9 mode keeps its marker,
    // its last-connected time and its field order; the confirmation names the account.
    void password_change_through_the_menu_keeps_the_f9_marker() {
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        Json waiting = account_record("Ștefan", folder);
        waiting["extra"] = "kept";
        store_accounts(Json::array({account_record("Alpha", folder, 25), waiting}), folder);
        DezeVazavuze window;
        window.show();
        const Json before = window.config["accounts"];

        ModalScript script;
        QString prompt;
        script.then<PasswordDialog>([&](PasswordDialog* dialog) {
            prompt = dialog->findChild<QLabel*>()->text();
            type_text(dialog->line_edit, "  nouă parolă  ");
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == "OK")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        script.then<QMessageBox>([](QMessageBox* box) { box->accept(); });
        QVERIFY(right_click_row(window, 1, PASSWORD_ENTRY).shown);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(prompt, QStringLiteral("Enter new password for account 'Ștefan':"));
        QCOMPARE(script.seen().size(), 2);
        QCOMPARE(script.seen().last().title, QStringLiteral("Succes"));
        QCOMPARE(script.seen().last().text, QStringLiteral("Parola pentru 'Ștefan' a fost schimbată."));
        const Json& changed = window.config["accounts"][1];
        QCOMPARE(decrypt_password(changed["password"]), std::optional<QString>(QStringLiteral("nouă parolă")));
        Json expected = before;
        expected[1]["password"] = changed["password"];
        QVERIFY(window.config["accounts"] == expected);
        QVERIFY(changed["delay"] == Json("Press F9 on dialog login"));
        QVERIFY(stored_accounts() == window.config["accounts"]);
    }

    // The connect entry launches that one account alone, with its own index.
    void connect_entry_launches_only_that_row() {
        FiveAccounts world;
        DezeVazavuze window;
        window.show();
        select_rows(window.account_table, {0, 1}, 0);
        ModalScript script;

        QVERIFY(right_click_row(window, 4, CONNECT_ENTRY).shown);

        QCOMPARE(window.accounts_to_launch_list.size(), 1);
        QCOMPARE(window.accounts_to_launch_list[0].original_index, 4);
        QCOMPARE(field_text(window.accounts_to_launch_list[0].account, "nickname"), QStringLiteral("Echo"));
    }
};

QTEST_MAIN(TestContextMenu)
#include "test_context_menu.moc"

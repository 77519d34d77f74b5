// Adding an account and changing a password, driven through the dialogs' own widgets: the add
// dialog's checks in their order, the folder picker, the duplicate test after the dialog closed,
// the record that is stored, and what an encryption failure leaves behind.
#include "dialog_driving.h"

#include "utils/startup.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QPushButton* button_with_text(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void click(QWidget* dialog, const QString& text) {
    QPushButton* button = button_with_text(dialog, text);
    QVERIFY2(button != nullptr, qPrintable("no button " + text));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The text of the encryption failure that the key set-up of the running test gives.
QString encryption_failure() {
    try {
        encrypt_password(QStringLiteral("probe"));
    } catch (const EncryptionError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

void type_account(AddAccountDialog* dialog, const QString& nickname, const QString& password) {
    type_text(dialog->nickname_input, nickname);
    type_text(dialog->password_input, password);
}

} // namespace

class TestAccountDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Everything the two account dialogs fix of their look, compared whole: title, size, sheets,
    // fonts, texts, placeholders and the eye button.
    void add_dialog_fixed_details() {
        TestEnvironment env;
        // A parent without the main window's sheet, which would put its own fonts over the labels'.
        QWidget parent;
        AddAccountDialog dialog(&parent, QString(), QStringLiteral("#4a90e2"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add account"));
        QCOMPARE(dialog.size(), QSize(450, 250));
        QCOMPARE(dialog.minimumSize(), QSize(0, 0));
        QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(dialog.styleSheet(), QStringLiteral("background-color: #282c34; color: white;"));
        const QString input =
            QStringLiteral("sheet padding: 6px; border-radius: 6px; background: #3e4451; color: white");
        const QString outline = QStringLiteral(
            "sheet QPushButton { background-color: transparent; color: white; border: 2px solid #4a90e2; "
            "border-radius: 8px; padding: 6px 18px; font-weight: bold } QPushButton:hover { background-color: "
            "#4a90e2; color: black }");
        QCOMPARE(layout_details(dialog.layout()),
                 QStringList({"QLabel | text 👤 Nickname | font Arial 12 bold | sheet color: #4a90e2",
                              "QLineEdit | placeholder Ex: Dravik | normal echo | " + input,
                              "QLabel | text 🔑 Password | font Arial 12 bold | sheet color: #4a90e2", "[",
                              "QLineEdit | placeholder Ex: brumar806 | password echo | " + input,
                              "QPushButton | text  | unchecked | sheet QPushButton { border: none; background: "
                              "transparent; padding: 4px } QPushButton:hover { background: #4b5263; border-radius: "
                              "6px } | tip Show/hide password | hand cursor",
                              "]",
                              "QLabel | text 📂 GTA SA directory | font Arial 11 bold | sheet color: #4a90e2; "
                              "margin-top: 10px; margin-bottom: 2px",
                              "QPushButton | text 📂 Selectează folder GTA | sheet QPushButton { background-color: "
                              "#61afef; color: white; border-radius: 6px; padding: 6px 12px } QPushButton:hover { "
                              "background-color: #528bcc }",
                              "QLabel | text Neselectat | sheet color: #e5c07b; font-size: 12px; margin-top: 4px",
                              "stretch", "[", "stretch", "QPushButton | text OK | " + outline,
                              "QPushButton | text Cancel | " + outline, "]"}));
    }

    void password_dialog_fixed_details() {
        TestEnvironment env;
        DezeVazavuze window;
        PasswordDialog dialog(QStringLiteral("Ștefan"), &window);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password"));
        QCOMPARE(dialog.styleSheet(), QString());
        QVERIFY(!dialog.testAttribute(Qt::WA_Resized));
        QCOMPARE(layout_details(dialog.layout()),
                 QStringList({"QLabel | text Enter new password for account 'Ștefan':", "[",
                              "QLineEdit | placeholder  | password echo",
                              "QPushButton | text  | unchecked | sheet QPushButton { border: none; background: "
                              "transparent; padding: 4px } QPushButton:hover { background: #f0f0f0; border-radius: "
                              "6px } | tip Show/hide password | hand cursor",
                              "]", "[", "stretch", "QPushButton | text OK", "QPushButton | text Cancel", "]"}));
    }

    void add_checks_in_order_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("default_folder"); // "", "samp" (holds samp.exe) or "bare"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1 stands for the default folder
        QTest::addColumn<int>("timeout");

        QTest::newRow("both empty, no folder") << ""
                                               << ""
                                               << ""
                                               << "Eroare"
                                               << "Completează nickname și parola!" << 3000;
        QTest::newRow("blank nickname, good folder") << "   "
                                                     << "secret"
                                                     << "samp"
                                                     << "Eroare"
                                                     << "Completează nickname și parola!" << 3000;
        QTest::newRow("blank password, no folder") << "Dravik"
                                                   << "    "
                                                   << ""
                                                   << "Eroare"
                                                   << "Completează nickname și parola!" << 3000;
        QTest::newRow("no folder") << "Dravik"
                                   << "secret"
                                   << ""
                                   << "Eroare"
                                   << "Selectează folderul GTA înainte de a continua!" << 3000;
        QTest::newRow("default folder without samp.exe") << "Dravik"
                                                         << "secret"
                                                         << "bare"
                                                         << "Eroare"
                                                         << "'samp.exe' nu a fost găsit în:\n%1" << 4000;
    }

    // Each failing check shows its message on the dialog and leaves it open with the typing kept;
    // Cancel afterwards stores nothing.
    void add_checks_in_order() {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, default_folder);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, timeout);
        TestEnvironment env;
        QString folder;
        if (default_folder == "samp")
            folder = env.make_folder("gta", {"samp.exe", "gta_sa.exe"});
        else if (default_folder == "bare")
            folder = env.make_folder("empty_gta", {"gta_sa.exe"});
        store_accounts(Json::array(), folder);
        DezeVazavuze window;
        window.show();
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        Messages shown;
        bool still_open = false;
        QString kept_nickname, kept_password, label;
        script.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            type_account(dialog, nickname, password);
            click(dialog, "OK");
            still_open = dialog->isVisible();
            shown = take_messages(dialog);
            kept_nickname = dialog->nickname_input->text();
            kept_password = dialog->password_input->text();
            label = dialog->folder_label->text();
            click(dialog, "Cancel");
        });
        QTest::mouseClick(window.btn_add, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(still_open);
        QCOMPARE(shown, Messages({{title, QString(text).replace("%1", folder), timeout}}));
        QCOMPARE(kept_nickname, nickname);
        QCOMPARE(kept_password, password);
        QCOMPARE(label, folder.isEmpty() ? QStringLiteral("Neselectat") : folder);
        QCOMPARE(window.config["accounts"].size(), std::size_t(0));
        QCOMPARE(field_text(window.config, "samp_path"), folder);
        QVERIFY(take_messages(&window).isEmpty());
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // Cancelling the picker or picking a folder without samp.exe keeps the earlier choice; a
    // folder with samp.exe replaces it.
    void folder_picker_keeps_the_previous_choice() {
        TestEnvironment env;
        const QString first = env.make_folder("first", {"samp.exe"});
        const QString bare = env.make_folder("bare");
        const QString second = env.make_folder("second", {"samp.exe"});
        store_accounts(Json::array(), first);
        DezeVazavuze window;
        window.show();

        ModalScript script;
        QStringList labels, choices;
        QStringList picker_titles;
        Messages after_bare, after_cancel;
        script.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            labels << dialog->folder_label->text();
            QTest::mouseClick(dialog->folder_btn, Qt::LeftButton); // cancelled
            after_cancel = take_messages(dialog);
            labels << dialog->folder_label->text();
            choices << dialog->selected_folder;
            QTest::mouseClick(dialog->folder_btn, Qt::LeftButton); // folder without samp.exe
            after_bare = take_messages(dialog);
            labels << dialog->folder_label->text();
            choices << dialog->selected_folder;
            QTest::mouseClick(dialog->folder_btn, Qt::LeftButton); // good folder
            labels << dialog->folder_label->text();
            choices << dialog->selected_folder;
            click(dialog, "Cancel");
        });
        script.then<QFileDialog>([&](QFileDialog* picker) {
            picker_titles << picker->windowTitle();
            cancel_picker(picker);
        });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, bare); });
        script.then<QFileDialog>([&](QFileDialog* picker) {
            picker_titles << picker->windowTitle();
            pick_folder(picker, second);
        });
        QTest::mouseClick(window.btn_add, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(picker_titles, QStringList({"Select GTA folder", "Select GTA folder"}));
        QVERIFY(after_cancel.isEmpty());
        QCOMPARE(after_bare, Messages({{"Error", "'samp.exe' not found in selected folder:\n" + bare, 4000}}));
        QCOMPARE(labels, QStringList({first, first, first, second}));
        QCOMPARE(choices, QStringList({first, first, second}));
        QCOMPARE(field_text(window.config, "samp_path"), first);
        QCOMPARE(window.config["accounts"].size(), std::size_t(0));
    }

    // The refusal comes after the dialog has closed, names the nickname as typed (stripped) and
    // stores nothing; letter case is compared beyond ASCII.
    void duplicate_nickname_refused_after_the_dialog_closed_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("ascii") << "Dravik"
                               << "  dRAVIK ";
        QTest::newRow("romanian letters") << "ȘTEFAN_Ăla"
                                          << "ștefan_ăLA";
        QTest::newRow("greek") << "ΣΟΦΙΑ"
                               << "σοφια";
    }

    void duplicate_nickname_refused_after_the_dialog_closed() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        store_accounts(Json::array({account_record(stored, folder)}), folder);
        DezeVazavuze window;
        window.show();
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        bool refused_while_open = true;
        script.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            type_account(dialog, typed, "secret");
            click(dialog, "OK");
            refused_while_open = !take_messages(&window).isEmpty() || !take_messages(dialog).isEmpty();
        });
        QTest::mouseClick(window.btn_add, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(!refused_while_open);
        QCOMPARE(take_messages(&window),
                 Messages({{"Error", "Nickname '" + typed.trimmed() + "' already exists.", 3000}}));
        QVERIFY(window.findChildren<AddAccountDialog*>().isEmpty());
        QCOMPARE(nicknames(window.config), QStringList({stored}));
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // The first account sets samp_path and is stored with its five fields in order, the password
    // trimmed and only as a token; a second account with another folder leaves samp_path alone
    // and goes to the end; a third one uses the default folder without touching the picker.
    void added_accounts_are_stored_in_order() {
        TestEnvironment env;
        const QString first_folder = env.make_folder("gta one", {"samp.exe"});
        const QString other_folder = env.make_folder("gta două", {"samp.exe"});
        DezeVazavuze window;
        window.show();

        {
            ModalScript script;
            script.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
                type_account(dialog, "  Dravik ", "  brumar806    ");
                QTest::mouseClick(dialog->folder_btn, Qt::LeftButton);
                click(dialog, "OK");
            });
            script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, first_folder); });
            QTest::mouseClick(window.btn_add, Qt::LeftButton);
            QCOMPARE(script.unused_steps(), 0);
        }

        QCOMPARE(field_text(window.config, "samp_path"), first_folder);
        QCOMPARE(window.config["accounts"].size(), std::size_t(1));
        const Json record = window.config["accounts"][0];
        QStringList keys;
        for (const auto& item : record.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, QStringList({"nickname", "password", "folder", "delay", "last_connected"}));
        QCOMPARE(field_text(record, "nickname"), QStringLiteral("Dravik"));
        QVERIFY(field_text(record, "password").startsWith("gAAAA"));
        QCOMPARE(decrypt_password(record["password"]), std::optional<QString>(QStringLiteral("brumar806")));
        QCOMPARE(field_text(record, "folder"), first_folder);
        QVERIFY(record["delay"] == Json("Press F9 on dialog login"));
        QVERIFY(record["last_connected"] == Json("-"));
        QCOMPARE(window.account_table->rowCount(), 1);
        QCOMPARE(window.account_table->item(0, 3)->text(), QStringLiteral("Press F9 on dialog login"));
        QCOMPARE(window.account_table->item(0, 4)->text(), QStringLiteral("-"));

        // What reached the store: the same record, and no plain password anywhere in the file.
        QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
        const Json stored = Json::parse(store.value("accounts_json").toString().toStdString());
        QVERIFY(stored == window.config["accounts"]);
        QVERIFY(!file_stamp(env.settings_file()).bytes.contains("brumar806"));

        ModalScript second;
        second.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            type_account(dialog, "Other", "pw2");
            QTest::mouseClick(dialog->folder_btn, Qt::LeftButton);
            click(dialog, "OK");
        });
        second.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, other_folder); });
        second.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            QCOMPARE(dialog->folder_label->text(), first_folder);
            type_account(dialog, "Third", "pw3");
            click(dialog, "OK");
        });
        QTest::mouseClick(window.btn_add, Qt::LeftButton);
        QTest::mouseClick(window.btn_add, Qt::LeftButton);
        QCOMPARE(second.unused_steps(), 0);

        QCOMPARE(nicknames(window.config), QStringList({"Dravik", "Other", "Third"}));
        QCOMPARE(field_text(window.config, "samp_path"), first_folder);
        QCOMPARE(field_text(window.config["accounts"][1], "folder"), other_folder);
        QCOMPARE(field_text(window.config["accounts"][2], "folder"), first_folder);
        QCOMPARE(window.account_table->rowCount(), 3);
    }

    // With no lasting key the account is neither appended nor saved, samp_path stays empty, and
    // the user is told why.
    void add_with_encryption_failure_stores_nothing() {
        TestEnvironment env;
        QVERIFY(QDir().mkpath(env.key_file())); // a folder where the key file would go
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("probe")));
        const QString folder = env.make_folder("gta", {"samp.exe"});
        DezeVazavuze window;
        window.show();
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        script.then<AddAccountDialog>([&](AddAccountDialog* dialog) {
            type_account(dialog, "Dravik", "secret");
            QTest::mouseClick(dialog->folder_btn, Qt::LeftButton);
            click(dialog, "OK");
        });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, folder); });
        script.then<QMessageBox>([](QMessageBox* box) { box->accept(); });
        QTest::mouseClick(window.btn_add, Qt::LeftButton);
        QCOMPARE(script.unused_steps(), 0);

        const QList<SeenModal>& seen = script.seen();
        QCOMPARE(seen.last().class_name, QStringLiteral("QMessageBox"));
        QCOMPARE(seen.last().title, QStringLiteral("Eroare"));
        QCOMPARE(seen.last().text, QStringLiteral("Parola nu a putut fi criptată: ") + encryption_failure() +
                                       QStringLiteral("\nContul nu a fost adăugat."));
        QVERIFY(!seen.last().text.contains(QStringLiteral("secret")));
        QCOMPARE(window.config["accounts"].size(), std::size_t(0));
        QCOMPARE(field_text(window.config, "samp_path"), QString());
        QCOMPARE(window.account_table->rowCount(), 0);
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // The eye button shows and hides the password in both dialogs.
    void password_toggle_shows_and_hides() {
        TestEnvironment env;
        AddAccountDialog add(nullptr, QString(), QStringLiteral("#4a90e2"));
        PasswordDialog change(QStringLiteral("Dravik"));
        const std::tuple<QDialog*, QLineEdit*, QPushButton*, QIcon*, QIcon*> dialogs[] = {
            {&add, add.password_input, add.toggle_btn, &add.icon_show, &add.icon_hide},
            {&change, change.line_edit, change.toggle_btn, &change.icon_show, &change.icon_hide}};
        for (const auto& [dialog, field, toggle, shown_icon, hidden_icon] : dialogs) {
            dialog->show();
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(toggle->icon().cacheKey(), shown_icon->cacheKey());
            QCOMPARE(toggle->toolTip(), QStringLiteral("Show/hide password"));
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(field->echoMode(), QLineEdit::Normal);
            QCOMPARE(toggle->icon().cacheKey(), hidden_icon->cacheKey());
            QTest::mouseClick(toggle, Qt::LeftButton);
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            QCOMPARE(toggle->icon().cacheKey(), shown_icon->cacheKey());
        }
    }

    // Keyboard only, in a freshly shown dialog: the typing lands in the first field, Tab walks the
    // widgets in layout order, a space goes into the password, and Enter (in the field, or on the
    // eye button reached with Tab) presses OK. The password is never shown on the way.
    void keyboard_only_entry_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enter_on_toggle");
        QTest::newRow("add account, Enter in the field") << "add" << false;
        QTest::newRow("add account, Enter on the eye") << "add" << true;
        QTest::newRow("change password, Enter in the field") << "change" << false;
        QTest::newRow("change password, Enter on the eye") << "change" << true;
    }

    void keyboard_only_entry() {
        QFETCH(QString, kind);
        QFETCH(bool, enter_on_toggle);
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        std::unique_ptr<QDialog> dialog;
        QLineEdit* password = nullptr;
        QPushButton* toggle = nullptr;
        QList<QWidget*> fields; // the widgets typed into, in order
        QList<QWidget*> tab_chain;
        if (kind == "add") {
            auto* add = new AddAccountDialog(nullptr, folder, QStringLiteral("#4a90e2"));
            dialog.reset(add);
            password = add->password_input;
            toggle = add->toggle_btn;
            fields = {add->nickname_input, add->password_input};
            tab_chain = {add->nickname_input, add->password_input,         add->toggle_btn,
                         add->folder_btn,     button_with_text(add, "OK"), button_with_text(add, "Cancel")};
        } else {
            auto* change = new PasswordDialog(QStringLiteral("Dravik"));
            dialog.reset(change);
            password = change->line_edit;
            toggle = change->toggle_btn;
            fields = {change->line_edit};
            tab_chain = {change->line_edit, change->toggle_btn, button_with_text(change, "OK"),
                         button_with_text(change, "Cancel")};
        }
        bool revealed = false;
        connect(toggle, &QPushButton::toggled, [&revealed](bool checked) { revealed = revealed || checked; });
        const auto press_on_focus = [&](auto key) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused != nullptr);
            QTest::keyClick(focused, key);
            QCOMPARE(password->echoMode(), QLineEdit::Password);
        };

        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QCOMPARE(QApplication::focusWidget(), tab_chain.first());
        for (qsizetype i = 1; i <= tab_chain.size(); ++i) {
            press_on_focus(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), tab_chain[i % tab_chain.size()]);
        }

        const QStringList typed = kind == "add" ? QStringList{"Dravik", "brumar 806 "} : QStringList{" noua parola"};
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QCOMPARE(QApplication::focusWidget(), fields[i]);
            for (QChar c : typed[i])
                press_on_focus(c.toLatin1());
            if (i + 1 < fields.size())
                press_on_focus(Qt::Key_Tab);
        }
        QCOMPARE(password->text(), typed.last());
        if (enter_on_toggle) {
            press_on_focus(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), toggle);
        }
        press_on_focus(Qt::Key_Return);

        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QVERIFY(!revealed);
        QCOMPARE(password->text(), typed.last());
        if (kind == "add")
            QCOMPARE(static_cast<AddAccountDialog*>(dialog.get())->nickname_input->text(), QStringLiteral("Dravik"));
        else
            QCOMPARE(static_cast<PasswordDialog*>(dialog.get())->get_password(), QStringLiteral("noua parola"));
    }

    // A blank new password, Cancel or Escape changes nothing and shows nothing.
    void password_change_refused_silently_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::newRow("blank, OK") << "   "
                                   << "OK";
        QTest::newRow("empty, OK") << ""
                                   << "OK";
        QTest::newRow("typed, Cancel") << "newpass"
                                       << "Cancel";
        QTest::newRow("typed, Escape") << "newpass"
                                       << "Escape";
    }

    void password_change_refused_silently() {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        store_accounts(Json::array({account_record("Dravik", folder)}), folder);
        DezeVazavuze window;
        window.show();
        const Json before_record = window.config["accounts"][0];
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        QString title, prompt;
        bool closed = false;
        script.then<PasswordDialog>([&](PasswordDialog* dialog) {
            title = dialog->windowTitle();
            prompt = dialog->findChild<QLabel*>()->text();
            type_text(dialog->line_edit, typed);
            if (how == "Escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                click(dialog, how);
            closed = !dialog->isVisible();
        });
        window.change_account_password(0);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(title, QStringLiteral("Change password"));
        QCOMPARE(prompt, QStringLiteral("Enter new password for account 'Dravik':"));
        QVERIFY(closed);
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(window.config["accounts"][0] == before_record);
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // With no lasting key the stored token stays, nothing is saved, and no "Succes" follows.
    void password_change_with_encryption_failure_keeps_the_token() {
        TestEnvironment env;
        QVERIFY(QDir().mkpath(env.key_file()));
        const QString folder = env.make_folder("gta", {"samp.exe"});
        store_accounts(Json::array({account_record("Dravik", folder)}), folder);
        DezeVazavuze window;
        window.show();
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        script.then<PasswordDialog>([&](PasswordDialog* dialog) {
            type_text(dialog->line_edit, "newpass");
            click(dialog, "OK");
        });
        script.then<QMessageBox>([](QMessageBox* box) { box->accept(); });
        window.change_account_password(0);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(script.seen().size(), 2);
        const SeenModal& box = script.seen().last();
        QCOMPARE(box.title, QStringLiteral("Eroare"));
        QCOMPARE(box.text, QStringLiteral("Parola nu a putut fi criptată: ") + encryption_failure() +
                               QStringLiteral("\nParola nu a fost schimbată."));
        QVERIFY(!box.text.contains(QStringLiteral("newpass")));
        QVERIFY(window.config["accounts"][0]["password"] == Json("gAAAAAstoredtoken"));
        QCOMPARE(file_stamp(env.settings_file()), before);
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "test_account_dialogs.moc"

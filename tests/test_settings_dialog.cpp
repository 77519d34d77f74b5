// The settings dialog, driven through its widgets: what it shows from the configuration, Ok
// writing all four entries and saving every time, Cancel leaving everything as it was, the
// folder picker with its check, the colour picker and reset, and the Ok/Cancel hover text.
#include "dialog_driving.h"

#include "build_config.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// Stands in for the web browser: records the pages the program asks to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~BrowserStandIn() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

void store_settings(bool auto_sleep, bool minimize, const QString& theme, const QString& samp_path) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("auto_sleep"), auto_sleep);
    store.setValue(QStringLiteral("minimize_after_login"), minimize);
    store.setValue(QStringLiteral("theme_color"), theme);
    store.setValue(QStringLiteral("samp_path"), samp_path);
    store.sync();
}

QAbstractButton* standard_button(SettingsDialog* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->buttons->button(which);
}

void press_ok(SettingsDialog* dialog) {
    QTest::mouseClick(standard_button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
}
void press_cancel(SettingsDialog* dialog) {
    QTest::mouseClick(standard_button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Qt's own colour dialog: set a colour and press its Ok, or cancel it.
void pick_colour(QColorDialog* dialog, const QString& colour) {
    dialog->setCurrentColor(QColor(colour));
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(box != nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void cancel_colour(QColorDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(box != nullptr);
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

QString hover_rule(const QString& colour, const QString& text) {
    return QStringLiteral("QPushButton:hover { background-color: %1; color: %2; }").arg(colour, text);
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shows_the_configuration_data() {
        QTest::addColumn<bool>("auto_sleep");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<QString>("samp_path");
        QTest::addColumn<QString>("label");
        QTest::newRow("defaults, no folder") << true << true << QString() << "Neselectat";
        QTest::newRow("both off, folder set") << false << false << "C:/Games/GTA ș"
                                              << "C:/Games/GTA ș";
        QTest::newRow("only minimize") << false << true << QString() << "Neselectat";
    }

    void shows_the_configuration() {
        QFETCH(bool, auto_sleep);
        QFETCH(bool, minimize);
        QFETCH(QString, samp_path);
        QFETCH(QString, label);
        TestEnvironment env;
        store_settings(auto_sleep, minimize, "#123456", samp_path);
        DezeVazavuze window;
        SettingsDialog dialog(&window);
        QCOMPARE(dialog.parentWidget(), static_cast<QWidget*>(&window));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("⚙️ Settings"));
        QCOMPARE(dialog.size(), QSize(450, 380));
        QCOMPARE(dialog.chk_sleep->text(), QStringLiteral("💤 Run /sleep after login"));
        QCOMPARE(dialog.chk_minimize->text(), QStringLiteral("🗕 Minimize game after login"));
        QCOMPARE(dialog.chk_sleep->isChecked(), auto_sleep);
        QCOMPARE(dialog.chk_minimize->isChecked(), minimize);
        QCOMPARE(dialog.folder_path->text(), label);
        QCOMPARE(dialog.current_color, QStringLiteral("#123456"));
        QVERIFY(dialog.color_preview->styleSheet().contains("color: #123456;"));
        QVERIFY(!dialog.selected_folder.has_value());
        QStringList groups;
        for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
            groups << box->title();
        QCOMPARE(groups, QStringList({"⚙️ General", "🎨 Tema", "🔄 Actualizări"}));
        QCOMPARE(dialog.buttons->buttons().size(), 2);
        QVERIFY(standard_button(&dialog, QDialogButtonBox::Ok) && standard_button(&dialog, QDialogButtonBox::Cancel));
    }

    // Everything the dialog fixes of its look, compared whole: its sheet, and each widget's text,
    // sheet and place.
    void fixed_details() {
        TestEnvironment env;
        store_settings(true, false, "#123456", QString());
        DezeVazavuze window;
        SettingsDialog dialog(&window);
        QCOMPARE(dialog.minimumSize(), QSize(0, 0));
        QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(canonical_sheet(dialog.styleSheet()),
                 QStringLiteral("QDialog { background-color: #1e1f26; color: #ddd; font-size: 13px } QLabel { "
                                "font-size: 13px } QCheckBox { font-size: 14px; padding: 4px } QGroupBox { border: "
                                "1px solid #333; border-radius: 10px; margin-top: 12px; padding: 10px; font-weight: "
                                "bold; color: #61afef; font-size: 14px } QGroupBox::title { subcontrol-origin: "
                                "margin; subcontrol-position: top left; padding: 0 6px }"));
        const QString padded = QStringLiteral("sheet padding: 6px 14px");
        QCOMPARE(layout_details(dialog.layout()),
                 QStringList({"QGroupBox | title ⚙️ General",
                              "[",
                              "QCheckBox | text 💤 Run /sleep after login | checked",
                              "QCheckBox | text 🗕 Minimize game after login | unchecked",
                              "spacing 6",
                              "[",
                              "QLabel | text 📂 GTA folder:",
                              "QLabel | text Neselectat | sheet color: #e5c07b; margin-left: 6px",
                              "QPushButton | text Browse… | " + padded,
                              "]",
                              "spacing 6",
                              "]",
                              "QGroupBox | title 🎨 Tema",
                              "[",
                              "QLabel | text Culoare temă:",
                              "QPushButton | text Alege culoare | " + padded,
                              "QLabel | text ⬤ | sheet font-size: 18px; color: #123456; margin-left: 6px",
                              "QPushButton | text Reset | sheet QPushButton { background-color: #4a90e2; color: "
                              "white; border: none; border-radius: 8px; padding: 6px 14px; font-weight: bold } "
                              "QPushButton:hover { background-color: #357ABD }",
                              "]",
                              "QGroupBox | title 🔄 Actualizări",
                              "[",
                              "QPushButton | text Check for updates | " + padded,
                              "]",
                              "stretch",
                              "QDialogButtonBox"}));
        QCOMPARE(dialog.layout()->spacing(), 14);
        auto* general = dialog.findChildren<QGroupBox*>().value(0);
        QVERIFY(general != nullptr);
        QCOMPARE(general->layout()->spacing(), 10);
        auto* folder_row = qobject_cast<QBoxLayout*>(general->layout()->itemAt(3)->layout());
        QVERIFY(folder_row != nullptr);
        QCOMPARE(folder_row->stretch(1), 1);
        QCOMPARE(folder_row->stretch(0) + folder_row->stretch(2), 0);
    }

    // Ok with nothing changed still writes the four entries and saves: the store's file, removed
    // behind the program's back, comes back with every setting as it was. It also applies the
    // theme again: sheets lost meanwhile come back.
    void ok_without_a_change_still_saves() {
        TestEnvironment env;
        store_settings(false, true, "#336699", QString());
        DezeVazavuze window;
        window.show();
        const Json config_before = window.config;
        const QList<QWidget*> themed = {&window, window.account_table, window.btn_add, window.btn_launch};
        QStringList sheets_before;
        for (QWidget* widget : themed) {
            sheets_before << widget->styleSheet();
            QVERIFY(!widget->styleSheet().isEmpty());
        }

        ModalScript script;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QVERIFY(QFile::remove(env.settings_file()));
            for (QWidget* widget : themed)
                widget->setStyleSheet(QString());
            press_ok(dialog);
        });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(window.config == config_before);
        QCOMPARE(window.theme_color, QStringLiteral("#336699"));
        QStringList sheets_after;
        for (QWidget* widget : themed)
            sheets_after << widget->styleSheet();
        QCOMPARE(sheets_after, sheets_before);
        QVERIFY(QFile::exists(env.settings_file()));
        QSettings store(env.settings_file(), QSettings::IniFormat);
        QCOMPARE(store.value("auto_sleep").toBool(), false);
        QCOMPARE(store.value("minimize_after_login").toBool(), true);
        QCOMPARE(store.value("theme_color").toString(), QStringLiteral("#336699"));
        QVERIFY(store.contains("samp_path"));
        QCOMPARE(store.value("samp_path").toString(), QString());
    }

    // Ok commits both check boxes, the colour and the folder, to the configuration, the
    // window's theme colour and the store.
    void ok_commits_every_choice() {
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        store_settings(true, true, "#4a90e2", QString());
        DezeVazavuze window;
        window.show();

        ModalScript script;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->chk_sleep, Qt::LeftButton);
            QTest::mouseClick(dialog->chk_minimize, Qt::LeftButton);
            QTest::mouseClick(dialog->btn_color, Qt::LeftButton);
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton);
            press_ok(dialog);
        });
        script.then<QColorDialog>([](QColorDialog* dialog) { pick_colour(dialog, "#ff8800"); });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, folder); });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(window.config["auto_sleep"] == Json(false));
        QVERIFY(window.config["minimize_after_login"] == Json(false));
        QCOMPARE(field_text(window.config, "theme_color"), QStringLiteral("#ff8800"));
        QCOMPARE(field_text(window.config, "samp_path"), folder);
        QCOMPARE(window.theme_color, QStringLiteral("#ff8800"));
        QSettings store(env.settings_file(), QSettings::IniFormat);
        QCOMPARE(store.value("auto_sleep").toBool(), false);
        QCOMPARE(store.value("minimize_after_login").toBool(), false);
        QCOMPARE(store.value("theme_color").toString(), QStringLiteral("#ff8800"));
        QCOMPARE(store.value("samp_path").toString(), folder);
    }

    // Cancel, Escape or the close box after changing everything leaves the configuration, the
    // window's colour and the store's file exactly as they were.
    void leaving_without_ok_changes_nothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close box") << "close";
    }

    void leaving_without_ok_changes_nothing() {
        QFETCH(QString, how);
        TestEnvironment env;
        const QString folder = env.make_folder("gta", {"samp.exe"});
        store_settings(true, false, "#4a90e2", QString());
        DezeVazavuze window;
        window.show();
        const Json config_before = window.config;
        const FileStamp before = file_stamp(env.settings_file());

        ModalScript script;
        bool closed = false;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->chk_sleep, Qt::LeftButton);
            QTest::mouseClick(dialog->chk_minimize, Qt::LeftButton);
            QTest::mouseClick(dialog->btn_color, Qt::LeftButton);
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton);
            QCOMPARE(dialog->folder_path->text(), folder);
            if (how == "Cancel")
                press_cancel(dialog);
            else if (how == "Escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
            closed = !dialog->isVisible();
        });
        script.then<QColorDialog>([](QColorDialog* dialog) { pick_colour(dialog, "#00ff00"); });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, folder); });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QVERIFY(closed);
        QVERIFY(window.config == config_before);
        QCOMPARE(window.theme_color, QStringLiteral("#4a90e2"));
        QCOMPARE(file_stamp(env.settings_file()), before);
    }

    // A folder without samp.exe is refused with a message and keeps the earlier choice; a
    // cancelled picker changes nothing; the last good folder is what Ok stores.
    void default_folder_choice() {
        TestEnvironment env;
        const QString good = env.make_folder("good", {"samp.exe"});
        const QString bare = env.make_folder("bare", {"gta_sa.exe"});
        store_settings(true, true, "#4a90e2", QString());
        DezeVazavuze window;
        window.show();

        ModalScript script;
        QStringList labels, picker_titles;
        Messages first_bare, second_bare, after_cancel;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton); // bare
            first_bare = take_messages(dialog);
            labels << dialog->folder_path->text();
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton); // good
            labels << dialog->folder_path->text();
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton); // bare again
            second_bare = take_messages(dialog);
            labels << dialog->folder_path->text();
            QTest::mouseClick(dialog->btn_folder, Qt::LeftButton); // cancelled
            after_cancel = take_messages(dialog);
            labels << dialog->folder_path->text();
            press_ok(dialog);
        });
        script.then<QFileDialog>([&](QFileDialog* picker) {
            picker_titles << picker->windowTitle();
            pick_folder(picker, bare);
        });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, good); });
        script.then<QFileDialog>([&](QFileDialog* picker) { pick_folder(picker, bare); });
        script.then<QFileDialog>([&](QFileDialog* picker) { cancel_picker(picker); });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(picker_titles, QStringList({"Selectează folderul implicit GTA"}));
        const Messages refused{{"Folder invalid", "Fișierul 'samp.exe' nu a fost găsit în:\n" + bare, 4000}};
        QCOMPARE(first_bare, refused);
        QCOMPARE(second_bare, refused);
        QVERIFY(after_cancel.isEmpty());
        QCOMPARE(labels, QStringList({"Neselectat", good, good, good}));
        QCOMPARE(field_text(window.config, "samp_path"), good);
    }

    // The hover text of Ok and Cancel follows the brightness of the chosen colour itself.
    void ok_cancel_hover_text_by_brightness_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("hover_text");
        QTest::newRow("white") << "#ffffff"
                               << "black";
        QTest::newRow("grey 153, exactly 0.6") << "#999999"
                                               << "white";
        QTest::newRow("grey 154") << "#9a9a9a"
                                  << "black";
        QTest::newRow("default blue, bright only when lightened") << "#4a90e2"
                                                                  << "white";
        QTest::newRow("yellow") << "#ffff00"
                                << "black";
        QTest::newRow("black") << "#000000"
                               << "white";
    }

    void ok_cancel_hover_text_by_brightness() {
        QFETCH(QString, colour);
        QFETCH(QString, hover_text);
        TestEnvironment env;
        store_settings(true, true, "#123456", QString());
        DezeVazavuze window;
        window.show();

        ModalScript script;
        QStringList sheets;
        QString preview;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->btn_color, Qt::LeftButton);
            for (QAbstractButton* button : dialog->buttons->buttons())
                sheets << button->styleSheet();
            preview = dialog->color_preview->styleSheet();
            press_cancel(dialog);
        });
        script.then<QColorDialog>([&](QColorDialog* dialog) { pick_colour(dialog, colour); });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(sheets.size(), 2);
        for (const QString& sheet : sheets) {
            QVERIFY2(sheet.contains(hover_rule(colour, hover_text)), qPrintable(sheet));
            QVERIFY(sheet.contains("border: 2px solid " + colour + ";"));
        }
        QCOMPARE(preview, "font-size: 18px; color: " + colour + "; margin-left:6px;");
    }

    // Reset brings back the default colour after a choice; a cancelled colour dialog keeps it.
    void reset_and_cancelled_colour() {
        TestEnvironment env;
        store_settings(true, true, "#ffffff", QString());
        DezeVazavuze window;
        window.show();

        ModalScript script;
        QString before_reset, after_reset, after_cancel;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->btn_color, Qt::LeftButton); // cancelled
            after_cancel = dialog->current_color;
            before_reset = dialog->buttons->buttons().first()->styleSheet();
            QTest::mouseClick(dialog->btn_reset_color, Qt::LeftButton);
            after_reset = dialog->buttons->buttons().first()->styleSheet();
            QCOMPARE(dialog->current_color, QStringLiteral("#4a90e2"));
            QCOMPARE(dialog->color_preview->styleSheet(),
                     QStringLiteral("font-size: 18px; color: #4a90e2; margin-left:6px;"));
            QVERIFY(dialog->chk_sleep->isChecked());
            press_ok(dialog);
        });
        script.then<QColorDialog>([](QColorDialog* dialog) {
            dialog->setCurrentColor(QColor("#00ff00"));
            cancel_colour(dialog);
        });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(after_cancel, QStringLiteral("#ffffff"));
        QVERIFY(before_reset.contains(hover_rule("#ffffff", "black")));
        QVERIFY(after_reset.contains(hover_rule("#4a90e2", "white")));
        QCOMPARE(window.theme_color, QStringLiteral("#4a90e2"));
        QCOMPARE(field_text(window.config, "theme_color"), QStringLiteral("#4a90e2"));
    }

    // "Check for updates" opens the update page and leaves the dialog open with its choices.
    void check_for_updates_leaves_the_dialog_open() {
        TestEnvironment env;
        store_settings(true, true, "#4a90e2", QString());
        DezeVazavuze window;
        window.show();
        BrowserStandIn browser;

        ModalScript script;
        bool open_after = false, sleep_after = true;
        script.then<SettingsDialog>([&](SettingsDialog* dialog) {
            QTest::mouseClick(dialog->chk_sleep, Qt::LeftButton);
            QTest::mouseClick(dialog->btn_check_update, Qt::LeftButton);
            open_after = dialog->isVisible();
            sleep_after = dialog->chk_sleep->isChecked();
            press_cancel(dialog);
        });
        QTest::mouseClick(window.btn_settings, Qt::LeftButton);

        QCOMPARE(script.unused_steps(), 0);
        QCOMPARE(browser.opened, QList<QUrl>({QUrl(QStringLiteral(VANTOREL_UPDATE_URL))}));
        QVERIFY(open_after);
        QVERIFY(!sleep_after);
        QVERIFY(window.config["auto_sleep"] == Json(true));
        QVERIFY(take_messages(&window).isEmpty());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"

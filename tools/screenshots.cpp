// Developer tool, not part of the program: saves PNG pictures of the main window (and, as they
// are built, of the dialogs) into a folder, so anyone can look at what the program shows.
//   vantorel_screenshots <output-folder>
// Run it from the project folder so icons/ is found; it uses a throw-away settings store.
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void save_shown(QWidget* widget, const QString& file) {
    widget->show();
    settle();
    widget->grab().save(file);
}

// Grabs the window that a modal call brings up (a message box run with exec(), a menu), then
// closes it so the call returns.
void grab_while_running(const std::function<QWidget*()>& find, const QString& file, const std::function<void()>& run) {
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, find, file] {
        QWidget* shown = find();
        if (shown == nullptr || !shown->isVisible())
            return;
        timer->stop();
        settle();
        shown->grab().save(file);
        shown->close();
    });
    timer->start();
    run();
    delete timer;
}

void fill_accounts(const QString& folder) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    Json accounts = Json::array();
    for (const char* name : {"Dravik", "Ștefan_Ion", "Brumar"}) {
        Json record = Json::object();
        record["nickname"] = name;
        record["password"] = "gAAAAApicturesonly";
        record["folder"] = folder.toStdString();
        record["delay"] = "Press F9 on dialog login";
        record["last_connected"] = "-";
        accounts.push_back(record);
    }
    store.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump()));
    store.setValue(QStringLiteral("samp_path"), folder);
    store.sync();
}

void save_add_dialog(DezeVazavuze& window, const QString& out) {
    AddAccountDialog empty(&window, QString(), window.theme_color);
    save_shown(&empty, out + QStringLiteral("/add_account_empty.png"));
    AddAccountDialog filled(&window, field_text(window.config, "samp_path"), window.theme_color);
    filled.nickname_input->setText(QStringLiteral("Dravik"));
    filled.password_input->setText(QStringLiteral("brumar806"));
    save_shown(&filled, out + QStringLiteral("/add_account_filled.png"));
}

void save_password_dialog(DezeVazavuze& window, const QString& out) {
    PasswordDialog dialog(QStringLiteral("Ștefan_Ion"), &window);
    dialog.line_edit->setText(QStringLiteral("parola"));
    save_shown(&dialog, out + QStringLiteral("/change_password.png"));
}

void save_settings_dialog(DezeVazavuze& window, const QString& out) {
    SettingsDialog dialog(&window);
    save_shown(&dialog, out + QStringLiteral("/settings.png"));
}

void save_info_box(DezeVazavuze& window, const QString& out) {
    grab_while_running([] { return QApplication::activeModalWidget(); }, out + QStringLiteral("/info.png"),
                       [&window] { window.show_info(); });
}

void save_context_menu(DezeVazavuze& window, const QString& out) {
    AccountTable* table = window.account_table;
    const QPoint pos = table->visualRect(table->model()->index(1, 1)).center();
    grab_while_running([] { return QApplication::activePopupWidget(); }, out + QStringLiteral("/context_menu.png"),
                       [table, pos] {
                           QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table->viewport()->mapToGlobal(pos));
                           QApplication::sendEvent(table->viewport(), &event);
                       });
}

// A few accounts as a user would have them: measured delays, one still waiting for F9, one that
// never logged in, one with a long folder.
void store_sample_accounts() {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    store.setValue(QStringLiteral("samp_path"), QStringLiteral("C:\\Games\\GTA San Andreas"));
    store.setValue(QStringLiteral("accounts_json"), QStringLiteral(R"json([
    {"nickname": "Andrei_Popescu", "password": "gAAAAA", "folder": "C:\\Games\\GTA San Andreas",
     "delay": 12, "last_connected": "2025-11-15 21:04:37"},
    {"nickname": "Maria_Ionescu", "password": "gAAAAA", "folder": "D:\\Jocuri\\GTA San Andreas (mod pack)",
     "delay": "Press F9 on dialog login", "last_connected": "-"},
    {"nickname": "Vlad_Tepes", "password": "gAAAAA", "folder": "C:\\Games\\GTA San Andreas",
     "delay": 60, "last_connected": "2025-11-14 08:15:02"},
    {"nickname": "Ioana_Dumitrescu", "password": "gAAAAA", "folder": "E:\\GTA",
     "delay": 25, "last_connected": "2025-11-13 19:45:10"}
])json"));
    store.setValue(QStringLiteral("last_streak_date"), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    store.setValue(QStringLiteral("streak_count"), 6);
    store.sync();
}

void save(QWidget& window, const QString& path) {
    QApplication::processEvents();
    window.grab().save(path);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(out);
    TestEnvironment env;
    {
        store_sample_accounts();
        DezeVazavuze window;
        window.show();
        save(window, out + QStringLiteral("/main_window.png"));

        // One row selected: the launch button turns green and reads "Connect".
        window.account_table->selectRow(1);
        save(window, out + QStringLiteral("/main_window_selected.png"));
        window.account_table->clearSelection();

        // The theme colour as the settings dialog applies it: a light and a dark accent.
        const std::pair<const char*, const char*> themes[] = {{"#f0e68c", "light"}, {"#202020", "dark"}};
        for (const auto& [colour, name] : themes) {
            window.theme_color = QString::fromLatin1(colour);
            window.config["theme_color"] = colour;
            window.apply_theme();
            window.account_table->selectRow(2);
            save(window, out + QStringLiteral("/main_window_theme_%1.png").arg(QString::fromLatin1(name)));
            window.account_table->clearSelection();
        }
        window.theme_color = QStringLiteral("#4a90e2");
        window.config["theme_color"] = "#4a90e2";
        window.save_config();
    }

    fill_accounts(env.make_folder(QStringLiteral("GTA San Andreas"), {QStringLiteral("samp.exe")}));
    DezeVazavuze window;
    window.show();
    settle();
    save_add_dialog(window, out);
    save_password_dialog(window, out);
    save_settings_dialog(window, out);
    save_info_box(window, out);
    save_context_menu(window, out);
    return 0;
}

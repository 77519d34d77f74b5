// Developer tool, not part of the program: saves PNG pictures of the main window (and, as they
// are built, of the dialogs) into a folder, so anyone can look at what the program shows.
//   vantorel_screenshots <output-folder>
// Run it from the project folder so icons/ is found; it uses a throw-away settings store.
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

namespace {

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
    store_sample_accounts();
    DezeVazavuze window;
    window.show();
    save(window, out + QStringLiteral("/main_window.png"));

    // One row selected: the launch button turns green and reads "Connect" once its label code runs.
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
    return 0;
}

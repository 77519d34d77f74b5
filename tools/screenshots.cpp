// Developer tool, not part of the program: saves PNG pictures of the main window (and, as they
// are built, of the dialogs) into a folder, so anyone can look at what the program shows.
//   vantorel_screenshots <output-folder>
// Run it from the project folder so icons/ is found; it uses a throw-away settings store.
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"

#include <QApplication>
#include <QContextMenuEvent>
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

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(out);
    TestEnvironment env;
    {
        DezeVazavuze window;
        window.show();
        QApplication::processEvents();
        window.grab().save(out + QStringLiteral("/main_window.png"));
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

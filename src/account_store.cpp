#include "account_store.h"

#include "ui_main.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/widgets.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Configuration store
// ---------------------------------------------------------------------------------------------

Json DezeVazavuze::load_config() {
    Json accounts = Json::array();
    try {
        const Json parsed = Json::parse(settings.value(QStringLiteral("accounts_json"), QStringLiteral("[]"))
                                            .toString()
                                            .toStdString());
        if (parsed.is_array())
            accounts = parsed;
    } catch (const std::exception&) {
    }
    Json loaded = Json::object();
    loaded["samp_path"] = to_json(settings.value(QStringLiteral("samp_path"), QString()).toString());
    loaded["accounts"] = accounts;
    loaded["delay"] = settings.value(QStringLiteral("delay"), 20).toInt();
    loaded["auto_sleep"] = settings.value(QStringLiteral("auto_sleep"), true).toBool();
    loaded["minimize_after_login"] = settings.value(QStringLiteral("minimize_after_login"), true).toBool();
    loaded["theme_color"] = to_json(settings.value(QStringLiteral("theme_color"), QStringLiteral("#4a90e2")).toString());
    const QVariant streak_date = settings.value(QStringLiteral("last_streak_date"));
    loaded["last_streak_date"] = streak_date.isValid() && !streak_date.isNull() ? to_json(streak_date.toString()) : Json();
    loaded["streak_count"] = settings.value(QStringLiteral("streak_count"), 0).toInt();
    config = loaded;
    return config;
}

void DezeVazavuze::save_config() {
    try {
        for (const auto& [key, value] : config.items()) {
            if (key == "accounts")
                continue;
            const QString name = QString::fromStdString(key);
            if (value.is_null())
                settings.setValue(name, QVariant());
            else if (value.is_boolean())
                settings.setValue(name, value.get<bool>());
            else if (value.is_number_integer())
                settings.setValue(name, value.get<qlonglong>());
            else
                settings.setValue(name, value_text(value));
        }
        const Json accounts = config.contains("accounts") ? config["accounts"] : Json::array();
        settings.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts_json_text(accounts)));
        if (settings.contains(QStringLiteral("accounts")))
            settings.remove(QStringLiteral("accounts"));
        settings.sync();
    } catch (const std::exception& error) {
        if (_shutting_down)
            return;
        QMessageBox::critical(this, QStringLiteral("Eroare"),
                              QStringLiteral("Nu am putut salva setările: ") + QString::fromUtf8(error.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Account table
// ---------------------------------------------------------------------------------------------

AccountTable::AccountTable(DezeVazavuze* parent) : QTableWidget(parent), parent_widget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

void AccountTable::dropEvent(QDropEvent*) {}

void DezeVazavuze::refresh_account_list() {}
void DezeVazavuze::_init_resize_modes() {}
void DezeVazavuze::auto_resize_table() {}
void DezeVazavuze::_defer_auto_resize() {}
void DezeVazavuze::_on_deferred_resize() {}
void DezeVazavuze::update_account_from_table(int, int) {}

// ---------------------------------------------------------------------------------------------
// Account dialogs, context menu and removal
// ---------------------------------------------------------------------------------------------

AddAccountDialog::AddAccountDialog(QWidget* parent, const QString& default_folder, const QString& theme_color)
    : QDialog(parent), theme_color(theme_color), selected_folder(default_folder) {}
void AddAccountDialog::toggle_password(bool) {}
void AddAccountDialog::select_folder() {}
void AddAccountDialog::accept() { QDialog::accept(); }

PasswordDialog::PasswordDialog(const QString&, QWidget* parent) : QDialog(parent) {}
void PasswordDialog::toggle_password(bool) {}
QString PasswordDialog::get_password() const { return QString(); }

void DezeVazavuze::show_context_menu(const QPoint&) {}
void DezeVazavuze::change_account_password(int) {}
void DezeVazavuze::add_account() {}
void DezeVazavuze::remove_account() {}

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

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// Delay as the table shows it: whole numbers (and decimal whole-number text) limited to 5..50,
// fractions cut toward zero; any other value as its own text; no delay at all as "-".
QString delay_display_text(const Json& record) {
    if (!has_field(record, "delay"))
        return QStringLiteral("-");
    const Json& delay = record.at("delay");
    std::optional<long long> number;
    if (delay.is_number_integer()) {
        number = delay.get<long long>();
    } else if (delay.is_number_float()) {
        const double value = delay.get<double>();
        if (std::isfinite(value))
            number = static_cast<long long>(std::clamp(std::trunc(value), -1e15, 1e15));
    } else if (delay.is_string()) {
        bool ok = false;
        const long long parsed = QString::fromStdString(delay.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            number = parsed;
    }
    if (number)
        return QString::number(std::clamp<long long>(*number, 5, 50));
    if (delay.is_null())
        return QStringLiteral("-");
    return value_text(delay);
}

QString column_text(const Json& record, int row, int column, const Json& config) {
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return field_text(record, "nickname");
    case 2:
        return has_field(record, "folder") ? field_text(record, "folder") : field_text(config, "samp_path");
    case 3:
        return delay_display_text(record);
    default:
        return field_text(record, "last_connected", QStringLiteral("-"));
    }
}

Qt::Alignment column_alignment(int column) {
    return column == 1 || column == 2 ? Qt::AlignVCenter | Qt::AlignLeft : Qt::AlignCenter;
}

} // namespace

void DezeVazavuze::refresh_account_list() {
    updating_table = true;
    account_table->blockSignals(true);
    const auto closing_steps = [this] {
        account_table->blockSignals(false);
        updating_table = false;
        auto_resize_table();
    };
    try {
        static const Json no_accounts = Json::array();
        const Json& accounts = config.contains("accounts") && config["accounts"].is_array() ? config["accounts"]
                                                                                             : no_accounts;
        const int count = static_cast<int>(accounts.size());
        account_table->setRowCount(count);
        for (int row = 0; row < count; ++row) {
            const Json& record = accounts[std::size_t(row)];
            for (int column = 0; column < 5; ++column) {
                QTableWidgetItem* item = account_table->item(row, column);
                if (item == nullptr) {
                    item = new QTableWidgetItem;
                    item->setTextAlignment(column_alignment(column));
                    if (column == 0 || column == 4)
                        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                    account_table->setItem(row, column, item);
                }
                const QString text = column_text(record, row, column, config);
                if (item->text() != text)
                    item->setText(text);
            }
        }
    } catch (...) {
        closing_steps();
        throw;
    }
    closing_steps();
}

void DezeVazavuze::_init_resize_modes() {
    QHeaderView* header = account_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
}

void DezeVazavuze::auto_resize_table() {
    static const std::pair<QHeaderView::ResizeMode, int> columns[] = {
        {QHeaderView::ResizeToContents, 60}, {QHeaderView::Stretch, 160}, {QHeaderView::ResizeToContents, 100},
        {QHeaderView::ResizeToContents, 80}, {QHeaderView::ResizeToContents, 220}};
    QHeaderView* header = account_table->horizontalHeader();
    for (int column = 0; column < 5; ++column) {
        header->setSectionResizeMode(column, columns[column].first);
        account_table->setColumnWidth(column, columns[column].second);
    }
}

void DezeVazavuze::_defer_auto_resize() {
    if (_deferred_resize_scheduled)
        return;
    _deferred_resize_scheduled = true;
    QTimer::singleShot(0, this, [this] { _on_deferred_resize(); });
}

void DezeVazavuze::_on_deferred_resize() {
    _deferred_resize_scheduled = false;
    if (!updating_table)
        auto_resize_table();
}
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

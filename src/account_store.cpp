#include "account_store.h"

#include "ui_main.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/startup.h"
#include "utils/widgets.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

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


namespace {

// Whether the SA-MP client is in a folder: anything named samp.exe counts, as the launch tests it.
bool folder_has_samp(const QString& folder) {
    return QFileInfo::exists(join_native_path(folder, QStringLiteral("samp.exe")));
}

const QString INPUT_SHEET = QStringLiteral("padding: 6px; border-radius: 6px; background: #3e4451; color: white;");

QString toggle_sheet(const QString& hover_background) {
    return QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px; }"
                          "QPushButton:hover { background: %1; border-radius: 6px; }")
        .arg(hover_background);
}

// The show/hide toggle of a password field: eye while hidden, crossed eye while shown.
QPushButton* make_password_toggle(QWidget* parent, const QIcon& icon_show, const QString& hover_background) {
    auto* button = new QPushButton(parent);
    button->setIcon(icon_show);
    button->setCheckable(true);
    button->setChecked(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("Show/hide password"));
    button->setStyleSheet(toggle_sheet(hover_background));
    return button;
}

void show_encryption_failure(QWidget* parent, const std::exception& error, const QString& outcome) {
    QMessageBox::critical(parent, QStringLiteral("Eroare"),
                          QStringLiteral("Parola nu a putut fi criptată: ") + QString::fromUtf8(error.what()) +
                              QStringLiteral("\n") + outcome);
}

const QString LAUNCH_RUNNING_DELETE_REFUSED =
    QStringLiteral("Procesul de login rulează. Apasă „Cancel process” înainte de a șterge un cont.");

} // namespace

AddAccountDialog::AddAccountDialog(QWidget* parent, const QString& default_folder, const QString& theme_color)
    : QDialog(parent), theme_color(theme_color) {
    setWindowTitle(QStringLiteral("Add account"));
    resize(450, 250);
    setStyleSheet(QStringLiteral("background-color: #282c34; color: white;"));

    auto* layout = new QVBoxLayout;
    const QString label_sheet = QStringLiteral("color: ") + theme_color + QStringLiteral(";");

    auto* nickname_label = new QLabel(QStringLiteral("👤 Nickname"));
    nickname_label->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    nickname_label->setStyleSheet(label_sheet);
    layout->addWidget(nickname_label);

    nickname_input = new QLineEdit;
    nickname_input->setPlaceholderText(QStringLiteral("Ex: Dravik"));
    nickname_input->setStyleSheet(INPUT_SHEET);
    layout->addWidget(nickname_input);

    auto* pass_label = new QLabel(QStringLiteral("🔑 Password"));
    pass_label->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    pass_label->setStyleSheet(label_sheet);
    layout->addWidget(pass_label);

    password_input = new QLineEdit;
    password_input->setPlaceholderText(QStringLiteral("Ex: brumar806"));
    password_input->setEchoMode(QLineEdit::Password);
    password_input->setStyleSheet(INPUT_SHEET);

    icon_show = load_icon(QStringLiteral("eye.svg"), QStyle::SP_ArrowRight);
    icon_hide = load_icon(QStringLiteral("eye-off.svg"), QStyle::SP_DialogCancelButton);
    toggle_btn = make_password_toggle(this, icon_show, QStringLiteral("#4b5263"));
    connect(toggle_btn, &QPushButton::toggled, this, [this](bool checked) { toggle_password(checked); });

    auto* pass_layout = new QHBoxLayout;
    pass_layout->addWidget(password_input);
    pass_layout->addWidget(toggle_btn);
    layout->addLayout(pass_layout);

    auto* dir_title = new QLabel(QStringLiteral("📂 GTA SA directory"));
    dir_title->setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
    dir_title->setStyleSheet(QStringLiteral("color: ") + theme_color +
                             QStringLiteral("; margin-top: 10px; margin-bottom: 2px;"));
    layout->addWidget(dir_title);

    folder_btn = new QPushButton(QStringLiteral("📂 Selectează folder GTA"));
    folder_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #61afef; color: white; border-radius: 6px; padding: 6px 12px; }"
        "QPushButton:hover { background-color: #528bcc; }"));
    layout->addWidget(folder_btn);

    folder_label = new QLabel(default_folder.isEmpty() ? QStringLiteral("Neselectat") : default_folder);
    folder_label->setStyleSheet(QStringLiteral("color: #e5c07b; font-size: 12px; margin-top: 4px;"));
    layout->addWidget(folder_label);

    layout->addStretch();

    const QString button_style =
        QStringLiteral("QPushButton { background-color: transparent; color: white; border: 2px solid %1;"
                       " border-radius: 8px; padding: 6px 18px; font-weight: bold; }"
                       "QPushButton:hover { background-color: %1; color: black; }")
            .arg(theme_color);
    auto* btns_layout = new QHBoxLayout;
    btns_layout->addStretch();
    auto* btn_ok = new QPushButton(QStringLiteral("OK"));
    auto* btn_cancel = new QPushButton(QStringLiteral("Cancel"));
    btn_ok->setStyleSheet(button_style);
    btn_cancel->setStyleSheet(button_style);
    btns_layout->addWidget(btn_ok);
    btns_layout->addWidget(btn_cancel);
    layout->addLayout(btns_layout);

    connect(folder_btn, &QPushButton::clicked, this, [this] { select_folder(); });
    connect(btn_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { reject(); });

    setLayout(layout);
    selected_folder = default_folder;
}

void AddAccountDialog::toggle_password(bool checked) {
    password_input->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    toggle_btn->setIcon(checked ? icon_hide : icon_show);
}

void AddAccountDialog::select_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select GTA folder"), QString());
    if (folder.isEmpty())
        return;
    if (!folder_has_samp(folder)) {
        show_temp_message(this, QStringLiteral("Error"),
                          QStringLiteral("'samp.exe' not found in selected folder:\n") + folder, 4000);
        return;
    }
    selected_folder = folder;
    folder_label->setText(folder);
}

void AddAccountDialog::accept() {
    const QString nickname = nickname_input->text().trimmed();
    const QString password = password_input->text().trimmed();
    if (nickname.isEmpty() || password.isEmpty()) {
        show_temp_message(this, QStringLiteral("Eroare"), QStringLiteral("Completează nickname și parola!"), 3000);
        return;
    }
    const QString folder = selected_folder;
    if (folder.isEmpty() || folder == QStringLiteral("Neselectat")) {
        show_temp_message(this, QStringLiteral("Eroare"),
                          QStringLiteral("Selectează folderul GTA înainte de a continua!"), 3000);
        return;
    }
    // Tested again here: the default folder never went through the picker's check.
    if (!folder_has_samp(folder)) {
        show_temp_message(this, QStringLiteral("Eroare"), QStringLiteral("'samp.exe' nu a fost găsit în:\n") + folder,
                          4000);
        return;
    }
    QDialog::accept();
}

PasswordDialog::PasswordDialog(const QString& nickname, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change password"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter new password for account '") + nickname + QStringLiteral("':")));

    line_edit = new QLineEdit;
    line_edit->setEchoMode(QLineEdit::Password);
    icon_show = load_icon(QStringLiteral("eye.svg"), QStyle::SP_ArrowRight);
    icon_hide = load_icon(QStringLiteral("eye-off.svg"), QStyle::SP_DialogCancelButton);
    toggle_btn = make_password_toggle(this, icon_show, QStringLiteral("#f0f0f0"));
    connect(toggle_btn, &QPushButton::toggled, this, [this](bool checked) { toggle_password(checked); });

    auto* input_layout = new QHBoxLayout;
    input_layout->addWidget(line_edit);
    input_layout->addWidget(toggle_btn);
    layout->addLayout(input_layout);

    auto* hbox = new QHBoxLayout;
    hbox->addStretch();
    auto* btn_ok = new QPushButton(QStringLiteral("OK"));
    auto* btn_cancel = new QPushButton(QStringLiteral("Cancel"));
    hbox->addWidget(btn_ok);
    hbox->addWidget(btn_cancel);
    layout->addLayout(hbox);

    connect(btn_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void PasswordDialog::toggle_password(bool checked) {
    line_edit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    toggle_btn->setIcon(checked ? icon_hide : icon_show);
}

QString PasswordDialog::get_password() const { return line_edit->text().trimmed(); }

void DezeVazavuze::show_context_menu(const QPoint& pos) {
    QTableWidgetItem* item = account_table->itemAt(pos);
    if (item == nullptr)
        return;
    const int row = item->row();
    account_table->setCurrentCell(row, 0);

    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral(
        "QMenu { background-color: #2c313c; color: white; border: 1px solid #61afef; }"
        "QMenu::item { padding: 8px 20px; background-color: transparent; }"
        "QMenu::item:selected { background-color: #61afef; color: black; border-radius: 4px; }"));
    QAction* action_login = menu.addAction(QStringLiteral("🔑 Conectează-te pe acest cont"));
    QAction* action_change_pass = menu.addAction(QStringLiteral("🔒 Schimbă parola acestui cont (in aplicatie)"));
    QAction* action_change_gta = menu.addAction(QStringLiteral("📂 Schimbă folder GTA pentru acest cont"));
    QAction* action_delete = menu.addAction(QStringLiteral("🗑️ Șterge acest cont"));

    QAction* chosen = menu.exec(account_table->viewport()->mapToGlobal(pos));
    // The menu ran a nested event loop; make sure the row still names an account.
    if (chosen == nullptr || row >= static_cast<int>(config["accounts"].size()))
        return;

    if (chosen == action_login) {
        launch_account_sequence({LaunchEntry{config["accounts"][std::size_t(row)], row}});
    } else if (chosen == action_change_gta) {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Selectează folder GTA"), QString());
        if (folder.isEmpty() || row >= static_cast<int>(config["accounts"].size()))
            return;
        if (folder_has_samp(folder)) {
            config["accounts"][std::size_t(row)]["folder"] = to_json(folder);
            save_config();
            refresh_account_list();
            show_temp_message(this, QStringLiteral("Succes"), QStringLiteral("Folderul GTA a fost schimbat cu succes!"),
                              3000);
        } else {
            show_temp_message(this, QStringLiteral("Eroare"),
                              QStringLiteral("'samp.exe' nu a fost găsit în:\n") + folder, 4000);
        }
    } else if (chosen == action_change_pass) {
        change_account_password(row);
    } else if (chosen == action_delete) {
        // A running sequence writes its results back by index; removing a row would shift them
        // onto the next account.
        if (_launch_sequence_active) {
            show_temp_message(this, QStringLiteral("Info"), LAUNCH_RUNNING_DELETE_REFUSED, 3000);
            return;
        }
        config["accounts"].erase(std::size_t(row));
        save_config();
        refresh_account_list();
        _update_launch_button_state();
    }
}

void DezeVazavuze::change_account_password(int row) {
    if (row < 0 || row >= static_cast<int>(config["accounts"].size()))
        return;
    const QString nickname = field_text(config["accounts"][std::size_t(row)], "nickname");
    PasswordDialog dialog(nickname, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString new_password = dialog.get_password();
    if (new_password.isEmpty() || row >= static_cast<int>(config["accounts"].size()))
        return;
    QString token;
    try {
        token = encrypt_password(new_password);
    } catch (const std::exception& error) {
        show_encryption_failure(this, error, QStringLiteral("Parola nu a fost schimbată."));
        return;
    }
    config["accounts"][std::size_t(row)]["password"] = to_json(token);
    save_config();
    QMessageBox::information(this, QStringLiteral("Succes"),
                             QStringLiteral("Parola pentru '") + nickname + QStringLiteral("' a fost schimbată."));
}

void DezeVazavuze::add_account() {
    AddAccountDialog dialog(this, field_text(config, "samp_path"), theme_color);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString nickname = dialog.nickname_input->text().trimmed();
    const QString password = dialog.password_input->text().trimmed();
    const QString folder = dialog.selected_folder;

    const QString lowered = nickname.toLower();
    for (const Json& record : config["accounts"]) {
        if (field_text(record, "nickname").toLower() == lowered) {
            show_temp_message(this, QStringLiteral("Error"),
                              QStringLiteral("Nickname '") + nickname + QStringLiteral("' already exists."), 3000);
            return;
        }
    }

    // Encrypt before touching the configuration, so that a failure leaves it as it was.
    QString token;
    try {
        token = encrypt_password(password);
    } catch (const std::exception& error) {
        show_encryption_failure(this, error, QStringLiteral("Contul nu a fost adăugat."));
        return;
    }

    if (field_text(config, "samp_path").isEmpty())
        config["samp_path"] = to_json(folder);

    Json record = Json::object();
    record["nickname"] = to_json(nickname);
    record["password"] = to_json(token);
    record["folder"] = to_json(folder);
    record["delay"] = to_json(F9_DELAY_MARKER);
    record["last_connected"] = "-";
    config["accounts"].push_back(std::move(record));
    save_config();
    refresh_account_list();
}

void DezeVazavuze::remove_account() {
    const int row = account_table->currentRow();
    if (row < 0 || row >= static_cast<int>(config["accounts"].size()))
        return;
    if (_launch_sequence_active) {
        show_temp_message(this, QStringLiteral("Info"), LAUNCH_RUNNING_DELETE_REFUSED, 3000);
        return;
    }
    config["accounts"].erase(std::size_t(row));
    save_config();
    refresh_account_list();
    _update_launch_button_state();
}

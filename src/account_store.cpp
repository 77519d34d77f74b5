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
#include <QSettings>
#include <QTimer>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Configuration store
// ---------------------------------------------------------------------------------------------

namespace {

const QString ACCOUNTS_JSON_KEY = QStringLiteral("accounts_json");
const QString OLD_ACCOUNTS_KEY = QStringLiteral("accounts");

enum class ScalarKind { text, whole_number, boolean, text_or_none };

struct ScalarKey {
    const char* name;
    ScalarKind kind;
    Json fallback;
};

// The seven scalar keys, in the order config holds them around `accounts`.
const std::vector<ScalarKey>& scalar_keys() {
    static const std::vector<ScalarKey> keys = {
        {"samp_path", ScalarKind::text, Json("")},
        {"delay", ScalarKind::whole_number, Json(20)},
        {"auto_sleep", ScalarKind::boolean, Json(true)},
        {"minimize_after_login", ScalarKind::boolean, Json(true)},
        {"theme_color", ScalarKind::text, Json("#4a90e2")},
        {"last_streak_date", ScalarKind::text_or_none, Json()},
        {"streak_count", ScalarKind::whole_number, Json(0)},
    };
    return keys;
}

const ScalarKey* find_scalar_key(const std::string& name) {
    for (const ScalarKey& key : scalar_keys())
        if (name == key.name)
            return &key;
    return nullptr;
}

std::optional<QString> variant_text(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    QVariant copy = value;
    if (!copy.isValid() || !copy.convert(QMetaType::fromType<QString>()))
        return std::nullopt;
    return copy.toString();
}

// A scalar as config holds it: the stored value converted to the key's type, or the default when
// the key is absent. Nothing when a (hand-edited) value does not convert; config then holds the
// default and the stored value stays in the store (see stored_value_kept).
std::optional<Json> read_scalar(const QSettings& settings, const ScalarKey& key) {
    const QString name = QString::fromLatin1(key.name);
    if (!settings.contains(name))
        return key.fallback;
    const QVariant value = settings.value(name);
    switch (key.kind) {
    case ScalarKind::text: {
        const std::optional<QString> text = variant_text(value);
        if (!text)
            return std::nullopt;
        return to_json(*text);
    }
    case ScalarKind::text_or_none: {
        if (!value.isValid() || value.isNull())
            return Json();
        const std::optional<QString> text = variant_text(value);
        if (!text)
            return std::nullopt;
        return to_json(*text);
    }
    case ScalarKind::whole_number: {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok)
            return std::nullopt;
        return Json(number);
    }
    case ScalarKind::boolean: {
        QVariant copy = value;
        if (!copy.isValid() || !copy.convert(QMetaType::fromType<bool>()))
            return std::nullopt;
        return Json(copy.toBool());
    }
    }
    return std::nullopt;
}

// The stored account list text, or nothing when the stored value is not text.
std::optional<std::string> stored_accounts_text(const QSettings& settings) {
    const QVariant value = settings.value(ACCOUNTS_JSON_KEY, QStringLiteral("[]"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().toStdString();
}

// Whether the store holds an account list the load could not use (not text, not JSON this program
// can keep, or not a list). While config's list is still the empty one that stood in for it, a
// save leaves it as it is instead of replacing the user's data with "[]".
bool stored_accounts_unusable(const QSettings& settings) {
    if (!settings.contains(ACCOUNTS_JSON_KEY))
        return false;
    const std::optional<std::string> text = stored_accounts_text(settings);
    return !text || parse_accounts_json(*text).state != AccountsTextState::list;
}

// Values of the older list form, as Qt's settings store hands them back.
Json variant_to_json(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return Json();
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return Json(number);
        return to_json(value.toString());
    }
    case QMetaType::QVariantMap: {
        Json record = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record[it.key().toStdString()] = variant_to_json(it.value());
        return record;
    }
    case QMetaType::QVariantHash: {
        Json record = Json::object();
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            record[it.key().toStdString()] = variant_to_json(it.value());
        return record;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant& element : value.toList())
            list.push_back(variant_to_json(element));
        return list;
    }
    default: {
        const std::optional<QString> text = variant_text(value);
        return text ? to_json(*text) : Json();
    }
    }
}

bool is_list_variant(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// A stored password that is still plain text: text, not empty, and not a token.
bool holds_plain_password(const Json& record) {
    if (!record.is_object())
        return false;
    const auto it = record.find("password");
    if (it == record.end() || !it->is_string())
        return false;
    const std::string& password = it->get_ref<const std::string&>();
    return !password.empty() && password.rfind("gAAAA", 0) != 0;
}

QVariant json_to_setting(const Json& value) {
    if (value.is_null())
        return QVariant();
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer()) {
        const auto number = value.get<qlonglong>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    if (value.is_number_float())
        return value.get<double>();
    return value_text(value);
}

} // namespace

Json DezeVazavuze::load_config() {
    // The stored list. Anything the program cannot use yields an empty list here, and the stored
    // value itself stays in the store (save_config leaves it while the list is still empty).
    Json accounts = Json::array();
    if (const std::optional<std::string> text = stored_accounts_text(settings)) {
        ParsedAccounts parsed = parse_accounts_json(*text);
        if (parsed.state == AccountsTextState::unparsable)
            console_line(QStringLiteral("[WARN] Eroare la parsarea JSON pentru conturi. Folosim o listă goală."));
        else if (parsed.state == AccountsTextState::not_a_list)
            console_line(QStringLiteral("[WARN] 'accounts_json' nu conține o listă validă. Se resetează."));
        else
            accounts = std::move(parsed.accounts);
    } else {
        console_line(QStringLiteral("[WARN] 'accounts_json' nu conține o listă validă. Se resetează."));
    }

    // The older form: a list of maps under `accounts`, taken over only when the new list is empty.
    if (accounts.empty() && settings.contains(OLD_ACCOUNTS_KEY)) {
        console_line(QStringLiteral("[INFO] Se migrează conturile din formatul vechi."));
        const QVariant old_accounts = settings.value(OLD_ACCOUNTS_KEY, QVariantList());
        if (is_list_variant(old_accounts))
            accounts = variant_to_json(old_accounts);
    }

    Json loaded = Json::object();
    for (const ScalarKey& key : scalar_keys()) {
        if (std::string_view(key.name) == "delay")
            loaded["accounts"] = std::move(accounts);
        loaded[key.name] = read_scalar(settings, key).value_or(key.fallback);
    }
    config = std::move(loaded);

    // Plain passwords become tokens. A failure of the encryption leaves the store untouched and
    // reaches the caller: without a lasting key the program does not start.
    bool changed = false;
    for (Json& record : config["accounts"]) {
        if (!holds_plain_password(record))
            continue;
        record["password"] = to_json(encrypt_password(QString::fromStdString(record["password"].get<std::string>())));
        changed = true;
    }
    if (changed)
        save_config();
    return config;
}

void DezeVazavuze::save_config() {
    try {
        for (const auto& [key, value] : config.items()) {
            if (key == "accounts")
                continue;
            const QString name = QString::fromStdString(key);
            // A hand-edited value the load could not convert stays as it is while config still
            // holds the default that stood in for it.
            if (const ScalarKey* known = find_scalar_key(key);
                known && value == known->fallback && settings.contains(name) && !read_scalar(settings, *known))
                continue;
            settings.setValue(name, json_to_setting(value));
        }
        const Json accounts = config.contains("accounts") ? config["accounts"] : Json::array();
        if (!(accounts.empty() && stored_accounts_unusable(settings)))
            settings.setValue(ACCOUNTS_JSON_KEY, QString::fromStdString(accounts_json_text(accounts)));
        if (settings.contains(OLD_ACCOUNTS_KEY))
            settings.remove(OLD_ACCOUNTS_KEY);
        settings.sync();
        // The flush is the only place where Qt reports that the file could not be written.
        if (settings.status() == QSettings::AccessError)
            throw std::runtime_error("the settings file " + settings.fileName().toStdString() +
                                     " could not be written");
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

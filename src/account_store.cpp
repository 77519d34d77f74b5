#include "account_store.h"

#include "theme.h"
#include "ui_main.h"
#include "utils/console.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/settings_file.h"
#include "utils/startup.h"
#include "utils/widgets.h"

#include <QAction>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Configuration store
// ---------------------------------------------------------------------------------------------

namespace {

const QString ACCOUNTS_JSON_KEY = QStringLiteral("accounts_json");
const QString OLD_ACCOUNTS_KEY = QStringLiteral("accounts");

// Names of the copies of account lists, in the configuration folder: a stored list the load could
// not read, and a stored list that another window (or a hand edit) wrote and a save replaced.
const QString UNREADABLE_COPY_PREFIX = QStringLiteral("accounts_unreadable-");
const QString REPLACED_COPY_PREFIX = QStringLiteral("accounts_replaced-");

enum class ScalarKind { text, whole_number, boolean, text_or_none };

struct ScalarKey {
    const char* name;
    ScalarKind kind;
    Json fallback;
};

// The seven scalar keys, in the order config holds them around `accounts`.
const std::vector<ScalarKey>& scalar_keys() {
    static const std::vector<ScalarKey> keys = {
        {config_key::samp_path, ScalarKind::text, Json("")},
        {config_key::delay, ScalarKind::whole_number, Json(20)},
        {config_key::auto_sleep, ScalarKind::boolean, Json(true)},
        {config_key::minimize_after_login, ScalarKind::boolean, Json(true)},
        {config_key::theme_color, ScalarKind::text, Json(DEFAULT_THEME_COLOR.toStdString())},
        {config_key::last_streak_date, ScalarKind::text_or_none, Json()},
        {config_key::streak_count, ScalarKind::whole_number, Json(0)},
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
// default and the stored value stays in the store (see save_config).
std::optional<Json> scalar_value(const std::optional<QVariant>& stored, const ScalarKey& key) {
    if (!stored)
        return key.fallback;
    const QVariant& value = *stored;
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

std::optional<QVariant> stored_value(const QSettings& settings, const QString& key) {
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

// The stored account list as text whatever kind of value the store hands back: a hand-edited
// file with the list unquoted reads back as a list of texts, split at the commas (and without the
// quotes, which the reader took as its own), joined again here. Nothing when the value has no
// text form or the store has no list.
std::optional<QString> accounts_text_form(const std::optional<QVariant>& value) {
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QStringList)
        return value->toStringList().join(QStringLiteral(", "));
    return variant_text(*value);
}

// Keeps an account list in a new file of the configuration folder, <prefix>YYYYMMDD-HHMMSS.json,
// with a number added when that name is taken, so an earlier copy is never overwritten. Readable
// by the user only: the text may hold passwords that were never encrypted. Returns the file's
// path; throws with the reason when no copy was written.
QString write_accounts_copy(const QString& prefix, const QString& text, const QDateTime& when) {
    const QString stem = prefix + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray bytes = text.toUtf8();
    for (int number = 1; number <= 1000; ++number) {
        const QString name =
            stem + (number == 1 ? QString() : QStringLiteral("-") + QString::number(number)) + QStringLiteral(".json");
        const QString path = join_native_path(CONFIG_DIR, name);
        QFile file(path);
        // Private from its creation on.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            throw std::runtime_error(path.toStdString() + ": " + file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const std::string reason = path.toStdString() + ": " + file.errorString().toStdString();
            file.close();
            file.remove();
            throw std::runtime_error(reason);
        }
        file.close();
        return path;
    }
    throw std::runtime_error("no free file name for " + stem.toStdString() + ".json");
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

// The text form of an account list, or nothing when it has none (a text that is no UTF-8).
std::optional<std::string> list_text_or_none(const Json& accounts) {
    try {
        return accounts_json_text(accounts);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool is_list_variant(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// A stored password that is still plain text: text, not empty, and not a token.
bool holds_plain_password(const Json& record) {
    if (!record.is_object())
        return false;
    const auto it = record.find(account_key::password);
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

#ifndef Q_OS_WIN
// The file's bytes, or nothing when it is missing or cannot be read whole.
std::optional<QByteArray> readable_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Whether the file holds exactly these bytes. Read piece by piece: the store can be large, and
// this is asked at every save.
bool file_holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qsizetype piece = 64 * 1024;
    std::vector<char> buffer(piece);
    qsizetype at = 0;
    for (;;) {
        const qint64 count = file.read(buffer.data(), piece);
        if (count < 0 || at + count > bytes.size())
            return false;
        if (count == 0)
            return at == bytes.size();
        if (std::memcmp(buffer.data(), bytes.constData() + at, size_t(count)) != 0)
            return false;
        at += count;
    }
}

// The text of the store's file that this process last read or wrote, with the values Qt reads
// from it: a save that finds the file still holding that text does not read it again.
struct KnownStoreFile {
    QString path;
    QByteArray bytes;
    QMap<QString, QVariant> values;
};

KnownStoreFile& last_known_file() {
    static KnownStoreFile file;
    return file;
}
#endif

// The store's values as the load reads them. Elsewhere than on Windows the file is read in one
// pass when it has the plain form the program writes (see settings_file_values). A key that file
// does not hold, and a file of any other form, are read through Qt's settings object, which also
// looks in the files it falls back on.
class StoredValues {
public:
    explicit StoredValues(const SettingsStore& settings) : settings_(settings) {
#ifndef Q_OS_WIN
        const QString path = settings.fileName();
        std::optional<QByteArray> bytes = readable_bytes(path);
        if (!bytes || bytes->isEmpty())
            return;
        file_values_ = settings_file_values(*bytes);
        if (file_values_)
            last_known_file() = KnownStoreFile{path, std::move(*bytes), *file_values_};
#endif
    }

    // The value stored under key, or nothing when the store has none.
    std::optional<QVariant> value(const QString& key) const {
#ifndef Q_OS_WIN
        if (file_values_) {
            const auto it = file_values_->constFind(key);
            if (it != file_values_->cend())
                return *it;
        }
#endif
        return stored_value(settings_.qt(), key);
    }

private:
    const SettingsStore& settings_;
#ifndef Q_OS_WIN
    std::optional<QMap<QString, QVariant>> file_values_;
#endif
};

// One save: the store's values as they stand, the changes collected, then written in one step.
// On Windows the store is the registry, written through Qt's settings object, key by key. Elsewhere
// it is the INI file, which the program writes itself (see settings_file.h): the whole text, or
// nothing when every value is the one the file holds (then the text is not even built) or the
// text is what the file already holds. Where a value is known to read back otherwise than the
// file's, the text differs from the file's and is written without being compared.
class StoreSave {
public:
    explicit StoreSave(SettingsStore& settings) : settings_(settings) {
#ifdef Q_OS_WIN
        // Qt keeps the first error of a settings object for the object's whole life: once a write
        // has failed, the window's store reports that failure after every later flush too, so it
        // can no longer tell whether this save reached the registry. Such a save goes through a
        // fresh object of the same store, whose status is this save's own.
        const QSettings& window_store = settings.qt();
        if (window_store.status() != QSettings::NoError)
            fresh_store_.emplace(window_store.format(), window_store.scope(), window_store.organizationName(),
                                 window_store.applicationName());
#else
        // Parsing a large store costs more than all the rest of a save, so the values of the text
        // this process read or wrote last are kept and used while the file still holds that text.
        // Otherwise the file is read once: its bytes also tell the commit whether the new text
        // differs.
        const QString path = settings.fileName();
        const KnownStoreFile& last = last_known_file();
        if (!last.path.isEmpty() && last.path == path && file_holds(path, last.bytes)) {
            file_bytes_ = last.bytes;
            values_ = last.values;
            return;
        }
        file_bytes_ = readable_bytes(path);
        if (file_bytes_) {
            if (std::optional<QMap<QString, QVariant>> values = settings_file_values(*file_bytes_)) {
                values_ = std::move(*values);
                return;
            }
        }
        const QSettings file(path, QSettings::IniFormat);
        for (const QString& key : file.allKeys())
            values_.insert(key, file.value(key));
#endif
    }

    // The value the store holds under key, or nothing when it has none.
    std::optional<QVariant> stored(const QString& key) const {
#ifdef Q_OS_WIN
        return stored_value(store(), key);
#else
        const auto it = values_.constFind(key);
        return it == values_.cend() ? std::nullopt : std::optional<QVariant>(*it);
#endif
    }

    void set(const QString& key, const QVariant& value) {
#ifdef Q_OS_WIN
        if (holds(stored(key), value))
            return;
        store().setValue(key, value);
        changed_ = true;
#else
        // Once one value reads back otherwise than the file's, the new text differs from the file's
        // whatever the others are: they are not compared.
        if (!differs_) {
            const std::optional<QVariant> read_back = settings_value_read_back(value);
            if (!holds(stored(key), read_back)) {
                changed_ = true;
                differs_ = read_back.has_value();
            }
        }
        values_.insert(key, value);
#endif
    }

    void remove(const QString& key) {
#ifdef Q_OS_WIN
        if (!store().contains(key))
            return;
        store().remove(key);
        changed_ = true;
#else
        if (values_.remove(key) != 0)
            changed_ = differs_ = true;
#endif
    }

    // Writes the changes and flushes the store; throws when that fails.
    void commit() {
#ifdef Q_OS_WIN
        if (!changed_)
            return;
        store().sync();
        // The flush is the only place where Qt reports that the registry could not be written.
        if (store().status() == QSettings::AccessError)
            throw std::runtime_error("the settings store " + store().fileName().toStdString() +
                                     " could not be written");
#else
        // Every value is the one the store holds: the text would be the file's own.
        if (!changed_)
            return;
        const QString path = settings_.fileName();
        QList<std::pair<QString, QVariant>> entries;
        entries.reserve(values_.size());
        for (auto it = values_.cbegin(); it != values_.cend(); ++it)
            entries.append({it.key(), it.value()});
        last_known_file() = KnownStoreFile();
        QByteArray text;
        bool write = true;
        if (differs_ && file_bytes_) {
            // The file's text is needed no more: the new one is written into its memory, which a
            // large store then does not take anew at every save.
            text = settings_file_text(entries, std::move(*file_bytes_));
            file_bytes_.reset();
        } else {
            text = settings_file_text(entries);
            write = text != (file_bytes_ ? *file_bytes_ : file_bytes_or_empty(path));
        }
        if (write) {
            write_settings_file(path, text);
            // Qt's settings object of the window, once made, reads the new file at once (it never
            // writes it itself).
            settings_.reread();
        }
        remember(path, text);
#endif
    }

private:
#ifdef Q_OS_WIN
    QSettings& store() const {
        return fresh_store_ ? *fresh_store_ : settings_.qt();
    }

    // Whether the registry already holds value as Qt would write it: booleans and numbers other
    // than whole numbers come back as their text.
    static bool holds(const std::optional<QVariant>& stored, const QVariant& value) {
        if (!stored)
            return false;
        if (!stored->isValid() || !value.isValid())
            return stored->isValid() == value.isValid();
        if (stored->metaType() == value.metaType())
            return *stored == value;
        return stored->typeId() == QMetaType::QString &&
               (value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::Double) &&
               stored->toString() == value.toString();
    }

    mutable std::optional<QSettings> fresh_store_;
    bool changed_ = false;
#else
    // The file's bytes, or none when there is no file; a file that is there but cannot be read
    // fails the save.
    static QByteArray file_bytes_or_empty(const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (file.error() == QFileDevice::NoError)
                return bytes;
        } else if (!QFileInfo::exists(path)) {
            return QByteArray();
        }
        throw std::runtime_error(path.toStdString() + ": " + file.errorString().toStdString());
    }

    // Whether the store already holds a value that Qt reads back as read_back from the text a save
    // writes for it (nothing: a kind whose reading is not known).
    static bool holds(const std::optional<QVariant>& stored, const std::optional<QVariant>& read_back) {
        return stored && read_back && read_back->metaType() == stored->metaType() && *read_back == *stored;
    }

    // Keeps the values as Qt reads them back from text, when every one of them is a kind whose
    // reading is known and every key is a plain name.
    void remember(const QString& path, const QByteArray& text) const {
        KnownStoreFile written{path, text, {}};
        for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
            const std::optional<QVariant> read_back = settings_value_read_back(it.value());
            if (!read_back || !is_plain_settings_key(it.key()))
                return;
            written.values.insert(it.key(), *read_back);
        }
        if (!text.isEmpty())
            last_known_file() = std::move(written);
    }

    QMap<QString, QVariant> values_;
    std::optional<QByteArray> file_bytes_;
    bool changed_ = false;
    // Some value reads back otherwise than the file's, or a key the file holds is removed: the new
    // text is not the file's.
    bool differs_ = false;
#endif
    SettingsStore& settings_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Account records
// ---------------------------------------------------------------------------------------------

const Json& account_list(const Json& config) {
    static const Json no_accounts = Json::array();
    if (!config.is_object())
        return no_accounts;
    const auto it = config.find(config_key::accounts);
    return it != config.end() && it->is_array() ? *it : no_accounts;
}

int account_count(const Json& config) {
    return static_cast<int>(account_list(config).size());
}

const Json* account_at(const Json& config, int index) {
    if (index < 0 || index >= account_count(config))
        return nullptr;
    const Json& record = account_list(config)[std::size_t(index)];
    return record.is_object() ? &record : nullptr;
}

Json* account_at(Json& config, int index) {
    return const_cast<Json*>(account_at(std::as_const(config), index));
}

QString account_folder(const Json& record, const Json& config) {
    return has_field(record, account_key::folder) ? field_text(record, account_key::folder)
                                                  : field_text(config, config_key::samp_path);
}

QString client_path(const QString& folder) {
    return join_native_path(folder, QStringLiteral("samp.exe"));
}

bool folder_has_client(const QString& folder) {
    return QFileInfo::exists(client_path(folder));
}

// ---------------------------------------------------------------------------------------------
// Configuration load and save
// ---------------------------------------------------------------------------------------------

const Json& DezeVazavuze::load_config() {
    // The stored list as this window read it: a later save that finds another text there knows
    // that someone else wrote it since.
    const StoredValues stored(settings);
    const std::optional<QVariant> stored_list = stored.value(ACCOUNTS_JSON_KEY);
    _accounts_text_seen = accounts_text_form(stored_list);

    // The stored list (an empty one when there is none). Anything the program cannot use yields
    // an empty list here.
    Json accounts = Json::array();
    bool unreadable = false;
    const bool list_is_text = !stored_list || stored_list->typeId() == QMetaType::QString;
    if (list_is_text) {
        ParsedAccounts parsed =
            stored_list ? parse_accounts_json(stored_list->toString()) : parse_accounts_json(std::string_view("[]"));
        if (parsed.state == AccountsTextState::unparsable)
            console_line(QStringLiteral("[WARN] Eroare la parsarea JSON pentru conturi. Folosim o listă goală."));
        else if (parsed.state == AccountsTextState::not_a_list)
            console_line(QStringLiteral("[WARN] 'accounts_json' nu conține o listă validă. Se resetează."));
        else
            accounts = std::move(parsed.accounts);
        unreadable = parsed.state != AccountsTextState::list;
    } else {
        console_line(QStringLiteral("[WARN] 'accounts_json' nu conține o listă validă. Se resetează."));
        unreadable = true;
    }

    // What could not be read is the user's data all the same: it is copied to a file of its own
    // before any save replaces it. An empty (or blank) text holds nothing to keep. Without a copy,
    // saves leave it (and the older list) in the store until the account list changes.
    _accounts_backup_file.clear();
    _keep_unreadable_accounts = false;
    std::optional<QString> backup_failure;
    if (unreadable) {
        if (!_accounts_text_seen) {
            backup_failure = QStringLiteral("valoarea salvată nu este text");
        } else if (!_accounts_text_seen->trimmed().isEmpty()) {
            try {
                _accounts_backup_file = write_accounts_copy(UNREADABLE_COPY_PREFIX, *_accounts_text_seen, now());
            } catch (const std::exception& error) {
                backup_failure = QString::fromUtf8(error.what());
            }
        }
    }

    // The older form: a list of maps under `accounts`, taken over only when the new list is empty.
    if (const std::optional<QVariant> old_accounts = accounts.empty() ? stored.value(OLD_ACCOUNTS_KEY) : std::nullopt) {
        console_line(QStringLiteral("[INFO] Se migrează conturile din formatul vechi."));
        if (is_list_variant(*old_accounts))
            accounts = variant_to_json(*old_accounts);
    }
    const bool older_list_shown = unreadable && !accounts.empty();

    // The list takes its place among the keys while it is still empty and goes in last: a mapping
    // that grows copies its values (its keys are constant), and this one would copy the whole list.
    Json loaded = Json::object();
    for (const ScalarKey& key : scalar_keys()) {
        if (std::string_view(key.name) == config_key::delay)
            loaded[config_key::accounts] = Json::array();
        loaded[key.name] = scalar_value(stored.value(QString::fromLatin1(key.name)), key).value_or(key.fallback);
    }
    loaded[config_key::accounts] = std::move(accounts);
    config = std::move(loaded);

    // Plain passwords become tokens. A failure of the encryption leaves the store untouched and
    // reaches the caller: without a lasting key the program does not start.
    bool changed = false;
    for (Json& record : config[config_key::accounts]) {
        if (!holds_plain_password(record))
            continue;
        record[account_key::password] =
            to_json(encrypt_password(QString::fromStdString(record[account_key::password].get<std::string>())));
        changed = true;
    }
    if (backup_failure) {
        _keep_unreadable_accounts = true;
        _accounts_text_kept_for = list_text_or_none(account_list(config));
    }
    if (changed)
        save_config();

    if (!_accounts_backup_file.isEmpty() || backup_failure) {
        QString text = QStringLiteral("Lista de conturi salvată nu a putut fi citită, așa că ") +
                       (older_list_shown ? QStringLiteral("tabelul arată conturile din lista veche găsită în setări.\n")
                                         : QStringLiteral("tabelul pornește gol.\n"));
        if (backup_failure)
            text += QStringLiteral("Nu am putut face o copie a ei (") + *backup_failure +
                    QStringLiteral(").\nTextul rămâne neatins în setări până când lista de conturi se schimbă: "
                                   "adaugi, modifici sau ștergi un cont ori te conectezi cu unul.");
        else
            text += QStringLiteral("Textul ei a fost păstrat neschimbat în fișierul:\n") + _accounts_backup_file;
        QMessageBox::warning(this, QStringLiteral("Atenție"), text);
    }
    return config;
}

void DezeVazavuze::save_config() {
    QString replaced_copy;
    try {
        StoreSave store(settings);
        for (const auto& [key, value] : config.items()) {
            if (key == config_key::accounts)
                continue;
            const QString name = QString::fromStdString(key);
            // A hand-edited value the load could not convert stays as it is while config still
            // holds the default that stood in for it.
            if (const ScalarKey* known = find_scalar_key(key); known && value == known->fallback) {
                if (const std::optional<QVariant> stored = store.stored(name); stored && !scalar_value(stored, *known))
                    continue;
            }
            store.set(name, json_to_setting(value));
        }

        static const Json no_accounts = Json::array();
        const auto stored_accounts = config.find(config_key::accounts);
        const Json& accounts = stored_accounts != config.end() ? *stored_accounts : no_accounts;
        std::optional<QString> found = accounts_text_form(store.stored(ACCOUNTS_JSON_KEY));
        // Most saves leave the list as it is stored (a setting, the day's streak): then the stored
        // text is the list's text, and the list is not written out again to be compared with it.
        // An edit changes the list's length by little: the room for the new text is made from the
        // stored one's length, in the memory of the list's text before that one.
        const QString text =
            found && is_accounts_json_text(accounts, *found)
                ? *found
                : accounts_json_utf16_text(accounts, found ? found->size() + found->size() / 16 + 4096 : 0,
                                           std::exchange(_spare_accounts_text, QString()));
        // A list the load could not read, and could not copy, stays (with the older list beside
        // it) until the account list changes.
        const bool write_list = !(_keep_unreadable_accounts && _accounts_text_kept_for == text.toStdString());
        if (write_list) {
            // Another window on the same store, or a hand edit, wrote a list since this window
            // last read or wrote it: that list is kept whole in a file of its own before this
            // save replaces it. Without a copy, nothing is saved.
            if (found && found != _accounts_text_seen && *found != text && !found->trimmed().isEmpty()) {
                replaced_copy = write_accounts_copy(REPLACED_COPY_PREFIX, *found, now());
                _accounts_text_seen = found;
            }
            store.set(ACCOUNTS_JSON_KEY, text);
            store.remove(OLD_ACCOUNTS_KEY);
        }
        store.commit();
        if (write_list) {
            _accounts_text_seen = text;
            _keep_unreadable_accounts = false;
        }
        // The text stored before, once nothing else holds it, is the memory for the next one.
        if (found && found->isDetached())
            _spare_accounts_text = std::move(*found);
    } catch (const std::exception& error) {
        if (!_shutting_down)
            QMessageBox::critical(this, QStringLiteral("Eroare"),
                                  QStringLiteral("Nu am putut salva setările: ") + QString::fromUtf8(error.what()));
    }
    if (!replaced_copy.isEmpty() && !_shutting_down)
        QMessageBox::warning(this, QStringLiteral("Atenție"),
                             QStringLiteral("Lista de conturi din setări a fost schimbată de altă fereastră a "
                                            "programului sau de mână după ce această fereastră a citit-o. Lista "
                                            "din tabel o înlocuiește acum.\nTextul ei a fost păstrat neschimbat "
                                            "în fișierul:\n") +
                                 replaced_copy);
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

int AccountTable::sizeHintForColumn(int column) const {
    const auto* delegate = qobject_cast<const FullTextEditorDelegate*>(itemDelegate());
    if (delegate == nullptr)
        return QTableWidget::sizeHintForColumn(column);
    const FullTextEditorDelegate::MeasuringPass pass(*delegate);
    return QTableWidget::sizeHintForColumn(column);
}

namespace {

// A decimal whole number with an optional sign and nothing else (ASCII digits only), or nothing.
// Values beyond the range of long long saturate: they are still whole numbers, only far outside
// any delay range.
std::optional<long long> parse_whole_number(const QString& text) {
    const qsizetype digits_from = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == digits_from)
        return std::nullopt;
    for (qsizetype i = digits_from; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    if (ok)
        return value;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                             : std::numeric_limits<long long>::max();
}

// Delay as the table shows it: whole numbers (and decimal whole-number text) limited to 5..50,
// fractions cut toward zero; any other value as its own text; no delay at all, or null, as "-".
QString delay_display_text(const Json& record) {
    if (!has_field(record, account_key::delay))
        return QStringLiteral("-");
    const Json& delay = record.at(account_key::delay);
    std::optional<long long> number;
    if (delay.is_number_unsigned()) {
        const auto value = delay.get<unsigned long long>();
        number = value > 50 ? 50 : static_cast<long long>(value);
    } else if (delay.is_number_integer()) {
        number = delay.get<long long>();
    } else if (delay.is_number_float()) {
        const double value = delay.get<double>();
        if (std::isfinite(value))
            number = static_cast<long long>(std::clamp(std::trunc(value), -1e15, 1e15));
    } else if (delay.is_string()) {
        number = parse_whole_number(QString::fromStdString(delay.get<std::string>()).trimmed());
    }
    if (number)
        return QString::number(std::clamp<long long>(*number, 5, 50));
    if (delay.is_null())
        return QStringLiteral("-");
    return value_text(delay);
}

QString column_text(const Json& record, int row, int column, const Json& config) {
    // A list element that is no account (from a hand-edited store) shows as an empty row: only its
    // number, so that row and list index still line up.
    if (column != 0 && !record.is_object())
        return QString();
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return field_text(record, account_key::nickname);
    case 2:
        return account_folder(record, config);
    case 3:
        return delay_display_text(record);
    default:
        return field_text(record, account_key::last_connected, QStringLiteral("-"));
    }
}

Qt::Alignment column_alignment(int column) {
    return column == 1 || column == 2 ? Qt::AlignVCenter | Qt::AlignLeft : Qt::AlignCenter;
}

} // namespace

void DezeVazavuze::refresh_account_list() {
    updating_table = true;
    account_table->blockSignals(true);
    // The cells are filled in quiet and the view hears of them once, as one block from the first
    // changed cell to the last: a notice per cell costs more than the cell itself on a long list.
    QAbstractItemModel* model = account_table->model();
    QSignalBlocker quiet_model(model);
    int first_row = -1, last_row = -1, first_column = 5, last_column = -1;
    const auto cell_changed = [&](int row, int column) {
        if (first_row < 0)
            first_row = row;
        last_row = row;
        first_column = std::min(first_column, column);
        last_column = std::max(last_column, column);
    };
    const auto closing_steps = [&] {
        quiet_model.unblock();
        if (first_row >= 0)
            Q_EMIT model->dataChanged(model->index(first_row, first_column), model->index(last_row, last_column));
        account_table->blockSignals(false);
        updating_table = false;
        auto_resize_table();
    };
    try {
        const Json& accounts = account_list(config);
        const int count = static_cast<int>(accounts.size());
        // The rows come and go with their own notices. Rows added here hold no cells yet.
        const int rows_before = account_table->rowCount();
        if (count < rows_before)
            _content_columns_changed = true;
        quiet_model.unblock();
        account_table->setRowCount(count);
        quiet_model.reblock();
        std::array<QTableWidgetItem, 5> new_cells;
        for (int column = 0; column < 5; ++column) {
            new_cells[column].setTextAlignment(column_alignment(column));
            if (column == 0 || column == 4)
                new_cells[column].setFlags(new_cells[column].flags() & ~Qt::ItemIsEditable);
        }
        for (int row = 0; row < count; ++row) {
            const Json& record = accounts[std::size_t(row)];
            for (int column = 0; column < 5; ++column) {
                const QString text = column_text(record, row, column, config);
                QTableWidgetItem* item = row < rows_before ? account_table->item(row, column) : nullptr;
                if (item == nullptr) {
                    // A new cell is a copy of its column's prepared cell (alignment and flags), and
                    // gets its text before it goes into the table. An empty text is not set at all.
                    item = new QTableWidgetItem(new_cells[column]);
                    if (!text.isEmpty())
                        item->setText(text);
                    account_table->setItem(row, column, item);
                    cell_changed(row, column);
                    if (column != 1 && !text.isEmpty())
                        _content_columns_changed = true;
                } else if (item->text() != text) {
                    item->setText(text);
                    cell_changed(row, column);
                    if (column != 1)
                        _content_columns_changed = true;
                }
            }
        }
    } catch (...) {
        closing_steps();
        throw;
    }
    closing_steps();
}

void DezeVazavuze::_init_resize_modes() {
    // The columns sized to their contents get that mode when the window is first shown (see
    // auto_resize_table): each step of the show (the header's own show, its viewport's, the first
    // layout) sizes the columns in that mode, and with it every one of them would measure the
    // cells of up to 1,000 rows again.
    QHeaderView* header = account_table->horizontalHeader();
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setStretchLastSection(false);
}

void DezeVazavuze::auto_resize_table() {
    static const std::pair<QHeaderView::ResizeMode, int> columns[] = {{QHeaderView::ResizeToContents, 60},
                                                                      {QHeaderView::Stretch, 160},
                                                                      {QHeaderView::ResizeToContents, 100},
                                                                      {QHeaderView::ResizeToContents, 80},
                                                                      {QHeaderView::ResizeToContents, 220}};
    // Every column sizes itself: the nickname column takes the free width and the others fit their
    // contents, so a width given to any of them lasts only until the header next sizes its columns,
    // and each such width made it size them all at once. The widths are therefore left to the
    // header, which sizes the columns again after a change of mode, of the table's size or of its
    // style. What it cannot see is a change of contents: then setting a mode again, also the mode a
    // column has, makes it size them all once, on the next pass of the event loop or when its
    // geometry is read first.
    if (!_columns_fit_contents)
        return;
    QHeaderView* header = account_table->horizontalHeader();
    bool resize = std::exchange(_content_columns_changed, false);
    for (int column = 0; column < 5; ++column) {
        const QHeaderView::ResizeMode mode = columns[column].first;
        if (header->sectionResizeMode(column) != mode || (resize && column == 0)) {
            header->setSectionResizeMode(column, mode);
            resize = false;
        }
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
// ---------------------------------------------------------------------------------------------
// Row reordering by drag and drop
// ---------------------------------------------------------------------------------------------

// Moves exactly the current row to the row under the drop point (the last row when dropped below
// the rows), together with its record in the account list, so that row i keeps showing record i.
// The view's own move is never used: the event is neither accepted nor passed on, so the drag ends
// as ignored and the view does not remove the source row afterwards.
void AccountTable::dropEvent(QDropEvent* event) {
    DezeVazavuze* window = parent_widget;
    const int source = currentRow();
    int target = indexAt(event->position().toPoint()).row();
    if (target < 0)
        target = rowCount() - 1;
    if (target == source)
        return;
    const int count = rowCount();
    // The move needs a real source and target row, each with its record.
    if (account_count(window->config) != count || source < 0 || source >= count || target < 0 || target >= count)
        return;
    // A running launch sequence writes its results back by list index: the order must hold still.
    if (window->_launch_sequence_active) {
        show_temp_message(window, QStringLiteral("Info"),
                          QStringLiteral("Procesul de login rulează. Apasă „Cancel process” înainte de a schimba "
                                         "ordinea conturilor."),
                          3000);
        return;
    }

    window->updating_table = true;
    const bool moved = run_guarded(
        "dropEvent",
        [&] {
            const int columns = columnCount();
            QList<QTableWidgetItem*> items;
            items.reserve(columns);
            for (int column = 0; column < columns; ++column)
                items.append(takeItem(source, column));
            const int new_row = target < source ? target : target + 1;
            insertRow(new_row);
            for (int column = 0; column < columns; ++column)
                setItem(new_row, column, items[column]);
            removeRow(target < source ? source + 1 : source);

            Json& accounts = window->config[config_key::accounts];
            Json record = std::move(accounts[std::size_t(source)]);
            accounts.erase(accounts.begin() + source);
            accounts.insert(accounts.begin() + target, std::move(record));

            for (int row = 0; row < rowCount(); ++row) {
                if (QTableWidgetItem* number = item(row, 0))
                    number->setText(QString::number(row + 1));
            }
        },
        [window] { window->updating_table = false; });
    if (!moved)
        return;
    window->updating_table = false;
    window->save_config();
}

// ---------------------------------------------------------------------------------------------
// Editing accounts in the table
// ---------------------------------------------------------------------------------------------

namespace {

// The record of a row that the edit handler may change; a list element that is no account fails.
Json& editable_record(Json& config, int row) {
    Json* record = account_at(config, row);
    if (record == nullptr)
        throw std::runtime_error("the account in row " + std::to_string(row + 1) + " is not a mapping");
    return *record;
}

} // namespace

// Runs from the table's cellChanged signal under run_guarded, which also clears updating_table
// after a failure.
void DezeVazavuze::update_account_from_table(int row, int column) {
    if (updating_table)
        return;
    // Writes a text into a cell without it counting as an edit.
    const auto write_back = [this](QTableWidgetItem* item, const QString& text) {
        updating_table = true;
        item->setText(text);
        updating_table = false;
    };
    // The cell and record of this edit after a modal box: a refresh made meanwhile reuses both,
    // but a list that shrank leaves nothing to put back.
    const auto same_cell_after_modal = [this, row, column]() -> QTableWidgetItem* {
        if (row >= account_count(config))
            return nullptr;
        return account_table->item(row, column);
    };
    QTableWidgetItem* item = account_table->item(row, column);
    if (item == nullptr)
        return;
    const QString value = item->text().trimmed();
    if (row < 0 || row >= account_count(config))
        return;

    switch (column) {
    case 1:
        editable_record(config, row)[account_key::nickname] = to_json(value);
        break;
    case 2: {
        Json& record = editable_record(config, row);
        if (!folder_has_client(value)) {
            QMessageBox::critical(this, QStringLiteral("Eroare folder"),
                                  QStringLiteral("Nu am găsit samp.exe în folderul selectat:\n") + value);
            if (QTableWidgetItem* cell = same_cell_after_modal())
                write_back(cell, field_text(editable_record(config, row), account_key::folder));
            return;
        }
        record[account_key::folder] = to_json(value);
        break;
    }
    case 3: {
        Json& record = editable_record(config, row);
        // The text put back on a rejected delay: the stored value itself, not its display.
        const auto put_back_text = [this, row] {
            const Json& stored = editable_record(config, row);
            if (has_field(stored, account_key::delay))
                return value_text(stored.at(account_key::delay));
            if (config.contains(config_key::delay))
                return value_text(config[config_key::delay]);
            return QStringLiteral("12");
        };
        const std::optional<long long> number = parse_whole_number(value);
        if (!number) {
            QMessageBox::warning(this, QStringLiteral("Invalid value"),
                                 QStringLiteral("Delay must be a number between 5 and 50."));
            if (QTableWidgetItem* cell = same_cell_after_modal())
                write_back(cell, put_back_text());
            return;
        }
        if (*number < 5 || *number > 50) {
            show_temp_message(this, QStringLiteral("Invalid value"),
                              QStringLiteral("Delay must be between 5 and 50 seconds."), 3000);
            write_back(item, put_back_text());
            return;
        }
        record[account_key::delay] = *number;
        write_back(item, QString::number(*number));
        break;
    }
    default:
        break;
    }
    save_config();
}

// ---------------------------------------------------------------------------------------------
// Account dialogs, context menu and removal
// ---------------------------------------------------------------------------------------------

namespace {

const QString INPUT_SHEET = QStringLiteral("padding: 6px; border-radius: 6px; background: #3e4451; color: white;");

QString toggle_sheet(const QString& hover_background) {
    return QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px; }"
                          "QPushButton:hover { background: %1; border-radius: 6px; }")
        .arg(hover_background);
}

void show_encryption_failure(QWidget* parent, const std::exception& error, const QString& outcome) {
    QMessageBox::critical(parent, QStringLiteral("Eroare"),
                          QStringLiteral("Parola nu a putut fi criptată: ") + QString::fromUtf8(error.what()) +
                              QStringLiteral("\n") + outcome);
}

const QString LAUNCH_RUNNING_DELETE_REFUSED =
    QStringLiteral("Procesul de login rulează. Apasă „Cancel process” înainte de a șterge un cont.");

} // namespace

// The eye button is made without a parent and joins the field through its layout, so that the
// focus order is the layout's. It is never a default button: Enter in the field must press OK,
// not reveal the password.
PasswordField::PasswordField(const QString& hover_background, QWidget* parent) : QWidget(parent) {
    line_edit = new QLineEdit;
    line_edit->setEchoMode(QLineEdit::Password);

    icon_show = load_icon(QStringLiteral("eye.svg"), QStyle::SP_ArrowRight);
    icon_hide = load_icon(QStringLiteral("eye-off.svg"), QStyle::SP_DialogCancelButton);
    toggle_btn = new QPushButton;
    toggle_btn->setAutoDefault(false);
    toggle_btn->setDefault(false);
    toggle_btn->setIcon(icon_show);
    toggle_btn->setCheckable(true);
    toggle_btn->setChecked(false);
    toggle_btn->setCursor(Qt::PointingHandCursor);
    toggle_btn->setToolTip(QStringLiteral("Show/hide password"));
    toggle_btn->setStyleSheet(toggle_sheet(hover_background));
    connect(toggle_btn, &QPushButton::toggled, this, [this](bool checked) { toggle_password(checked); });

    // No margins of its own: the field lines up as the two widgets did side by side.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line_edit);
    layout->addWidget(toggle_btn);
    setFocusProxy(line_edit);
}

// Eye while hidden, crossed eye while shown.
void PasswordField::toggle_password(bool checked) {
    line_edit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    toggle_btn->setIcon(checked ? icon_hide : icon_show);
}

AddAccountDialog::AddAccountDialog(QWidget* parent, const QString& default_folder, const QString& theme_color)
    : QDialog(parent), theme_color(theme_color) {
    setWindowTitle(QStringLiteral("Add account"));
    resize(450, 250);
    setStyleSheet(QStringLiteral("background-color: #282c34; color: white;"));

    auto* layout = new QVBoxLayout;
    const QString accent = theme_accent(theme_color);
    const QString label_sheet = QStringLiteral("color: ") + accent + QStringLiteral(";");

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

    password_field = new PasswordField(QStringLiteral("#4b5263"));
    password_input = password_field->line_edit;
    toggle_btn = password_field->toggle_btn;
    icon_show = password_field->icon_show;
    icon_hide = password_field->icon_hide;
    password_input->setPlaceholderText(QStringLiteral("Ex: brumar806"));
    password_input->setStyleSheet(INPUT_SHEET);
    layout->addWidget(password_field);

    auto* dir_title = new QLabel(QStringLiteral("📂 GTA SA directory"));
    dir_title->setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
    dir_title->setStyleSheet(QStringLiteral("color: ") + accent +
                             QStringLiteral("; margin-top: 10px; margin-bottom: 2px;"));
    layout->addWidget(dir_title);

    folder_btn = new QPushButton(QStringLiteral("📂 Selectează folder GTA"));
    folder_btn->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #61afef; color: white; border-radius: 6px; padding: 6px 12px; }"
                       "QPushButton:hover { background-color: #528bcc; }"));
    layout->addWidget(folder_btn);

    folder_label = new QLabel(default_folder.isEmpty() ? QStringLiteral("Neselectat") : default_folder);
    folder_label->setStyleSheet(QStringLiteral("color: #e5c07b; font-size: 12px; margin-top: 4px;"));
    layout->addWidget(folder_label);

    layout->addStretch();

    // The hover text stays black whatever the accent.
    const QString button_style = outline_button_sheet(OutlineButton::dialog, accent, QStringLiteral("black"));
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

    // Typing starts in the nickname, Tab walks the fields as they stand, and Enter presses OK.
    btn_ok->setDefault(true);
    setTabOrder(nickname_input, password_input);
    setTabOrder(password_input, toggle_btn);
    setTabOrder(toggle_btn, folder_btn);
    setTabOrder(folder_btn, btn_ok);
    setTabOrder(btn_ok, btn_cancel);
    nickname_input->setFocus();
}

void AddAccountDialog::toggle_password(bool checked) {
    password_field->toggle_password(checked);
}

void AddAccountDialog::select_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select GTA folder"), QString());
    if (folder.isEmpty())
        return;
    if (!folder_has_client(folder)) {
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
    if (!folder_has_client(folder)) {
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

    password_field = new PasswordField(QStringLiteral("#f0f0f0"));
    line_edit = password_field->line_edit;
    toggle_btn = password_field->toggle_btn;
    icon_show = password_field->icon_show;
    icon_hide = password_field->icon_hide;
    layout->addWidget(password_field);

    auto* hbox = new QHBoxLayout;
    hbox->addStretch();
    auto* btn_ok = new QPushButton(QStringLiteral("OK"));
    auto* btn_cancel = new QPushButton(QStringLiteral("Cancel"));
    hbox->addWidget(btn_ok);
    hbox->addWidget(btn_cancel);
    layout->addLayout(hbox);

    connect(btn_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { reject(); });

    btn_ok->setDefault(true);
    setTabOrder(line_edit, toggle_btn);
    setTabOrder(toggle_btn, btn_ok);
    setTabOrder(btn_ok, btn_cancel);
    line_edit->setFocus();
}

void PasswordDialog::toggle_password(bool checked) {
    password_field->toggle_password(checked);
}

QString PasswordDialog::get_password() const {
    return line_edit->text().trimmed();
}

void DezeVazavuze::show_context_menu(const QPoint& pos) {
    QTableWidgetItem* item = account_table->itemAt(pos);
    if (item == nullptr)
        return;
    const int row = item->row();
    account_table->setCurrentCell(row, 0);

    QMenu menu(this);
    menu.setStyleSheet(
        QStringLiteral("QMenu { background-color: #2c313c; color: white; border: 1px solid #61afef; }"
                       "QMenu::item { padding: 8px 20px; background-color: transparent; }"
                       "QMenu::item:selected { background-color: #61afef; color: black; border-radius: 4px; }"));
    QAction* action_login = menu.addAction(QStringLiteral("🔑 Conectează-te pe acest cont"));
    QAction* action_change_pass = menu.addAction(QStringLiteral("🔒 Schimbă parola acestui cont (in aplicatie)"));
    QAction* action_change_gta = menu.addAction(QStringLiteral("📂 Schimbă folder GTA pentru acest cont"));
    QAction* action_delete = menu.addAction(QStringLiteral("🗑️ Șterge acest cont"));

    QAction* chosen = menu.exec(account_table->viewport()->mapToGlobal(pos));
    // The menu ran a nested event loop; make sure the row still names an account.
    if (chosen == nullptr || row >= account_count(config))
        return;

    if (chosen == action_login) {
        launch_account_sequence({LaunchEntry{account_list(config)[std::size_t(row)], row}});
    } else if (chosen == action_change_gta) {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Selectează folder GTA"), QString());
        if (folder.isEmpty() || row >= account_count(config))
            return;
        if (folder_has_client(folder)) {
            config[config_key::accounts][std::size_t(row)][account_key::folder] = to_json(folder);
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
        config[config_key::accounts].erase(std::size_t(row));
        save_config();
        refresh_account_list();
        _update_launch_button_state();
    }
}

void DezeVazavuze::change_account_password(int row) {
    if (row < 0 || row >= account_count(config))
        return;
    const QString nickname = field_text(account_list(config)[std::size_t(row)], account_key::nickname);
    PasswordDialog dialog(nickname, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString new_password = dialog.get_password();
    if (new_password.isEmpty() || row >= account_count(config))
        return;
    QString token;
    try {
        token = encrypt_password(new_password);
    } catch (const std::exception& error) {
        show_encryption_failure(this, error, QStringLiteral("Parola nu a fost schimbată."));
        return;
    }
    config[config_key::accounts][std::size_t(row)][account_key::password] = to_json(token);
    save_config();
    QMessageBox::information(this, QStringLiteral("Succes"),
                             QStringLiteral("Parola pentru '") + nickname + QStringLiteral("' a fost schimbată."));
}

void DezeVazavuze::add_account() {
    AddAccountDialog dialog(this, field_text(config, config_key::samp_path), theme_color);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString nickname = dialog.nickname_input->text().trimmed();
    const QString password = dialog.password_input->text().trimmed();
    const QString folder = dialog.selected_folder;

    const QString lowered = nickname.toLower();
    for (const Json& record : account_list(config)) {
        if (field_text(record, account_key::nickname).toLower() == lowered) {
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

    if (field_text(config, config_key::samp_path).isEmpty())
        config[config_key::samp_path] = to_json(folder);

    Json record = Json::object();
    record[account_key::nickname] = to_json(nickname);
    record[account_key::password] = to_json(token);
    record[account_key::folder] = to_json(folder);
    record[account_key::delay] = to_json(F9_DELAY_MARKER);
    record[account_key::last_connected] = "-";
    config[config_key::accounts].push_back(std::move(record));
    save_config();
    refresh_account_list();
}

void DezeVazavuze::remove_account() {
    const int row = account_table->currentRow();
    if (row < 0 || row >= account_count(config))
        return;
    if (_launch_sequence_active) {
        show_temp_message(this, QStringLiteral("Info"), LAUNCH_RUNNING_DELETE_REFUSED, 3000);
        return;
    }
    config[config_key::accounts].erase(std::size_t(row));
    save_config();
    refresh_account_list();
    _update_launch_button_state();
}

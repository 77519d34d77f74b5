// The configuration store on disk: defaults, the stored text form of the account list, migration
// from the older list form, encryption of plain passwords at load, hand-edited values, and the
// report of a failed save.

#include "save_counter.h"
#include "test_support.h"

#include "account_store.h"
#include "ui_main.h"
#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/settings_file.h"
#include "utils/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QSize>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The store as any other part of the program (or an older version of it) sees it.
void write_store(const std::function<void(QSettings&)>& fill) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    fill(store);
    store.sync();
    QCOMPARE(store.status(), QSettings::NoError);
}

// The store replaced by exactly what fill writes.
void replace_store(const std::function<void(QSettings&)>& fill) {
    write_store([&](QSettings& s) {
        s.clear();
        fill(s);
    });
}

QVariant stored(const QString& key) {
    QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
    return store.value(key);
}

Json stored_accounts() {
    return Json::parse(stored(QStringLiteral("accounts_json")).toString().toStdString());
}

QVariantMap old_record(const QString& nickname, const QString& password) {
    return QVariantMap{{QStringLiteral("nickname"), nickname},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("folder"), QStringLiteral("C:\\Games\\GTA")},
                       {QStringLiteral("delay"), 25},
                       {QStringLiteral("last_connected"), QStringLiteral("-")}};
}

const char* const WARN_PARSE = "[WARN] Eroare la parsarea JSON pentru conturi. Folosim o listă goală.";
const char* const WARN_NOT_LIST = "[WARN] 'accounts_json' nu conține o listă validă. Se resetează.";
const char* const INFO_MIGRATION = "[INFO] Se migrează conturile din formatul vechi.";

// The console lines a load printed, without the start-up line.
QStringList lines_of(const QString& captured) {
    QStringList lines;
    for (const QString& line : captured.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String(" Config dir:")))
            lines << line;
    return lines;
}

// A window whose clock reads one fixed moment, which names the copies of an unreadable list.
WindowEnvironment at_fixed_time() {
    WindowEnvironment environment;
    environment.clock = [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)); };
    return environment;
}

// The copies of account lists in the configuration folder whose names match pattern, by name.
QStringList backups_named(const QString& pattern) {
    return QDir(CONFIG_DIR).entryList({pattern}, QDir::Files, QDir::Name);
}

// The copies of unreadable account lists, by name.
QStringList backups() {
    return backups_named(QStringLiteral("accounts_unreadable-*"));
}

} // namespace

class TestConfigStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env_;

    // Every start saves the store once (the daily streak). To see what a load does on its own, a
    // test starts a window first, then replaces the store with replace_store and calls load_config.
    // Settings objects of one file share its cache within the process, so the window's settings
    // read what the other object wrote and synced.
    static std::unique_ptr<DezeVazavuze> started_window() { return std::make_unique<DezeVazavuze>(); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-test-bus");
        // A mount namespace of this process's own, private throughout, so that the small file
        // systems the full-disk test mounts are seen by nothing else.
        QVERIFY2(unshare(CLONE_NEWNS) == 0, std::strerror(errno));
        QVERIFY2(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::strerror(errno));
    }
    void init() { env_ = std::make_unique<TestEnvironment>(); }
    void cleanup() { env_.reset(); }

    void first_run_defaults() {
        // The start on an empty store: the streak's first day, and all eight keys written in one save.
        SaveCounter saves(env_->settings_file());
        WindowEnvironment environment;
        environment.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); };
        DezeVazavuze window(environment);
        QCOMPARE(saves.count(), 1);
        QStringList stored_keys = QSettings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")).allKeys();
        stored_keys.sort();
        QCOMPARE(stored_keys, (QStringList{"accounts_json", "auto_sleep", "delay", "last_streak_date",
                                           "minimize_after_login", "samp_path", "streak_count", "theme_color"}));
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), QStringLiteral("[]"));
        QCOMPARE(stored(QStringLiteral("samp_path")).toString(), QString());
        QCOMPARE(stored(QStringLiteral("delay")).toInt(), 20);
        QCOMPARE(stored(QStringLiteral("auto_sleep")).toBool(), true);
        QCOMPARE(stored(QStringLiteral("minimize_after_login")).toBool(), true);
        QCOMPARE(stored(QStringLiteral("theme_color")).toString(), QStringLiteral("#4a90e2"));
        QCOMPARE(stored(QStringLiteral("last_streak_date")).toString(), QStringLiteral("2024-05-06"));
        QCOMPARE(stored(QStringLiteral("streak_count")).toInt(), 1);
        QVERIFY(window.config["last_streak_date"] == Json("2024-05-06"));
        QVERIFY(window.config["streak_count"] == Json(1));
        QVERIFY(!QFile::exists(env_->key_file()));

        // The load itself on an empty store: the defaults in this order; it prints and writes
        // nothing, and makes no key.
        replace_store([](QSettings&) {});
        const QByteArray before = file_bytes(env_->settings_file());
        saves.reset();
        Json config;
        {
            StdoutCapture capture;
            config = window.load_config();
            QCOMPARE(lines_of(capture.text()), QStringList());
        }
        QStringList keys;
        for (const auto& item : config.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, (QStringList{"samp_path", "accounts", "delay", "auto_sleep", "minimize_after_login",
                                    "theme_color", "last_streak_date", "streak_count"}));
        QVERIFY(config["samp_path"] == Json(""));
        QVERIFY(config["accounts"] == Json::array());
        QVERIFY(config["delay"] == Json(20));
        QVERIFY(config["auto_sleep"] == Json(true));
        QVERIFY(config["minimize_after_login"] == Json(true));
        QVERIFY(config["theme_color"] == Json("#4a90e2"));
        QVERIFY(config["last_streak_date"].is_null());
        QVERIFY(config["streak_count"] == Json(0));
        QVERIFY(window.config == config);
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env_->settings_file()), before);
        QVERIFY(QSettings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")).allKeys().isEmpty());
        QVERIFY(!QFile::exists(env_->key_file()));
    }

    void saved_values_read_back_with_their_type() {
        DezeVazavuze window;
        window.config["samp_path"] = "C:\\Jocuri\\GTA San Andreas";
        window.config["auto_sleep"] = false;
        window.config["theme_color"] = "#112233";
        window.config["last_streak_date"] = nullptr;
        window.config["streak_count"] = 7;
        window.save_config();

        const QString text = QString::fromUtf8(file_bytes(env_->settings_file()));
        QVERIFY(text.contains(QLatin1String("last_streak_date=@Invalid()")));
        QVERIFY(text.contains(QLatin1String("accounts_json=[]")));
        window.load_config();
        QVERIFY(window.config["samp_path"] == Json("C:\\Jocuri\\GTA San Andreas"));
        QVERIFY(window.config["auto_sleep"] == Json(false));
        QVERIFY(window.config["minimize_after_login"] == Json(true));
        QVERIFY(window.config["theme_color"] == Json("#112233"));
        QVERIFY(window.config["last_streak_date"].is_null());
        QVERIFY(window.config["streak_count"] == Json(7));
        QVERIFY(window.config["delay"] == Json(20));

        window.config["last_streak_date"] = "2024-03-01";
        window.save_config();
        window.load_config();
        QVERIFY(window.config["last_streak_date"] == Json("2024-03-01"));
    }

    void unusable_account_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("kept"); // whether there is anything to keep in a copy
        QTest::newRow("empty text") << QString() << WARN_PARSE << false;
        QTest::newRow("blank text") << QStringLiteral(" \n ") << WARN_PARSE << false;
        QTest::newRow("truncated list")
            << QStringLiteral(
                   "[\n    {\n        \"nickname\": \"Ștefan\",\n        \"password\": \"gAAAAAB\",\n        \"fol")
            << WARN_PARSE << true;
        QTest::newRow("broken JSON") << QStringLiteral("[{\"nickname\": \"a\",]") << WARN_PARSE << true;
        QTest::newRow("mapping") << QStringLiteral("{}") << WARN_NOT_LIST << true;
        QTest::newRow("null") << QStringLiteral("null") << WARN_NOT_LIST << true;
        QTest::newRow("number") << QStringLiteral("5") << WARN_NOT_LIST << true;
        QTest::newRow("repeated key") << QStringLiteral("[{\"nickname\": \"a\", \"nickname\": \"b\"}]") << WARN_PARSE
                                      << true;
        QTest::newRow("number out of range") << QStringLiteral("[{\"delay\": 1e400}]") << WARN_PARSE << true;
        QTest::newRow("whole number beyond 64 bits")
            << QStringLiteral("[{\"delay\": 123456789012345678901234}]") << WARN_PARSE << true;
        QTest::newRow("nesting too deep")
            << QString(600, QLatin1Char('[')) + QString(600, QLatin1Char(']')) << WARN_PARSE << true;
    }
    void unusable_account_text() {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        QFETCH(bool, kept);
        write_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts_json"), text); });
        ModalWatcher watcher;
        std::unique_ptr<DezeVazavuze> window;
        {
            StdoutCapture capture;
            window = std::make_unique<DezeVazavuze>(at_fixed_time());
            QVERIFY(lines_of(capture.text()).contains(warning));
        }
        QVERIFY(window->config["accounts"] == Json::array());

        // A text that holds anything is copied, byte for byte, to a file of its own, and the user
        // is told once where it is. From then on saves write the list as it is: the start's own
        // save (the streak's first day) already wrote the empty one.
        const QString backup = CONFIG_DIR + QStringLiteral("/accounts_unreadable-20250314-092653.json");
        QCOMPARE(backups(), kept ? QStringList{QFileInfo(backup).fileName()} : QStringList());
        if (kept) {
            QCOMPARE(file_bytes(backup), text.toUtf8());
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFile::permissions(backup) & others, QFile::Permissions());
            QCOMPARE(window->_accounts_backup_file, backup);
            QCOMPARE(watcher.seen().size(), 1);
            QCOMPARE(watcher.seen()[0].class_name, QStringLiteral("QMessageBox"));
            QCOMPARE(watcher.seen()[0].title, QStringLiteral("Atenție"));
            QCOMPARE(watcher.seen()[0].text,
                     QStringLiteral("Lista de conturi salvată nu a putut fi citită, așa că tabelul pornește gol.\n"
                                    "Textul ei a fost păstrat neschimbat în fișierul:\n") +
                         backup);
        } else {
            QCOMPARE(watcher.seen().size(), 0);
        }
        QCOMPARE(stored(QStringLiteral("streak_count")).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), QStringLiteral("[]"));

        window->config["accounts"].push_back(Json{{"nickname", "nou"}});
        window->save_config();
        QVERIFY(stored_accounts() == Json::parse(R"([{"nickname": "nou"}])"));
        if (kept)
            QCOMPARE(file_bytes(backup), text.toUtf8());
        QCOMPARE(watcher.seen().size(), kept ? 1 : 0);
        if (!kept)
            return;

        // The same broken text at a second start, in the same second: a second copy beside the
        // first, which stays as it was.
        window.reset();
        write_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts_json"), text); });
        watcher.clear();
        window = std::make_unique<DezeVazavuze>(at_fixed_time());
        const QString second = CONFIG_DIR + QStringLiteral("/accounts_unreadable-20250314-092653-2.json");
        QCOMPARE(backups(), (QStringList{QFileInfo(second).fileName(), QFileInfo(backup).fileName()}));
        QCOMPARE(file_bytes(backup), text.toUtf8());
        QCOMPARE(file_bytes(second), text.toUtf8());
        QCOMPARE(watcher.seen().size(), 1);
        QVERIFY(watcher.seen()[0].text.endsWith(QStringLiteral("\n") + second));
    }

    void account_list_that_is_not_text() {
        // A hand-edited store file with the JSON unquoted: Qt reads it back as a list of texts.
        const QByteArray list_text = R"([{"nickname": "a"}, {"nickname": "b"}])";
        write_file(env_->settings_file(), "[General]\naccounts_json=" + list_text + "\n");
        const QVariant before = stored(QStringLiteral("accounts_json"));
        QCOMPARE(before.typeId(), int(QMetaType::QStringList));
        ModalWatcher watcher;
        std::unique_ptr<DezeVazavuze> window;
        {
            StdoutCapture capture;
            window = std::make_unique<DezeVazavuze>(at_fixed_time());
            QVERIFY(lines_of(capture.text()).contains(QString::fromUtf8(WARN_NOT_LIST)));
        }
        QVERIFY(window->config["accounts"] == Json::array());
        // Its text form, the texts as Qt's reader handed them back joined as they stood, is kept in
        // the copy; the start's own save writes the empty list.
        QCOMPARE(backups(), QStringList{QStringLiteral("accounts_unreadable-20250314-092653.json")});
        QCOMPARE(file_bytes(window->_accounts_backup_file), QByteArray("[{nickname: a}, {nickname: b}]"));
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), QStringLiteral("[]"));
    }

    // When no copy can be written (here a file stands where the configuration folder was, which
    // stops root too), the user is told so, and the stored text stays as it is while the list is
    // empty.
    void unreadable_list_stays_when_no_copy_can_be_written() {
        const QString text = QStringLiteral("[{\"nickname\": \"a\"");
        write_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts_json"), text); });
        QVERIFY(QDir(CONFIG_DIR).removeRecursively());
        write_file(CONFIG_DIR, "in the way");
        ModalWatcher watcher;
        DezeVazavuze window(at_fixed_time());
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Atenție"));
        QVERIFY(watcher.seen()[0].text.contains(QStringLiteral("Nu am putut face o copie a ei (")));
        QVERIFY(watcher.seen()[0].text.endsWith(
            QStringLiteral("Textul rămâne neatins în setări până când lista de conturi se schimbă: adaugi, modifici "
                           "sau ștergi un cont ori te conectezi cu unul.")));
        QVERIFY(window._accounts_backup_file.isEmpty());
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), text);
        window.config["streak_count"] = 3;
        window.save_config();
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), text);
        QCOMPARE(stored(QStringLiteral("streak_count")).toInt(), 3);
        QCOMPARE(watcher.seen().size(), 1);
    }

    // The store's file is written by the program itself; its text is Qt's own, byte for byte, for
    // every kind of value the store can hold (a hand-edited file can hold any of them).
    void file_text_is_qt_own_data() {
        QTest::addColumn<QVariantMap>("values");
        const Json record = account_record(QStringLiteral("Ștefan \"x\""), QStringLiteral("C:\\Jocuri\\GTA"), 20);
        const QString accounts = QString::fromStdString(accounts_json_text(Json::array({record})));
        QTest::newRow("the program's keys")
            << QVariantMap{{"samp_path", QStringLiteral("C:\\Jocuri\\GTA San Andreas ș")},
                           {"accounts_json", accounts},
                           {"delay", 20},
                           {"auto_sleep", true},
                           {"minimize_after_login", false},
                           {"theme_color", QStringLiteral("#4a90e2")},
                           {"last_streak_date", QVariant()},
                           {"streak_count", 7}};
        QTest::newRow("empty store") << QVariantMap{};
        QTest::newRow("texts that need quotes or escapes")
            << QVariantMap{{"comma", QStringLiteral("a, b")},
                           {"semicolon", QStringLiteral("a;b")},
                           {"equals", QStringLiteral("a=b")},
                           {"spaces", QStringLiteral(" a ")},
                           {"empty", QString()},
                           {"at", QStringLiteral("@Invalid()")},
                           {"controls", QStringLiteral("\a\b\f\n\r\t\v\x01"
                                                       "1\x1f"
                                                       "a\x7f")},
                           {"nul", QString(QChar(0)) + QStringLiteral("1")},
                           {"emoji", QStringLiteral("a😀ș")},
                           {"quote", QStringLiteral("\"q\" \\ /")}};
        // The UTF-8 encoder keeps a lone high surrogate from one character to the next, across escapes too.
        QTest::newRow("surrogates around escapes")
            << QVariantMap{{"lone_high", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")},
                           {"lone_low", QString(QChar(0xdc00)) + QStringLiteral("x")},
                           {"high_at_end", QStringLiteral("a ") + QChar(0xd800)},
                           {"pair_split_by_escape", QString(QChar(0xd83d)) + QStringLiteral("\n") + QChar(0xde00)},
                           {"high_before_escape_and_ascii", QString(QChar(0xd800)) + QStringLiteral("\"x")},
                           {"digits_after_escapes", QStringLiteral("\x01"
                                                                   "ab\x7f"
                                                                   "9\t1")}};
        // Long texts, where plain ASCII goes out eight characters at a time: each kind of other
        // character at each place of such a block, and plain text right after a lone high surrogate
        // and after an escape that a digit would extend.
        QVariantMap long_texts;
        const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        const QStringList others{QStringLiteral("\""),   QStringLiteral("\\"),   QStringLiteral("\n"),
                                 QStringLiteral("\x7f"), QStringLiteral("ș"),    QStringLiteral("😀"),
                                 QStringLiteral("~"),    QString(QChar(0xdc00)), QString(QChar(0)),
                                 QString(QChar(0xfeff))};
        for (int at = 0; at < 9; ++at)
            for (int kind = 0; kind < others.size(); ++kind)
                long_texts[QStringLiteral("t%1_%2").arg(at).arg(kind)] = plain.left(at) + others[kind] + plain;
        long_texts[QStringLiteral("after_high")] = QString(QChar(0xd800)) + plain;
        long_texts[QStringLiteral("escape_after_high")] = QString(QChar(0xd800)) + QStringLiteral("\"") + plain;
        long_texts[QStringLiteral("after_escape")] = QStringLiteral("\x01") + plain.mid(26) + plain;
        long_texts[QStringLiteral("bytes")] = QByteArray("abcdefghij\x7f\x80klmnopqrstuv\"wxyz\\0123456789");
        QTest::newRow("long texts") << long_texts;
        QTest::newRow("numbers and booleans")
            << QVariantMap{{"int", -5}, {"big", qlonglong(1) << 40}, {"unsigned", 7u}, {"real", 2.5}, {"false", false}};
        QTest::newRow("lists") << QVariantMap{{"texts", QStringList{"a", "b c", "@x", "d,e"}},
                                              {"empty", QStringList()},
                                              {"one", QVariantList{QStringLiteral("x")}},
                                              {"mixed", QVariantList{1, QStringLiteral("y")}}};
        QTest::newRow("other kinds") << QVariantMap{
            {"bytes", QByteArray("a\x01\xff"
                                 "1",
                                 4)},
            {"rect", QRect(1, 2, 3, 4)},
            {"size", QSize(5, 6)},
            {"point", QPoint(-7, 8)},
            {"date_time", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)},
            {"map", QVariantMap{{"k", 1}}}};
        QTest::newRow("sections and odd keys")
            << QVariantMap{{"Other/key", 1}, {"general/x", 2}, {"a/b/c", 3}, {"key with space", 4},
                           {"ș", 5},         {"Zed", 6},       {"zed", 7},   {"%41", 8}};
    }
    void file_text_is_qt_own() {
        QFETCH(QVariantMap, values);
        const QString path = env_->root() + QStringLiteral("/qt.conf");
        {
            QSettings qt(path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                qt.setValue(it.key(), it.value());
            qt.sync();
            QCOMPARE(qt.status(), QSettings::NoError);
        }
        QList<std::pair<QString, QVariant>> entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append({it.key(), it.value()});
        const QByteArray qt_text = file_bytes(path);
        QCOMPARE(settings_file_text(entries), qt_text);
        // Into the memory of an older text: shorter or longer than this one, its own or shared
        // with a text that must stay as it is.
        for (const qsizetype old_size : {qsizetype(1), qt_text.size() * 2 + 100}) {
            const QByteArray older(old_size, '#');
            QCOMPARE(settings_file_text(entries, QByteArray(old_size, '#')), qt_text);
            QCOMPARE(settings_file_text(entries, older), qt_text);
            QCOMPARE(older, QByteArray(old_size, '#'));
        }
    }

    // A save keeps the values of the text it wrote as Qt reads them back, to use while the file
    // still holds that text: each is what Qt's own settings store reads from the program's text.
    void read_back_values_are_qt_s_own_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("known");
        QTest::newRow("no value") << QVariant() << true;
        QTest::newRow("empty text") << QVariant(QString()) << true;
        QTest::newRow("empty, not null") << QVariant(QStringLiteral("")) << true;
        QTest::newRow("text") << QVariant(QStringLiteral("C:\\Jocuri\\GTA ș 😀")) << true;
        QTest::newRow("escapes and quotes") << QVariant(QStringLiteral(" a, \"b\"\n\x01"
                                                                       "1; c= "))
                                            << true;
        QTest::newRow("at") << QVariant(QStringLiteral("@Invalid()")) << true;
        QTest::newRow("at and parenthesis") << QVariant(QStringLiteral("@String(x)")) << true;
        QTest::newRow("whole number") << QVariant(-20) << true;
        QTest::newRow("long long") << QVariant(qlonglong(1) << 40) << true;
        QTest::newRow("unsigned") << QVariant(7u) << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << true;
        QTest::newRow("fraction") << QVariant(2.5) << true;
        QTest::newRow("lone surrogate") << QVariant(QStringLiteral("a") + QChar(0xd800)) << false;
        QTest::newRow("byte order mark") << QVariant(QString(QChar(0xfeff)) + QStringLiteral("x")) << false;
        QTest::newRow("nul") << QVariant(QString(QChar(0)) + QStringLiteral("1")) << false;
        // Long texts are looked at in blocks of 32 and 8 characters: each of these characters at
        // each place of a text of one block of each size and a tail.
        const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG");
        for (const char16_t odd : {u'\0', char16_t(0xd800), char16_t(0xdc00), char16_t(0xfeff)})
            for (int at = 0; at < plain.size(); ++at)
                QTest::addRow("U+%04X at %d", unsigned(odd), at)
                    << QVariant(QString(plain).replace(at, 1, QChar(odd))) << false;
        QTest::newRow("long plain text") << QVariant(plain + QStringLiteral("ș😀") + plain) << true;
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << false;
        QTest::newRow("bytes") << QVariant(QByteArray("ab")) << false;
    }
    void read_back_values_are_qt_s_own() {
        QFETCH(QVariant, value);
        QFETCH(bool, known);
        const QString path = env_->root() + QStringLiteral("/read_back.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings_file_text({{QStringLiteral("key"), value}}));
        file.close();
        const QVariant qt = QSettings(path, QSettings::IniFormat).value(QStringLiteral("key"));
        const std::optional<QVariant> read_back = settings_value_read_back(value);
        QCOMPARE(read_back.has_value(), known);
        if (read_back) {
            QCOMPARE(read_back->metaType(), qt.metaType());
            QCOMPARE(read_back->isNull(), qt.isNull());
            QCOMPARE(*read_back, qt);
            // A null text and an empty one are equal, and a variant of either is not null.
            QCOMPARE(read_back->toString().isNull(), qt.toString().isNull());
        }
    }

    // The store's file is the one Qt's settings object of the store names, also where the folder
    // of the user's settings was moved; telling it makes no settings object.
    void the_store_file_is_where_qt_keeps_it() {
        const auto restore = qScopeGuard(
            [&] { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, env_->config_home()); });
        for (const QString& folder : {env_->config_home(), env_->root() + QStringLiteral("/moved")}) {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
            const SettingsStore store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
            QCOMPARE(store.fileName(),
                     QSettings(QStringLiteral("SampVantorel"), QStringLiteral("UserData")).fileName());
            QVERIFY(store.fileName().startsWith(folder + QLatin1Char('/')));
            QVERIFY(!store.qt_made());
        }
    }

    // A store of the form the program writes is read without Qt's settings object, which reads a
    // large file slowly; any other store through it, with what it reads from the files it falls
    // back on where the store's file lacks a key. Either way the window holds what Qt reads.
    void a_start_reads_the_store_as_qt_reads_it_data() {
        QTest::addColumn<QByteArray>("comment");  // a line put after the section's name
        QTest::addColumn<QByteArray>("org_file"); // the organisation's file, where Qt falls back
        QTest::addColumn<bool>("theme_in_store"); // whether the store's file holds the colour
        QTest::addColumn<QString>("theme");       // the colour the window holds
        QTest::addColumn<bool>("qt_made");
        const QByteArray org = "[General]\ntheme_color=#123456\n";
        QTest::newRow("the program's own form") << QByteArray() << QByteArray() << true << "#abcdef" << false;
        QTest::newRow("a comment") << QByteArray(";written by hand\n") << QByteArray() << true << "#abcdef" << true;
        QTest::newRow("a key the file lacks") << QByteArray() << org << false << "#123456" << true;
        QTest::newRow("a key both hold") << QByteArray() << org << true << "#abcdef" << false;
    }
    void a_start_reads_the_store_as_qt_reads_it() {
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, org_file);
        QFETCH(bool, theme_in_store);
        QFETCH(QString, theme);
        QFETCH(bool, qt_made);
        const Json accounts = Json::array(
            {account_record(QStringLiteral("Ion_Popescu")), account_record(QStringLiteral("Maria, \"a\"; b=c"))});
        write_store([&](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump(4, ' ', true)));
            s.setValue(QStringLiteral("samp_path"), QStringLiteral(" C:\\Jocuri\\GTA ș "));
            s.setValue(QStringLiteral("delay"), 25);
            s.setValue(QStringLiteral("auto_sleep"), false);
            s.setValue(QStringLiteral("minimize_after_login"), true);
            s.setValue(QStringLiteral("last_streak_date"), QVariant());
            s.setValue(QStringLiteral("streak_count"), 3);
            if (theme_in_store)
                s.setValue(QStringLiteral("theme_color"), QStringLiteral("#abcdef"));
        });
        QByteArray text = file_bytes(env_->settings_file());
        QVERIFY(text.startsWith("[General]\n"));
        write_file(env_->settings_file(), text.insert(int(qstrlen("[General]\n")), comment));
        if (!org_file.isEmpty())
            write_file(QFileInfo(env_->settings_file()).path() + QStringLiteral(".conf"), org_file);

        const DezeVazavuze window(at_fixed_time());
        QCOMPARE(window.settings.qt_made(), qt_made);
        QVERIFY(window.config["accounts"] == accounts);
        QVERIFY(window.config["samp_path"] == Json(" C:\\Jocuri\\GTA ș "));
        QVERIFY(window.config["delay"] == Json(25));
        QVERIFY(window.config["auto_sleep"] == Json(false));
        QVERIFY(window.config["minimize_after_login"] == Json(true));
        QCOMPARE(QString::fromStdString(window.config["theme_color"].get<std::string>()), theme);
        QCOMPARE(window.account_table->rowCount(), 2);
    }

    // A save whose text does not fit on the disk leaves the stored file as it was, shows the
    // save-failure box, and the next save that fits writes what the window holds. The folder of
    // the store is a 64 KiB tmpfs in a mount namespace of this test process; a file fills it to
    // the free space of the row.
    void a_save_that_does_not_fit_leaves_the_store_as_it_was_data() {
        QTest::addColumn<int>("free_kib");
        for (const int free_kib : {0, 4, 8, 12, 16, 20})
            QTest::addRow("%d KiB free", free_kib) << free_kib;
    }
    void a_save_that_does_not_fit_leaves_the_store_as_it_was() {
        QFETCH(int, free_kib);
        const QString folder = QFileInfo(env_->settings_file()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(mount("vantorel-test", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k,mode=0700") == 0,
                 std::strerror(errno));
        const auto unmount = qScopeGuard([&] { umount2(folder.toLocal8Bit().constData(), MNT_DETACH); });

        ModalWatcher watcher;
        DezeVazavuze window(at_fixed_time());
        Json accounts = Json::array();
        for (int i = 0; i < 70; ++i)
            accounts.push_back(account_record(QStringLiteral("Jucător %1").arg(i), QStringLiteral("C:\\Jocuri\\GTA"),
                                              20, QStringLiteral("gAAAAABtoken") + QString(150, QLatin1Char('x'))));
        window.config["accounts"] = accounts;
        window.save_config();
        QCOMPARE(watcher.seen().size(), 0);
        const QByteArray before = file_bytes(env_->settings_file());
        QVERIFY2(before.size() > 20000 && before.size() < 27000, QByteArray::number(before.size()).constData());

        // Fill the disk to the row's free space.
        const QString filler = folder + QStringLiteral("/filler");
        {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(1024, 'f');
            while (file.write(block) == block.size() && file.flush())
                ;
            file.close();
            QVERIFY(file.resize(std::max<qint64>(0, file.size() - qint64(free_kib) * 1024)));
        }

        window.config["accounts"].push_back(account_record(QStringLiteral("nou")));
        window.config["streak_count"] = 99;
        window.save_config();
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Eroare"));
        QVERIFY2(watcher.seen()[0].text.startsWith(QStringLiteral("Nu am putut salva setările: ") +
                                                   QDir::toNativeSeparators(env_->settings_file()) +
                                                   QStringLiteral(": ")),
                 qPrintable(watcher.seen()[0].text));
        QCOMPARE(file_bytes(env_->settings_file()), before);
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("UserData.conf"), QStringLiteral("filler")}));

        // Space again: the next save writes the accounts the window holds.
        QVERIFY(QFile::remove(filler));
        window.save_config();
        QVERIFY2(watcher.seen().size() == 1, qPrintable(watcher.seen().last().text));
        QVERIFY(stored_accounts() == window.config["accounts"]);
        QCOMPARE(stored(QStringLiteral("streak_count")).toInt(), 99);
    }

    // A save whose text is what the file already holds writes nothing; every save that changes
    // something writes at once.
    void a_save_that_changes_nothing_writes_nothing() {
        DezeVazavuze window(at_fixed_time());
        window.config["accounts"] = Json::array({account_record(QStringLiteral("Ana"))});
        window.save_config();
        const QByteArray before = file_bytes(env_->settings_file());
        const QDateTime modified = QFileInfo(env_->settings_file()).lastModified();
        SaveCounter saves(env_->settings_file());
        window.save_config();
        window.update_streak();
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env_->settings_file()), before);
        QCOMPARE(QFileInfo(env_->settings_file()).lastModified(), modified);

        window.config["theme_color"] = "#010203";
        window.save_config();
        QCOMPARE(saves.count(), 1);
        QCOMPARE(stored(QStringLiteral("theme_color")).toString(), QStringLiteral("#010203"));
        window.save_config();
        QCOMPARE(saves.count(), 1);

        // A value whose reading from the file is not known (here one holding a byte order mark):
        // the text is compared with the file's.
        const QString with_mark = QStringLiteral("#01") + QChar(0xfeff) + QStringLiteral("0203");
        window.config["theme_color"] = with_mark.toStdString();
        window.save_config();
        QCOMPARE(saves.count(), 2);
        QCOMPARE(stored(QStringLiteral("theme_color")).toString(), with_mark);
        window.save_config();
        QCOMPARE(saves.count(), 2);
    }

    // A file that holds the store's values in a form of its own (a comment, another order): a save
    // that sets every value to the one it holds leaves it as it is; one that changes a value, adds
    // a key or drops one writes the program's own text at once.
    void a_save_that_changes_no_value_leaves_the_file_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text, set before the save (none: nothing set)
        QTest::addColumn<bool>("old_list"); // the file also holds the old form's list, which goes
        QTest::addColumn<bool>("writes");
        QTest::addColumn<QVariant>("stored"); // what the store then holds under key
        const QVariant none;
        const auto row = [](const char* name, const char* key, const char* value, bool old_list, bool writes,
                            const QVariant& stored) {
            QTest::newRow(name) << QString::fromUtf8(key) << QString::fromUtf8(value) << old_list << writes << stored;
        };
        row("nothing set", "", "", false, false, none);
        row("the same number, as text", "delay", "\"20\"", false, false, none);
        row("the same flag", "auto_sleep", "true", false, false, none);
        row("the same text", "theme_color", "\"#010203\"", false, false, none);
        row("no value again", "none", "null", false, false, none);
        row("another text", "theme_color", "\"#010204\"", false, true, QVariant("#010204"));
        row("another number", "delay", "21", false, true, QVariant("21"));
        row("another number, as text", "delay", "\"021\"", false, true, QVariant("021"));
        row("another flag", "auto_sleep", "false", false, true, QVariant("false"));
        row("no value", "last_streak_date", "null", false, true, none);
        row("empty text for no value", "none", "\"\"", false, true, QVariant(""));
        row("a new key", "extra", "1", false, true, QVariant("1"));
        row("the old list dropped", "", "", true, true, none);
    }
    void a_save_that_changes_no_value_leaves_the_file() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, old_list);
        QFETCH(bool, writes);
        QFETCH(QVariant, stored);
        {
            DezeVazavuze first(at_fixed_time());
            first.config["accounts"] = Json::array({account_record(QStringLiteral("Ana"))});
            first.config["theme_color"] = "#010203";
            first.config["none"] = nullptr;
            first.save_config();
        }
        const QString path = env_->settings_file();
        QList<QByteArray> lines = file_bytes(path).split('\n');
        QCOMPARE(lines.takeFirst(), QByteArray("[General]"));
        QCOMPARE(lines.takeLast(), QByteArray());
        std::reverse(lines.begin(), lines.end());
        if (old_list)
            lines.append("accounts=@Invalid()");
        const QByteArray hand = "[General]\n; kept by hand\n" + lines.join('\n') + '\n';
        write_file(path, hand);

        // The start's own save (the streak) is one of the saves counted.
        SaveCounter saves(path);
        DezeVazavuze window(at_fixed_time());
        if (!key.isEmpty())
            window.config[key.toStdString()] = Json::parse(value.toStdString());
        window.save_config();
        QCOMPARE(saves.count(), writes ? 1 : 0);
        if (!writes) {
            QCOMPARE(file_bytes(path), hand);
            return;
        }
        const QSettings file(path, QSettings::IniFormat);
        QVERIFY(!file.contains(QStringLiteral("accounts")));
        if (!key.isEmpty()) {
            QVERIFY(file.contains(key));
            QCOMPARE(file.value(key), stored);
        }
        // The file now holds the program's own text, which the next save finds as it is.
        window.save_config();
        QCOMPARE(saves.count(), 1);
    }

    // Two windows on one store: before a save replaces the stored list, a list that another
    // window (or a hand edit) wrote since this window last read or wrote it is kept whole in a
    // file of its own, and the user is told once.
    void a_list_written_elsewhere_is_kept_before_it_is_replaced() {
        write_store([](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"),
                       QString::fromStdString(accounts_json_text(Json::array({account_record("comun")}))));
        });
        ModalWatcher watcher;
        DezeVazavuze first(at_fixed_time());
        DezeVazavuze second(at_fixed_time());
        QCOMPARE(watcher.seen().size(), 0);

        first.config["accounts"].push_back(account_record(QStringLiteral("din prima")));
        first.save_config();
        QCOMPARE(watcher.seen().size(), 0);
        const QString first_text = stored(QStringLiteral("accounts_json")).toString();

        const auto told = [](const QString& file) {
            return QStringLiteral("Lista de conturi din setări a fost schimbată de altă fereastră a programului sau de "
                                  "mână după ce această fereastră a citit-o. Lista din tabel o înlocuiește acum.\n"
                                  "Textul ei a fost păstrat neschimbat în fișierul:\n") +
                   CONFIG_DIR + QLatin1Char('/') + file;
        };
        second.config["accounts"].push_back(account_record(QStringLiteral("din a doua")));
        second.save_config();
        QCOMPARE(backups_named(QStringLiteral("accounts_replaced-*")),
                 QStringList{QStringLiteral("accounts_replaced-20250314-092653.json")});
        QCOMPARE(QString::fromUtf8(file_bytes(CONFIG_DIR + QStringLiteral("/accounts_replaced-20250314-092653.json"))),
                 first_text);
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Atenție"));
        QCOMPARE(watcher.seen()[0].text, told(QStringLiteral("accounts_replaced-20250314-092653.json")));
        QVERIFY(stored_accounts() == second.config["accounts"]);

        // The window's own later saves find their own text: no copy, nothing said.
        second.config["streak_count"] = 5;
        second.save_config();
        QCOMPARE(watcher.seen().size(), 1);

        // A hand edit, then the first window saves: the edited text is kept beside the first copy.
        const QString edited = QStringLiteral("[{\"nickname\": \"de mână\"}]");
        write_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts_json"), edited); });
        first.save_config();
        QCOMPARE(backups_named(QStringLiteral("accounts_replaced-*")),
                 (QStringList{QStringLiteral("accounts_replaced-20250314-092653-2.json"),
                              QStringLiteral("accounts_replaced-20250314-092653.json")}));
        QCOMPARE(file_bytes(CONFIG_DIR + QStringLiteral("/accounts_replaced-20250314-092653-2.json")), edited.toUtf8());
        QCOMPARE(watcher.seen().size(), 2);
        QCOMPARE(watcher.seen()[1].text, told(QStringLiteral("accounts_replaced-20250314-092653-2.json")));
        QVERIFY(stored_accounts() == first.config["accounts"]);

        // A hand edit that keeps the file's length: one letter of the list changed.
        QByteArray same_length = file_bytes(env_->settings_file());
        const qsizetype letter = same_length.indexOf("din prima");
        QVERIFY(letter > 0);
        same_length[letter] = 'D';
        write_file(env_->settings_file(), same_length);
        first.save_config();
        QCOMPARE(watcher.seen().size(), 3);
        QCOMPARE(watcher.seen()[2].text, told(QStringLiteral("accounts_replaced-20250314-092653-3.json")));
        QVERIFY(stored_accounts() == first.config["accounts"]);

        // A store file removed while the window runs is written whole at the next save.
        QVERIFY(QFile::remove(env_->settings_file()));
        first.save_config();
        QVERIFY(stored_accounts() == first.config["accounts"]);
        QCOMPARE(stored(QStringLiteral("theme_color")).toString(), QStringLiteral("#4a90e2"));
        QCOMPARE(watcher.seen().size(), 3);
    }

    // The warning about a stored list that cannot be read says what the table shows and where the
    // text is; without a copy the text (and an older list beside it) stays in the store until the
    // account list changes.
    void unreadable_list_warning_says_what_happened_data() {
        QTest::addColumn<bool>("older_list");
        QTest::addColumn<bool>("copy_possible");
        QTest::newRow("copy, table empty") << false << true;
        QTest::newRow("copy, older list shown") << true << true;
        QTest::newRow("no copy, table empty") << false << false;
        QTest::newRow("no copy, older list shown") << true << false;
    }
    void unreadable_list_warning_says_what_happened() {
        QFETCH(bool, older_list);
        QFETCH(bool, copy_possible);
        const QString text = QStringLiteral("[{\"nickname\": \"a\"");
        write_store([&](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), text);
            if (older_list)
                s.setValue(QStringLiteral("accounts"),
                           QVariantList{old_record(QStringLiteral("Vechi"), QStringLiteral("gAAAAAvechi"))});
        });
        if (!copy_possible) {
            QVERIFY(QDir(CONFIG_DIR).removeRecursively());
            write_file(CONFIG_DIR, "in the way");
        }
        ModalWatcher watcher;
        DezeVazavuze window(at_fixed_time());
        const QString copy = CONFIG_DIR + QStringLiteral("/accounts_unreadable-20250314-092653.json");
        QString expected = QStringLiteral("Lista de conturi salvată nu a putut fi citită, așa că ") +
                           (older_list ? QStringLiteral("tabelul arată conturile din lista veche găsită în setări.\n")
                                       : QStringLiteral("tabelul pornește gol.\n"));
        if (copy_possible)
            expected += QStringLiteral("Textul ei a fost păstrat neschimbat în fișierul:\n") + copy;
        else
            expected += QStringLiteral("Nu am putut face o copie a ei (") + copy +
                        QStringLiteral(": Not a directory).\nTextul rămâne neatins în setări până când lista de "
                                       "conturi se schimbă: adaugi, modifici sau ștergi un cont ori te conectezi "
                                       "cu unul.");
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].text, expected);
        QCOMPARE(window.account_table->rowCount(), older_list ? 1 : 0);

        // After the start's own save: with a copy the list shown is stored; without one both lists
        // are as they were, also after further saves that leave the account list alone.
        window.config["streak_count"] = 12;
        window.save_config();
        QCOMPARE(stored(QStringLiteral("streak_count")).toInt(), 12);
        if (copy_possible) {
            QVERIFY(stored_accounts() == window.config["accounts"]);
            QVERIFY(!stored(QStringLiteral("accounts")).isValid());
            return;
        }
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString(), text);
        QCOMPARE(stored(QStringLiteral("accounts")).isValid(), older_list);

        // A change of the list replaces the text.
        window.config["accounts"].push_back(account_record(QStringLiteral("nou")));
        window.save_config();
        QVERIFY(stored_accounts() == window.config["accounts"]);
        QVERIFY(!stored(QStringLiteral("accounts")).isValid());
        QCOMPARE(watcher.seen().size(), 1);
    }

    void records_keep_order_kind_and_unknown_fields() {
        const QString text =
            QStringLiteral(R"([{"last_connected": "-", "extra": {"a": [1, 2.5, null]}, "delay": 20.0, "nickname": "x",)"
                           R"( "flag": false, "password": null}, "not a record", 7, null, [1]])");
        const auto started = started_window();
        DezeVazavuze& window = *started;
        replace_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts_json"), text); });
        const QByteArray before = file_bytes(env_->settings_file());
        SaveCounter saves(env_->settings_file());
        const Json loaded = window.load_config();
        QVERIFY(loaded["accounts"] == Json::parse(text.toStdString()));
        // Nothing to encrypt, so the load wrote nothing.
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env_->settings_file()), before);
        window.save_config();
        const std::string saved = stored(QStringLiteral("accounts_json")).toString().toStdString();
        QVERIFY(saved == accounts_json_text(Json::parse(text.toStdString())));
        QVERIFY(saved.find("\"delay\": 20.0,") != std::string::npos);
        QVERIFY(Json::parse(saved) == Json::parse(text.toStdString()));
        QStringList keys;
        const Json first = Json::parse(saved)[0];
        for (const auto& item : first.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, (QStringList{"last_connected", "extra", "delay", "nickname", "flag", "password"}));
    }

    void text_form_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty list") << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("new record")
            << QByteArray(
                   R"([{"nickname":"Ion","password":"gAAAAAB","folder":"D:/GTA","delay":"Press F9 on dialog login","last_connected":"-"}])")
            << QByteArray("[\n    {\n        \"nickname\": \"Ion\",\n        \"password\": \"gAAAAAB\",\n"
                          "        \"folder\": \"D:/GTA\",\n        \"delay\": \"Press F9 on dialog login\",\n"
                          "        \"last_connected\": \"-\"\n    }\n]");
        QTest::newRow("two records")
            << QByteArray(R"([{"delay":20},{"delay":35}])")
            << QByteArray("[\n    {\n        \"delay\": 20\n    },\n    {\n        \"delay\": 35\n    }\n]");
        QTest::newRow("diacritics and backslashes")
            << QByteArray("[{\"nickname\":\"\xc4\x83\xc8\x99\",\"folder\":\"C:\\\\Jocuri\\\\GTA\"}]")
            << QByteArray("[\n    {\n        \"nickname\": \"\\u0103\\u0219\",\n"
                          "        \"folder\": \"C:\\\\Jocuri\\\\GTA\"\n    }\n]");
        QTest::newRow("control characters and DEL")
            << QByteArray("[\"\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\\\"/\"]")
            << QByteArray("[\n    \"\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\\\"/\"\n]");
        QTest::newRow("above U+FFFF as surrogates")
            << QByteArray("[\"\xf0\x9f\x94\xa5\xef\xbf\xbf\"]") << QByteArray("[\n    \"\\ud83d\\udd25\\uffff\"\n]");
        QTest::newRow("kinds of values")
            << QByteArray(R"([{"a":1,"b":-2.5,"c":20.0,"d":true,"e":null,"f":{},"g":[],"h":18446744073709551615}])")
            << QByteArray(
                   "[\n    {\n        \"a\": 1,\n        \"b\": -2.5,\n        \"c\": 20.0,\n        \"d\": true,\n"
                   "        \"e\": null,\n        \"f\": {},\n        \"g\": [],\n"
                   "        \"h\": 18446744073709551615\n    }\n]");
    }
    void text_form() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        const ParsedAccounts parsed = parse_accounts_json(json.toStdString());
        QVERIFY(parsed.state == AccountsTextState::list);
        QCOMPARE(QByteArray::fromStdString(accounts_json_text(parsed.accounts)), expected);

        // The same bytes reach the store through a save.
        DezeVazavuze window;
        window.config["accounts"] = parsed.accounts;
        window.save_config();
        QCOMPARE(stored(QStringLiteral("accounts_json")).toString().toUtf8(), expected);
    }

    void plain_passwords_are_encrypted_once() {
        const QString token = encrypt_password(QStringLiteral("deja"));
        const Json accounts = Json::array({
            Json{{"nickname", "a"}, {"password", "parolă simplă"}},
            Json{{"nickname", "g"}, {"password", "gAAAplain"}}, // one "A" short of a token's start
            Json{{"nickname", "b"}, {"password", token.toStdString()}},
            Json{{"nickname", "c"}, {"password", ""}},
            Json{{"nickname", "d"}},
            Json{{"nickname", "e"}, {"password", 12345}},
            Json{{"nickname", "f"}, {"password", nullptr}},
            Json("not a record"),
        });
        const auto window = started_window();
        replace_store([&](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), QString::fromStdString(accounts.dump()));
        });
        SaveCounter saves(env_->settings_file());
        Json config;
        {
            StdoutCapture capture;
            config = window->load_config();
            QVERIFY(!capture.text().contains(QStringLiteral("parolă")));
        }
        const Json& loaded = config["accounts"];
        const std::string new_token = loaded[0]["password"].get<std::string>();
        QVERIFY(new_token.rfind("gAAAA", 0) == 0);
        QVERIFY(decrypt_password(loaded[0]["password"]) == std::optional<QString>(QStringLiteral("parolă simplă")));
        QVERIFY(decrypt_password(loaded[1]["password"]) == std::optional<QString>(QStringLiteral("gAAAplain")));
        for (std::size_t i = 2; i < accounts.size(); ++i)
            QVERIFY(loaded[i] == accounts[i]);

        // The load saved at once, and a second load finds nothing more to encrypt.
        QCOMPARE(saves.count(), 1);
        QVERIFY(stored_accounts() == loaded);
        const QByteArray after = file_bytes(env_->settings_file());
        QVERIFY(!after.contains("parol"));
        saves.reset();
        window->load_config();
        QVERIFY(window->config["accounts"][0]["password"] == Json(new_token));
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env_->settings_file()), after);
    }

    void migration_from_the_older_list() {
        const auto window = started_window();
        replace_store([](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), QStringLiteral("[]"));
            s.setValue(QStringLiteral("accounts"),
                       QVariantList{old_record(QStringLiteral("Ana"), QStringLiteral("unu")),
                                    old_record(QStringLiteral("Bogdan"), QStringLiteral("doi")),
                                    QStringLiteral("not a record")});
        });
        SaveCounter saves(env_->settings_file());
        Json config;
        {
            StdoutCapture capture;
            config = window->load_config();
            QVERIFY(lines_of(capture.text()).contains(QString::fromUtf8(INFO_MIGRATION)));
        }
        const Json& accounts = config["accounts"];
        QCOMPARE(accounts.size(), std::size_t(3));
        QVERIFY(accounts[0]["nickname"] == Json("Ana"));
        QVERIFY(accounts[0]["delay"] == Json(25));
        QVERIFY(accounts[0]["folder"] == Json("C:\\Games\\GTA"));
        QVERIFY(decrypt_password(accounts[0]["password"]) == std::optional<QString>(QStringLiteral("unu")));
        QVERIFY(decrypt_password(accounts[1]["password"]) == std::optional<QString>(QStringLiteral("doi")));
        QVERIFY(accounts[2] == Json("not a record"));

        // The load saved at once: the list under accounts_json, the older key gone from the file.
        QCOMPARE(saves.count(), 1);
        QVERIFY(stored_accounts() == accounts);
        const QByteArray on_disk = file_bytes(env_->settings_file());
        QVERIFY(!on_disk.contains("\naccounts="));
        QVERIFY(on_disk.contains("\naccounts_json="));
    }

    void migration_line_without_a_takeover_data() {
        QTest::addColumn<QVariant>("old_value");
        QTest::addColumn<int>("taken");
        QTest::newRow("empty list") << QVariant(QVariantList()) << 0;
        QTest::newRow("text") << QVariant(QStringLiteral("garbage")) << 0;
        QTest::newRow("number") << QVariant(3) << 0;
        QTest::newRow("list without passwords")
            << QVariant(QVariantList{QVariantMap{{QStringLiteral("nickname"), QStringLiteral("x")}}}) << 1;
    }
    void migration_line_without_a_takeover() {
        QFETCH(QVariant, old_value);
        QFETCH(int, taken);
        const auto window = started_window();
        replace_store([&](QSettings& s) { s.setValue(QStringLiteral("accounts"), old_value); });
        const QByteArray before = file_bytes(env_->settings_file());
        SaveCounter saves(env_->settings_file());
        Json config;
        {
            StdoutCapture capture;
            config = window->load_config();
            const QStringList lines = lines_of(capture.text());
            QVERIFY(lines.contains(QString::fromUtf8(INFO_MIGRATION)));
            QVERIFY(lines.filter(QStringLiteral("[WARN]")).isEmpty());
        }
        QCOMPARE(int(config["accounts"].size()), taken);
        // No password to encrypt: nothing written during the load; the next save drops the key.
        QCOMPARE(saves.count(), 0);
        QCOMPARE(file_bytes(env_->settings_file()), before);
        QVERIFY(stored(QStringLiteral("accounts")).isValid());
        window->save_config();
        QVERIFY(!stored(QStringLiteral("accounts")).isValid());
    }

    void older_list_ignored_when_the_new_one_has_accounts() {
        const auto window = started_window();
        replace_store([](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), QStringLiteral(R"([{"nickname": "nou"}])"));
            s.setValue(QStringLiteral("accounts"),
                       QVariantList{old_record(QStringLiteral("vechi"), QStringLiteral("p"))});
        });
        SaveCounter saves(env_->settings_file());
        Json config;
        {
            StdoutCapture capture;
            config = window->load_config();
            QVERIFY(!lines_of(capture.text()).contains(QString::fromUtf8(INFO_MIGRATION)));
        }
        QVERIFY(config["accounts"] == Json::parse(R"([{"nickname": "nou"}])"));
        // The load leaves the older key; the next save drops it.
        QCOMPARE(saves.count(), 0);
        QVERIFY(stored(QStringLiteral("accounts")).isValid());
        window->save_config();
        QVERIFY(!stored(QStringLiteral("accounts")).isValid());
        QVERIFY(!file_bytes(env_->settings_file()).contains("vechi"));
    }

    void hand_edited_scalars_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("config_json");
        QTest::addColumn<bool>("kept");
        QTest::newRow("delay as text") << "delay" << QVariant("abc") << QByteArray("20") << true;
        QTest::newRow("delay real") << "delay" << QVariant("3.7") << QByteArray("20") << true;
        QTest::newRow("delay convertible") << "delay" << QVariant("35") << QByteArray("35") << false;
        QTest::newRow("streak count as text") << "streak_count" << QVariant("x") << QByteArray("0") << true;
        QTest::newRow("theme as a list") << "theme_color" << QVariant(QStringList{"#ff0000", "#00ff00"})
                                         << QByteArray("\"#4a90e2\"") << true;
        QTest::newRow("auto sleep as a list")
            << "auto_sleep" << QVariant(QStringList{"a", "b"}) << QByteArray("true") << true;
        QTest::newRow("boolean from text")
            << "minimize_after_login" << QVariant("false") << QByteArray("false") << false;
        QTest::newRow("streak date as a list")
            << "last_streak_date" << QVariant(QStringList{"2024", "01"}) << QByteArray("null") << true;
    }
    void hand_edited_scalars() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, config_json);
        QFETCH(bool, kept);
        const auto started = started_window();
        DezeVazavuze& window = *started;
        replace_store([&](QSettings& s) { s.setValue(key, value); });
        const std::string name = key.toStdString();
        QVERIFY(window.load_config()[name] == Json::parse(config_json.toStdString()));
        QVERIFY(window.config[name] == Json::parse(config_json.toStdString()));
        window.save_config();
        if (kept)
            QCOMPARE(stored(key), value);
        else
            QVERIFY(Json::parse(config_json.toStdString()) == window.config[name]);

        // Once the program sets its own value, that value is written.
        if (key == QLatin1String("delay") || key == QLatin1String("streak_count"))
            window.config[name] = 9;
        else if (key == QLatin1String("theme_color") || key == QLatin1String("last_streak_date"))
            window.config[name] = "#010203";
        else
            window.config[name] = !window.config[name].get<bool>();
        window.save_config();
        window.load_config();
        QVERIFY(window.config[name] != Json::parse(config_json.toStdString()));
    }

    void failed_save_shows_the_error_box_data() {
        QTest::addColumn<bool>("shutting_down");
        QTest::newRow("running") << false;
        QTest::newRow("shutting down") << true;
    }
    void failed_save_shows_the_error_box() {
        QFETCH(bool, shutting_down);
        // A file where the store's folder should be: the store cannot be written.
        write_file(env_->config_home() + QStringLiteral("/SampVantorel"), "in the way");
        ModalWatcher watcher;
        DezeVazavuze window;
        watcher.clear();
        window._shutting_down = shutting_down;
        window.config["streak_count"] = 4;
        window.save_config();
        QTest::qWait(200);
        QVERIFY(window.config["streak_count"] == Json(4));
        if (shutting_down) {
            QCOMPARE(watcher.seen().size(), 0);
            return;
        }
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Eroare"));
        QVERIFY(watcher.seen()[0].text.startsWith(QStringLiteral("Nu am putut salva setările: ")));
        QVERIFY(watcher.seen()[0].text.size() > QStringLiteral("Nu am putut salva setările: ").size());
    }

    // Each save reports only its own failure: after one blocked write, the saves that reach the
    // file again show nothing. The store's folder is blocked by a file in its place, which stops
    // root as well.
    void saves_after_a_failed_one_report_only_their_own_outcome() {
        ModalWatcher watcher;
        DezeVazavuze window;
        QCOMPARE(watcher.seen().size(), 0);
        const QString folder = env_->config_home() + QStringLiteral("/SampVantorel");
        QVERIFY(QDir(folder).removeRecursively());
        write_file(folder, "in the way");
        window.config["streak_count"] = 41;
        window.save_config();
        QTest::qWait(60);
        QCOMPARE(watcher.seen().size(), 1);
        QVERIFY(watcher.seen()[0].text.startsWith(QStringLiteral("Nu am putut salva setările: ")));

        QVERIFY(QFile::remove(folder));
        for (const int count : {42, 43, 44}) {
            window.config["streak_count"] = count;
            window.save_config();
            QTest::qWait(60);
            QCOMPARE(watcher.seen().size(), 1);
            const QByteArray on_disk = file_bytes(env_->settings_file());
            QVERIFY2(on_disk.contains("\nstreak_count=" + QByteArray::number(count) + "\n"), on_disk.constData());
        }

        // A later blocked write is reported again.
        QVERIFY(QDir(folder).removeRecursively());
        write_file(folder, "in the way");
        window.config["streak_count"] = 45;
        window.save_config();
        QCOMPARE(watcher.seen().size(), 2);
    }

    void text_that_cannot_be_serialised_fails_the_save() {
        DezeVazavuze window;
        ModalWatcher watcher;
        window.config["accounts"] = Json::array({Json{{"nickname", std::string("bad \xff byte")}}});
        window.save_config();
        QTest::qWait(200);
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Eroare"));
        // Nothing was written in place of the broken text, no replacement character in particular.
        QVERIFY(!file_bytes(env_->settings_file()).contains("bad"));
        QVERIFY(!file_bytes(env_->settings_file()).contains("\\ufffd"));
    }

    void encryption_failure_stops_the_load() {
        write_file(env_->key_file(), "too short for a key");
        write_store([](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"), QStringLiteral(R"([{"nickname": "a", "password": "clar"}])"));
        });
        const QByteArray before = file_bytes(env_->settings_file());
        QVERIFY_THROWS_EXCEPTION(EncryptionError, DezeVazavuze());
        QCOMPARE(file_bytes(env_->settings_file()), before);
        QCOMPARE(file_bytes(env_->key_file()), QByteArray("too short for a key"));
    }

    void program_exits_when_the_load_cannot_encrypt() {
        write_file(env_->key_file(), "too short for a key");
        write_store([](QSettings& s) {
            s.setValue(QStringLiteral("accounts_json"),
                       QStringLiteral(R"([{"nickname": "a", "password": "clar-123"}])"));
        });
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env_->config_home());
        environment.insert(QStringLiteral("APPDATA"), qEnvironmentVariable("APPDATA"));
        environment.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VANTOREL_BINARY_DIR "/SampVantorel"), {});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray errors = program.readAllStandardError();
        const QByteArray output = program.readAllStandardOutput();
        QVERIFY(errors.contains("SampVantorel: "));
        QVERIFY(!errors.contains("clar-123") && !output.contains("clar-123"));
    }
};

QTEST_MAIN(TestConfigStore)
#include "test_config_store.moc"

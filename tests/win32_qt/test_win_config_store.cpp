// The settings store in the Windows registry, HKEY_CURRENT_USER\Software\SampVantorel\UserData:
// the type and bytes of every key the program writes, the values read back by a new start, the
// exact text of accounts_json, values of other registry types written by hand, and the older
// `accounts` form taken over.
#include "win_test_support.h"

#include "account_store.h"
#include "utils/fernet.h"
#include "utils/key_store.h"

#include <QFile>
#include <QSettings>
#include <QTest>

class TestWinConfigStore : public QObject {
    Q_OBJECT

    static WindowEnvironment fixed_clock() {
        WindowEnvironment environment;
        environment.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(12, 0)); };
        return environment;
    }

private Q_SLOTS:
    void every_key_after_save_and_reload() {
        WinTestEnvironment env;
        const QString token = encrypt_password(QStringLiteral("parolă"));
        {
            auto window = make_window(fixed_clock());
            window->config["samp_path"] = "C:\\Jocuri\\GTA San Andreas Ș";
            window->config["delay"] = 25;
            window->config["auto_sleep"] = false;
            window->config["minimize_after_login"] = true;
            window->config["theme_color"] = "#112233";
            window->config["streak_count"] = 7;
            window->config["accounts"] =
                Json::array({account_record(QStringLiteral("Ștefan"), token, QStringLiteral("D:\\GTA"), 30)});
            window->save_config();
        }

        QCOMPARE(registry_value_names(STORE_KEY),
                 (QStringList{"accounts_json", "auto_sleep", "delay", "last_streak_date", "minimize_after_login",
                              "samp_path", "streak_count", "theme_color"}));
        struct Expected {
            const char* name;
            DWORD type;
            QByteArray data;
        };
        const QString accounts_text =
            QStringLiteral("[\n    {\n        \"nickname\": \"\\u0218tefan\",\n        \"password\": \"") + token +
            QStringLiteral("\",\n        \"folder\": \"D:\\\\GTA\",\n        \"delay\": 30,\n"
                           "        \"last_connected\": \"-\"\n    }\n]");
        const Expected expected[] = {
            {"samp_path", REG_SZ, reg_sz(QStringLiteral("C:\\Jocuri\\GTA San Andreas Ș"))},
            {"delay", REG_DWORD, reg_dword(25)},
            {"auto_sleep", REG_SZ, reg_sz(QStringLiteral("false"))},
            {"minimize_after_login", REG_SZ, reg_sz(QStringLiteral("true"))},
            {"theme_color", REG_SZ, reg_sz(QStringLiteral("#112233"))},
            {"last_streak_date", REG_SZ, reg_sz(QStringLiteral("2024-05-06"))},
            {"streak_count", REG_DWORD, reg_dword(7)},
            {"accounts_json", REG_SZ, reg_sz(accounts_text)},
        };
        for (const Expected& item : expected) {
            const auto value = registry_value(STORE_KEY, QString::fromLatin1(item.name));
            QVERIFY2(value.has_value(), item.name);
            QCOMPARE(value->type, item.type);
            if (value->data != item.data)
                QFAIL(qPrintable(QStringLiteral("%1: stored %2, expected %3")
                                     .arg(QLatin1String(item.name), QString::fromLatin1(value->data.toHex()),
                                          QString::fromLatin1(item.data.toHex()))));
        }

        // A new start reads every value back with its type (and, a day later, counts the streak on).
        WindowEnvironment next_day;
        next_day.clock = [] { return QDateTime(QDate(2024, 5, 7), QTime(9, 0)); };
        auto window = make_window(next_day);
        QVERIFY(window->config["samp_path"] == Json("C:\\Jocuri\\GTA San Andreas Ș"));
        QVERIFY(window->config["delay"] == Json(25));
        QVERIFY(window->config["auto_sleep"] == Json(false));
        QVERIFY(window->config["minimize_after_login"] == Json(true));
        QVERIFY(window->config["theme_color"] == Json("#112233"));
        QVERIFY(window->config["last_streak_date"] == Json("2024-05-07"));
        QVERIFY(window->config["streak_count"] == Json(8));
        QCOMPARE(window->config["accounts"].size(), std::size_t(1));
        QVERIFY(window->config["accounts"][0] ==
                account_record(QStringLiteral("Ștefan"), token, QStringLiteral("D:\\GTA"), 30));
        QCOMPARE(decrypt_password(window->config["accounts"][0]["password"]), std::optional(QStringLiteral("parolă")));
        QCOMPARE(window->account_table->item(0, 1)->text(), QStringLiteral("Ștefan"));
    }

    void no_streak_date_is_stored_as_invalid() {
        WinTestEnvironment env;
        auto window = make_window(fixed_clock());
        window->config["last_streak_date"] = nullptr;
        window->save_config();
        const auto value = registry_value(STORE_KEY, QStringLiteral("last_streak_date"));
        QVERIFY(value.has_value());
        QCOMPARE(value->text(), std::optional(QStringLiteral("@Invalid()")));
        window->load_config();
        QVERIFY(window->config["last_streak_date"].is_null());
    }

    // The stored text form, byte for byte: every character outside U+0020..U+007E as a lower-case
    // \u escape (pairs for characters above U+FFFF), keys in their own order, 4-space indent.
    void exact_accounts_json_text_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("ASCII") << QStringLiteral("Dravik") << QStringLiteral("Dravik");
        QTest::newRow("Romanian") << QStringLiteral("Ștefan Țăran") << QStringLiteral("\\u0218tefan \\u021a\\u0103ran");
        QTest::newRow("CJK") << QStringLiteral("李小龙") << QStringLiteral("\\u674e\\u5c0f\\u9f99");
        QTest::newRow("emoji") << QStringLiteral("a😀") << QStringLiteral("a\\ud83d\\ude00");
        QTest::newRow("quote, backslash, tab") << QStringLiteral("a\"b\\c\td") << QStringLiteral("a\\\"b\\\\c\\td");
    }
    void exact_accounts_json_text() {
        QFETCH(QString, nickname);
        QFETCH(QString, escaped);
        WinTestEnvironment env;
        auto window = make_window(fixed_clock());
        Json record = Json::object();
        record["nickname"] = nickname.toStdString();
        record["password"] = "gAAAAtoken";
        record["delay"] = "Press F9 on dialog login";
        record["last_connected"] = "-";
        window->config["accounts"] = Json::array({record, Json::object()});
        window->save_config();
        const QString expected = QStringLiteral("[\n    {\n        \"nickname\": \"") + escaped +
                                 QStringLiteral("\",\n        \"password\": \"gAAAAtoken\",\n"
                                                "        \"delay\": \"Press F9 on dialog login\",\n"
                                                "        \"last_connected\": \"-\"\n    },\n    {}\n]");
        const auto value = registry_value(STORE_KEY, QStringLiteral("accounts_json"));
        QVERIFY(value.has_value());
        QCOMPARE(value->type, DWORD(REG_SZ));
        QCOMPARE(value->text().value_or(QStringLiteral("<not text>")), expected);

        window->load_config();
        QCOMPARE(QString::fromStdString(window->config["accounts"][0]["nickname"].get<std::string>()), nickname);
    }

    // Values set by hand (regedit, a .reg file) come in the registry's own types; a new start
    // reads them like the program's own.
    void values_of_other_registry_types_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected_json");
        QTest::newRow("auto_sleep as DWORD 0") << "auto_sleep" << int(REG_DWORD) << reg_dword(0) << "false";
        QTest::newRow("auto_sleep as DWORD 1") << "auto_sleep" << int(REG_DWORD) << reg_dword(1) << "true";
        QTest::newRow("delay as text") << "delay" << int(REG_SZ) << reg_sz(QStringLiteral("30")) << "30";
        QTest::newRow("minimize_after_login as DWORD 0")
            << "minimize_after_login" << int(REG_DWORD) << reg_dword(0) << "false";
        QTest::newRow("theme_color as text")
            << "theme_color" << int(REG_SZ) << reg_sz(QStringLiteral("#ff0000")) << "\"#ff0000\"";
        QTest::newRow("samp_path with CJK")
            << "samp_path" << int(REG_SZ) << reg_sz(QStringLiteral("E:\\游戏\\GTA")) << "\"E:\\\\游戏\\\\GTA\"";
    }
    void values_of_other_registry_types() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, expected_json);
        WinTestEnvironment env;
        write_registry_value(STORE_KEY, name, DWORD(type), data);
        auto window = make_window(fixed_clock());
        QCOMPARE(QString::fromStdString(window->config[name.toStdString()].dump()), expected_json);
    }

    // The older form: a list of maps under `accounts`, as Qt's settings store wrote it. A start
    // takes it over (plain passwords encrypted), writes accounts_json and removes `accounts`.
    void older_accounts_form_taken_over() {
        WinTestEnvironment env;
        const QString token = encrypt_password(QStringLiteral("deja-criptată"));
        {
            QSettings store(QStringLiteral("SampVantorel"), QStringLiteral("UserData"));
            store.setValue(QStringLiteral("accounts"),
                           QVariantList{QVariantMap{{QStringLiteral("nickname"), QStringLiteral("Ion Ș")},
                                                    {QStringLiteral("password"), QStringLiteral("parolă veche")},
                                                    {QStringLiteral("folder"), QStringLiteral("C:\\Games\\GTA")},
                                                    {QStringLiteral("delay"), 25}},
                                        QVariantMap{{QStringLiteral("nickname"), QStringLiteral("Dravik")},
                                                    {QStringLiteral("password"), token}}});
            store.sync();
        }
        QVERIFY(registry_value(STORE_KEY, QStringLiteral("accounts")).has_value());

        StdoutCapture out;
        auto window = make_window(fixed_clock());
        QVERIFY(out.text().contains(QStringLiteral("[INFO] Se migrează conturile din formatul vechi.")));
        const Json& accounts = window->config["accounts"];
        QCOMPARE(accounts.size(), std::size_t(2));
        // Qt hands a map back with its keys sorted.
        QStringList keys;
        for (const auto& item : accounts[0].items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, (QStringList{"delay", "folder", "nickname", "password"}));
        QVERIFY(accounts[0]["nickname"] == Json("Ion Ș"));
        QVERIFY(accounts[0]["folder"] == Json("C:\\Games\\GTA"));
        QVERIFY(accounts[0]["delay"] == Json(25));
        const std::string new_token = accounts[0]["password"].get<std::string>();
        QVERIFY(new_token.rfind("gAAAA", 0) == 0);
        QCOMPARE(decrypt_password(accounts[0]["password"]), std::optional(QStringLiteral("parolă veche")));
        QVERIFY(accounts[1]["password"] == Json(token.toStdString()));

        QVERIFY(!registry_value_names(STORE_KEY).contains(QStringLiteral("accounts")));
        const auto stored = registry_value(STORE_KEY, QStringLiteral("accounts_json"));
        QVERIFY(stored.has_value());
        QCOMPARE(stored->text(), std::optional(QStringLiteral("[\n    {\n        \"delay\": 25,\n"
                                                              "        \"folder\": \"C:\\\\Games\\\\GTA\",\n"
                                                              "        \"nickname\": \"Ion \\u0218\",\n"
                                                              "        \"password\": \"") +
                                               QString::fromStdString(new_token) +
                                               QStringLiteral("\"\n    },\n    {\n        \"nickname\": \"Dravik\",\n"
                                                              "        \"password\": \"") +
                                               token + QStringLiteral("\"\n    }\n]")));
        // The passwords never reach the console.
        QVERIFY(!out.text().contains(QStringLiteral("parolă veche")));
    }
};

QTEST_MAIN(TestWinConfigStore)
#include "test_win_config_store.moc"

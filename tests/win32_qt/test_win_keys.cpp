// The encryption key on Windows: a generic credential of the Credential Manager written by the
// test with CredWriteW and read by the program through encrypt_password and decrypt_password,
// and the key file in %APPDATA%\SampVantorel when no credential exists. Keys are never printed.
#include "win_test_support.h"

#include "utils/errors.h"
#include "utils/fernet.h"
#include "utils/key_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// The plaintext of a token under a key text, or nothing.
std::optional<QString> decrypt_with(const std::string& key_text, const QString& token) {
    const auto raw = fernet::decode_key(key_text);
    if (!raw)
        return std::nullopt;
    const auto plain = fernet::decrypt(*raw, token.toStdString());
    if (!plain)
        return std::nullopt;
    return QString::fromStdString(*plain);
}

} // namespace

class TestWinKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void key_from_the_credential_manager_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("utf16");
        QTest::newRow("service name, UTF-16 blob") << "SampVantorel"
                                                   << "fernet_key" << true;
        QTest::newRow("service name, UTF-8 blob") << "SampVantorel"
                                                  << "fernet_key" << false;
        QTest::newRow("user@service") << "fernet_key@SampVantorel"
                                      << "fernet_key" << true;
    }
    void key_from_the_credential_manager() {
        QFETCH(QString, target);
        QFETCH(QString, user);
        WinTestEnvironment env;
        const std::string key = fernet::generate_key();
        const QString key_text = QString::fromStdString(key);
        // The blob as the system's tools store a text: UTF-16.
        write_credential(target, user, utf16_blob(key_text));

        const QString password = QStringLiteral("parolă-李-😀");
        const QString token = encrypt_password(password);
        QCOMPARE(decrypt_with(key, token), std::optional(password));
        QCOMPARE(decrypt_password(Json(token.toStdString())), std::optional(password));
        // A token made under another key does not decrypt.
        const auto other = fernet::decode_key(fernet::generate_key());
        QCOMPARE(decrypt_password(Json(fernet::encrypt(*other, "x"))), std::optional<QString>());
        // With the credential there, no key file is made.
        QVERIFY(!QFileInfo::exists(env.key_file()));

        // A plain password in the store is encrypted under that key at the start.
        Json record =
            account_record(QStringLiteral("Dravik"), QStringLiteral("în clar"), QStringLiteral("C:\\GTA"), 20);
        write_registry_value(STORE_KEY, QStringLiteral("accounts_json"), REG_SZ,
                             reg_sz(QString::fromStdString(Json::array({record}).dump())));
        auto window = make_window();
        const QString stored = QString::fromStdString(window->config["accounts"][0]["password"].get<std::string>());
        QCOMPARE(decrypt_with(key, stored), std::optional(QStringLiteral("în clar")));
        QVERIFY(!QFileInfo::exists(env.key_file()));
    }

    void credential_that_holds_no_key_data() {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("not a key") << utf16_blob(QStringLiteral("not a key"));
        QTest::newRow("31 bytes") << utf16_blob(QStringLiteral("QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU="));
        // As UTF-16 an unpaired surrogate, as UTF-8 a lead byte without its continuation.
        QTest::newRow("neither UTF-16 nor UTF-8") << QByteArray("\x00\xD8\x41\x00", 4);
    }
    void credential_that_holds_no_key() {
        QFETCH(QByteArray, blob);
        WinTestEnvironment env;
        write_credential(QStringLiteral("SampVantorel"), QStringLiteral("fernet_key"), blob);
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("secret")));
        QCOMPARE(decrypt_password(Json("gAAAAA")), std::optional<QString>());
        // The broken credential is not papered over with a key file.
        QVERIFY(!QFileInfo::exists(env.key_file()));
    }

    void key_file_when_no_credential_exists() {
        WinTestEnvironment env;
        QVERIFY(!QFileInfo::exists(env.key_file()));
        const QString token = encrypt_password(QStringLiteral("prima"));
        QVERIFY(QFileInfo(env.key_file()).isFile());
        QFile file(env.key_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray key = file.readAll();
        QCOMPARE(key.size(), 44);
        QVERIFY(fernet::decode_key(key.toStdString()).has_value());
        QCOMPARE(decrypt_with(key.toStdString(), token), std::optional(QStringLiteral("prima")));

        // Later uses keep the same file and key.
        const QString second = encrypt_password(QStringLiteral("a doua"));
        QCOMPARE(decrypt_with(key.toStdString(), second), std::optional(QStringLiteral("a doua")));
        QCOMPARE(decrypt_password(Json(token.toStdString())), std::optional(QStringLiteral("prima")));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), key);

        // A credential written later takes precedence over the file.
        const std::string credential_key = fernet::generate_key();
        write_credential(QStringLiteral("SampVantorel"), QStringLiteral("fernet_key"),
                         utf16_blob(QString::fromStdString(credential_key)));
        QCOMPARE(decrypt_password(Json(token.toStdString())), std::optional<QString>());
        QCOMPARE(decrypt_with(credential_key, encrypt_password(QStringLiteral("x"))),
                 std::optional(QStringLiteral("x")));
    }

    void damaged_key_file_fails() {
        WinTestEnvironment env;
        QFile file(env.key_file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a key");
        file.close();
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("secret")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("this is not a key"));
    }
};

QTEST_MAIN(TestWinKeys)
#include "test_win_keys.moc"

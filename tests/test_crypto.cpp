// Password tokens and the key look-up, against the published Fernet vectors, the key file on disk
// and, where it is installed, another Fernet implementation in a child process.

#include "test_support.h"

#include "platform/files.h"
#include "utils/errors.h"
#include "utils/fernet.h"
#include "utils/key_store.h"
#include "utils/startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Json load_vectors(const char* name) {
    // A missing or broken file gives an empty list, which the tests report as a failure.
    std::ifstream in(std::string(VANTOREL_TEST_DATA_DIR) + "/fernet/" + name);
    const Json vectors = Json::parse(in, nullptr, false);
    return vectors.is_array() ? vectors : Json::array();
}

std::string iv_bytes(const Json& list) {
    std::string iv;
    for (const Json& byte : list)
        iv += char(byte.get<int>());
    return iv;
}

std::uint64_t seconds_of(const Json& iso_time) {
    return std::uint64_t(
        QDateTime::fromString(QString::fromStdString(iso_time.get<std::string>()), Qt::ISODate).toSecsSinceEpoch());
}

// A key text whose Base64 decoding gives `count` bytes.
QByteArray key_of_length(int count) {
    return QByteArray(count, '\x5a').toBase64(QByteArray::Base64UrlEncoding);
}

const QString OTHER_KEY = QStringLiteral("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");

// This test program, started with this argument and a key file path, only runs the key look-up
// for that key file and exits: a run of the program that a test can end at will.
constexpr const char* MAKE_KEY_FILE = "--make-key-file";

mode_t mode_of(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

QStringList folder_entries() {
    return QDir(CONFIG_DIR).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestCrypto : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env_;

private Q_SLOTS:
    void initTestCase() {
        // No credential store here: the look-up must fall through to the key file. The keyring
        // test covers the credential store itself.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-test-bus");
    }
    void init() { env_ = std::make_unique<TestEnvironment>(); }
    void cleanup() { env_.reset(); }

    void generate_vectors_data() {
        QTest::addColumn<int>("index");
        const Json vectors = load_vectors("generate.json");
        QVERIFY(!vectors.empty());
        for (std::size_t i = 0; i < vectors.size(); ++i)
            QTest::addRow("generate %zu", i) << int(i);
    }
    void generate_vectors() {
        QFETCH(int, index);
        const Json vector = load_vectors("generate.json").at(std::size_t(index));
        const auto raw_key = fernet::decode_key(vector["secret"].get<std::string>());
        QVERIFY(raw_key.has_value());
        const std::string token = fernet::encrypt(*raw_key, vector["src"].get<std::string>(), seconds_of(vector["now"]),
                                                  iv_bytes(vector["iv"]));
        QVERIFY(token == vector["token"].get<std::string>());
    }

    void verify_vectors_data() {
        QTest::addColumn<int>("index");
        const Json vectors = load_vectors("verify.json");
        QVERIFY(!vectors.empty());
        for (std::size_t i = 0; i < vectors.size(); ++i)
            QTest::addRow("verify %zu", i) << int(i);
    }
    void verify_vectors() {
        QFETCH(int, index);
        const Json vector = load_vectors("verify.json").at(std::size_t(index));
        const auto raw_key = fernet::decode_key(vector["secret"].get<std::string>());
        QVERIFY(raw_key.has_value());
        const auto plaintext = fernet::decrypt(*raw_key, vector["token"].get<std::string>());
        QVERIFY(plaintext.has_value());
        QVERIFY(*plaintext == vector["src"].get<std::string>());
    }

    void invalid_vectors_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("decrypts");
        const Json vectors = load_vectors("invalid.json");
        QCOMPARE(vectors.size(), std::size_t(8));
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            const QString desc = QString::fromStdString(vectors[i]["desc"].get<std::string>());
            // Token age plays no part here: only the two cases about time decrypt.
            const bool about_time =
                desc.startsWith(QLatin1String("far-future TS")) || desc == QLatin1String("expired TTL");
            QTest::newRow(desc.toUtf8().constData()) << int(i) << about_time;
        }
    }
    void invalid_vectors() {
        QFETCH(int, index);
        QFETCH(bool, decrypts);
        const Json vector = load_vectors("invalid.json").at(std::size_t(index));
        const auto raw_key = fernet::decode_key(vector["secret"].get<std::string>());
        QVERIFY(raw_key.has_value());
        QCOMPARE(fernet::decrypt(*raw_key, vector["token"].get<std::string>()).has_value(), decrypts);
    }

    void key_text_rule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const QByteArray key = OTHER_KEY.toLatin1();
        QTest::newRow("44 characters") << key << true;
        QTest::newRow("followed by a line end") << key + "\n" << true;
        QTest::newRow("followed by CR LF") << key + "\r\n" << true;
        QTest::newRow("spaces inside") << key.left(10) + "  " + key.mid(10) << true;
        QTest::newRow("43 characters") << key.left(43) << false;
        QTest::newRow("31 bytes") << key_of_length(31) << false;
        QTest::newRow("33 bytes") << key_of_length(33) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("standard alphabet") << QByteArray(32, '\xfb').toBase64() << false;
    }
    void key_text_rule() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(fernet::decode_key(text.toStdString()).has_value(), valid);
    }

    void generated_key_form() {
        const std::string first = fernet::generate_key();
        QCOMPARE(first.size(), std::size_t(44));
        QCOMPARE(first.back(), '=');
        QVERIFY(fernet::decode_key(first).has_value());
        QVERIFY(first != fernet::generate_key());
    }

    void round_trip_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("hunter2!");
        QTest::newRow("romanian") << QStringLiteral("parolă-șăîâț ȘĂÎÂȚ");
        QTest::newRow("emoji") << QStringLiteral("🔥🎮 joc");
        QTest::newRow("byte order mark first") << QStringLiteral("\ufeffabc");
        QTest::newRow("nul inside") << QString::fromUtf8("a\0b", 3);
        QTest::newRow("one block exactly") << QString(16, QLatin1Char('x'));
        QTest::newRow("long") << QString(1000, QChar(0x0219));
    }
    void round_trip() {
        QFETCH(QString, password);
        const QString token = encrypt_password(password);
        QVERIFY(token.startsWith(QLatin1String("gAAAA")));
        QVERIFY(decrypt_password(to_json(token)) == std::optional<QString>(password));
        const QString again = encrypt_password(password);
        QVERIFY(again != token);
        QVERIFY(decrypt_password(to_json(again)) == std::optional<QString>(password));
    }

    void token_carries_the_encryption_time() {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString token = encrypt_password(QStringLiteral("x"));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const QByteArray data = QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding);
        QCOMPARE(quint8(data.at(0)), quint8(0x80));
        qint64 stamp = 0;
        for (int i = 1; i <= 8; ++i)
            stamp = stamp << 8 | quint8(data.at(i));
        QVERIFY(stamp >= before && stamp <= after);
    }

    void first_use_creates_private_key_file() {
        QVERIFY(!QFile::exists(env_->key_file()));
        // Even a failed decryption makes the key, so that the next encryption uses the same one.
        QVERIFY(decrypt_password(Json("gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJob"
                                      "wOz7JcbmrR64jVmpU4IwqDA==")) == std::nullopt);
        QVERIFY(QFile::exists(env_->key_file()));
        const QByteArray key = file_bytes(env_->key_file());
        QCOMPARE(key.size(), 44);
        QVERIFY(!key.contains('\n'));
        QVERIFY(fernet::decode_key(key.toStdString()).has_value());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(env_->key_file()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));

        const QString token = encrypt_password(QStringLiteral("secret"));
        QVERIFY(decrypt_password(to_json(token)) == std::optional<QString>(QStringLiteral("secret")));
        QVERIFY(file_bytes(env_->key_file()) == key);
    }

    void tokens_die_with_their_key() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        write_file(env_->key_file(), OTHER_KEY.toLatin1());
        QVERIFY(decrypt_password(to_json(token)) == std::nullopt);

        // A deleted key file is made anew; the old token stays undecryptable.
        QVERIFY(QFile::remove(env_->key_file()));
        const QString fresh = encrypt_password(QStringLiteral("fresh"));
        const QByteArray new_key = file_bytes(env_->key_file());
        QCOMPARE(new_key.size(), 44);
        QVERIFY(new_key != OTHER_KEY.toLatin1());
        QVERIFY(decrypt_password(to_json(token)) == std::nullopt);
        QVERIFY(decrypt_password(to_json(fresh)) == std::optional<QString>(QStringLiteral("fresh")));
    }

    void key_file_with_line_end_is_used_as_it_stands() {
        const QByteArray content = OTHER_KEY.toLatin1() + "\n";
        write_file(env_->key_file(), content);
        const QString token = encrypt_password(QStringLiteral("pw"));
        const auto raw = fernet::decode_key(OTHER_KEY.toStdString());
        QVERIFY(fernet::decrypt(*raw, token.toStdString()) == std::optional<std::string>("pw"));
        QVERIFY(file_bytes(env_->key_file()) == content);
    }

    void invalid_key_file_is_never_overwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("43 characters") << OTHER_KEY.toLatin1().left(43);
        QTest::newRow("31 bytes") << key_of_length(31);
        QTest::newRow("33 bytes") << key_of_length(33);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text") << QByteArray("not a key at all\n");
        // Only the first few KiB of a key file are read; a longer file is no key.
        QTest::newRow("key followed by 5000 spaces") << OTHER_KEY.toLatin1() + QByteArray(5000, ' ');
    }
    void invalid_key_file_is_never_overwritten() {
        QFETCH(QByteArray, content);
        write_file(env_->key_file(), content);
        const QString token =
            QStringLiteral("gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7J"
                           "cbmrR64jVmpU4IwqDA==");
        QVERIFY(decrypt_password(to_json(token)) == std::nullopt);
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(file_bytes(env_->key_file()) == content);
        QCOMPARE(QDir(CONFIG_DIR).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fernet.key")});
    }

    void unreadable_key_file() {
        // A folder where the key file should be: it exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(env_->key_file()));
        QVERIFY(decrypt_password(Json("gAAAAA")) == std::nullopt);
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(QFileInfo(env_->key_file()).isDir());
    }

    void key_file_that_cannot_be_created() {
        QVERIFY(QDir(CONFIG_DIR).removeRecursively());
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(decrypt_password(Json("gAAAAA")) == std::nullopt);
        QVERIFY(!QFile::exists(env_->key_file()));
    }

    void dangling_link_is_not_followed() {
        // A link in place of the key file: creating the key must not write through it.
        const QString target = env_->root() + QStringLiteral("/elsewhere.key");
        QVERIFY(QFile::link(target, env_->key_file()));
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFileInfo(env_->key_file()).isSymLink());
        QCOMPARE(folder_entries(), QStringList{QStringLiteral("fernet.key")});
    }

    // Something that is no regular file in place of the key file: no lasting key, at once (no
    // endless read, no wait for a writer), and it stays as it is.
    void key_file_that_is_no_regular_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
    }
    void key_file_that_is_no_regular_file() {
        QFETCH(QString, kind);
        if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), env_->key_file()));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(env_->key_file()).constData(), 0600), 0);
        QVERIFY(decrypt_password(Json("gAAAAA")) == std::nullopt);
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        const QFileInfo info(env_->key_file());
        QVERIFY(kind == QLatin1String("zero") ? info.isSymLink() : !info.isFile());
        QCOMPARE(folder_entries(), QStringList{QStringLiteral("fernet.key")});
    }

    // A run killed while it writes a new key (here by the file size limit, after 10 of the 44
    // bytes) leaves no key file at all, so the next call still makes a whole key; what the killed
    // run left behind was private to the user from its creation and is left alone.
    void run_killed_while_writing_the_key_leaves_no_short_key_file() {
        QProcess child;
        child.setChildProcessModifier([] {
            const rlimit file_size{10, 10};
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &file_size);
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::signal(SIGXFSZ, SIG_DFL);
        });
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(MAKE_KEY_FILE), env_->key_file()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFileInfo(env_->key_file()).exists());
        QVERIFY(!QFileInfo(env_->key_file()).isSymLink());
        const QStringList left = folder_entries();
        QCOMPARE(left.size(), 1);
        const QString leftover = CONFIG_DIR + '/' + left.first();
        const QByteArray partial = file_bytes(leftover);
        QCOMPARE(partial.size(), 10);
        QCOMPARE(mode_of(leftover), mode_t(0600));

        const QString token = encrypt_password(QStringLiteral("după oprire"));
        const QByteArray key = file_bytes(env_->key_file());
        QCOMPARE(key.size(), 44);
        QCOMPARE(mode_of(env_->key_file()), mode_t(0600));
        QVERIFY(!key.startsWith(partial));
        QVERIFY(decrypt_password(to_json(token)) == std::optional<QString>(QStringLiteral("după oprire")));
        QCOMPARE(file_bytes(leftover), partial);
        QCOMPARE(folder_entries().size(), 2);
    }

    // How a new key file gets its name: in one step, and never over anything already there.
    void new_file_never_replaces_what_is_there_data() {
        QTest::addColumn<QString>("present");
        QTest::addColumn<bool>("published");
        QTest::newRow("free name") << QString() << true;
        QTest::newRow("file") << QStringLiteral("file") << false;
        QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
        QTest::newRow("link to a file") << QStringLiteral("link") << false;
    }
    void new_file_never_replaces_what_is_there() {
        QFETCH(QString, present);
        QFETCH(bool, published);
        const QString written = env_->root() + QStringLiteral("/written");
        const QString final_path = env_->root() + QStringLiteral("/final");
        const QString target = env_->root() + QStringLiteral("/target");
        write_file(written, "new");
        if (present == QLatin1String("file"))
            write_file(final_path, "there before");
        if (present == QLatin1String("link"))
            write_file(target, "there before");
        if (present == QLatin1String("dangling") || present == QLatin1String("link"))
            QVERIFY(QFile::link(target, final_path));

        QCOMPARE(platform::publish_new_file(QFile::encodeName(written).toStdString(),
                                            QFile::encodeName(final_path).toStdString()),
                 published);
        if (published) {
            QCOMPARE(file_bytes(final_path), QByteArray("new"));
            QVERIFY(!QFileInfo::exists(written));
        } else {
            QCOMPARE(file_bytes(written), QByteArray("new"));
            QCOMPARE(QFileInfo(final_path).isSymLink(), present != QLatin1String("file"));
            if (present == QLatin1String("dangling"))
                QVERIFY(!QFileInfo::exists(target));
            else
                QCOMPARE(file_bytes(final_path), QByteArray("there before"));
        }
    }

    // The same run, not ended: it makes the key file the next call in this process uses.
    void separate_run_makes_the_key_this_run_uses() {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(MAKE_KEY_FILE), env_->key_file()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray key = file_bytes(env_->key_file());
        QCOMPARE(key.size(), 44);
        QCOMPARE(folder_entries(), QStringList{QStringLiteral("fernet.key")});
        const QString token = encrypt_password(QStringLiteral("x"));
        QVERIFY(fernet::decrypt(*fernet::decode_key(key.toStdString()), token.toStdString()).has_value());
    }

    void undecryptable_tokens_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("boolean") << QByteArray("true");
        QTest::newRow("list") << QByteArray("[\"gAAAA\"]");
        QTest::newRow("mapping") << QByteArray("{\"token\": \"gAAAA\"}");
        QTest::newRow("empty text") << QByteArray("\"\"");
        QTest::newRow("prefix only") << QByteArray("\"gAAAAA\"");
        QTest::newRow("not base64") << QByteArray("\"plain password\"");
    }
    void undecryptable_tokens() {
        QFETCH(QByteArray, json);
        QVERIFY(decrypt_password(Json::parse(json.toStdString())) == std::nullopt);
    }

    void tampered_and_malformed_tokens_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("one character changed") << 0;
        QTest::newRow("padding removed") << 1;
        QTest::newRow("standard alphabet") << 2;
        QTest::newRow("truncated") << 3;
        QTest::newRow("trailing line end") << 4;
    }
    void tampered_and_malformed_tokens() {
        QFETCH(int, kind);
        QString token = encrypt_password(QStringLiteral("a password of some length"));
        QVERIFY(token.endsWith(QLatin1Char('=')) || kind != 1);
        switch (kind) {
        case 0:
            token[30] = token[30] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            break;
        case 1:
            while (token.endsWith(QLatin1Char('=')))
                token.chop(1);
            break;
        case 2:
            token.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
            if (!token.contains(QLatin1Char('+')) && !token.contains(QLatin1Char('/')))
                token[20] = QLatin1Char('+');
            break;
        case 3:
            token.chop(8);
            break;
        case 4:
            token += QLatin1Char('\n');
            break;
        }
        QVERIFY(decrypt_password(to_json(token)) == std::nullopt);
    }

    // Tokens whose bytes are changed and then, where the row says so, signed again with the right
    // key: only the HMAC over every byte, the full 32 bytes of it, the version byte and whole
    // cipher blocks let a token through.
    void forged_tokens_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("flip_at");  // index of a byte to flip, counted from the end when negative
        QTest::addColumn<int>("cut");      // bytes taken off the end
        QTest::addColumn<bool>("re_sign"); // a fresh HMAC over the changed bytes
        QTest::addColumn<bool>("decrypts");
        QTest::newRow("untouched, signed again") << 0x80 << 0 << 0 << true << true;
        QTest::newRow("version 0x81 under a valid HMAC") << 0x81 << 0 << 0 << true << false;
        QTest::newRow("version 0x00 under a valid HMAC") << 0x00 << 0 << 0 << true << false;
        QTest::newRow("first HMAC byte flipped") << 0x80 << -32 << 0 << false << false;
        QTest::newRow("last HMAC byte flipped") << 0x80 << -1 << 0 << false << false;
        QTest::newRow("time stamp byte flipped") << 0x80 << 8 << 0 << false << false;
        QTest::newRow("last cipher byte flipped") << 0x80 << -33 << 0 << false << false;
        QTest::newRow("cut by one byte") << 0x80 << 0 << 1 << false << false;
        QTest::newRow("cut by one byte, signed again") << 0x80 << 0 << 1 << true << false;
        QTest::newRow("no cipher block, signed again") << 0x80 << 0 << 32 << true << false;
    }
    void forged_tokens() {
        QFETCH(int, version);
        QFETCH(int, flip_at);
        QFETCH(int, cut);
        QFETCH(bool, re_sign);
        QFETCH(bool, decrypts);
        const std::string raw_key = *fernet::decode_key(OTHER_KEY.toStdString());
        const std::string plain = "a password of some length";
        const QByteArray token =
            QByteArray::fromStdString(fernet::encrypt(raw_key, plain, 1700000000, std::string(16, 'i')));
        QByteArray data = QByteArray::fromBase64(token, QByteArray::Base64UrlEncoding);
        QCOMPARE(data.size(), 1 + 8 + 16 + 32 + 32);
        QByteArray body = data.left(data.size() - 32);
        QByteArray mac = data.right(32);
        body[0] = char(version);
        if (cut > 0) {
            // What is cut off the end comes off the cipher text when the token is signed again,
            // else off the HMAC.
            if (re_sign)
                body.chop(cut);
            else
                mac.chop(cut);
        }
        if (re_sign)
            mac = QMessageAuthenticationCode::hash(body, QByteArray::fromStdString(raw_key.substr(0, 16)),
                                                   QCryptographicHash::Sha256);
        data = body + mac;
        if (flip_at != 0) {
            const qsizetype at = flip_at < 0 ? data.size() + flip_at : flip_at;
            data[at] = char(data[at] ^ 0x01);
        }
        const std::string forged = data.toBase64(QByteArray::Base64UrlEncoding).toStdString();
        QCOMPARE(fernet::decrypt(raw_key, forged) == std::optional<std::string>(plain), decrypts);
        QCOMPARE(fernet::decrypt(raw_key, forged).has_value(), decrypts);
    }

    void plaintext_that_is_not_utf8() {
        const QString token = encrypt_password(QStringLiteral("warm-up"));
        Q_UNUSED(token);
        const auto raw = fernet::decode_key(file_bytes(env_->key_file()).toStdString());
        QVERIFY(raw.has_value());
        for (const std::string& bytes : {std::string("\xff\xfe"), std::string("\xc0\xaf"), std::string("\xed\xa0\x80"),
                                         std::string("ab\xe2\x82")}) {
            const std::string bad = fernet::encrypt(*raw, bytes);
            QVERIFY(decrypt_password(Json(bad)) == std::nullopt);
        }
    }

    void unpaired_surrogate_is_refused() {
        QString text = QStringLiteral("ab");
        text.insert(1, QChar(0xd800));
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(text));
    }

    void other_implementation_reads_our_tokens() {
        // A second, independent Fernet implementation in a child process: our tokens must be
        // standard tokens. The key and the token travel over stdin, never on a command line.
        QProcess probe;
        probe.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import cryptography.fernet")});
        if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("python3 with the cryptography package is not installed");

        const QString password = QStringLiteral("parolă 🔥");
        const QString token = encrypt_password(password);
        QProcess child;
        child.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys\nfrom cryptography.fernet import Fernet\n"
                                    "key, token = sys.stdin.buffer.read().split(b'\\n')[:2]\n"
                                    "f = Fernet(key)\n"
                                    "ok = f.decrypt(token).decode('utf-8') == 'parol\\u0103 \\U0001F525'\n"
                                    "mine = f.encrypt('din python \\u0219'.encode('utf-8'))\n"
                                    "sys.stdout.write(('ok ' if ok else 'bad ') + mine.decode('ascii'))\n")});
        QVERIFY(child.waitForStarted(20000));
        child.write(file_bytes(env_->key_file()) + "\n" + token.toLatin1() + "\n");
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        const QString reply = QString::fromLatin1(child.readAllStandardOutput());
        QVERIFY(reply.startsWith(QLatin1String("ok ")));
        QVERIFY(decrypt_password(to_json(reply.mid(3))) == std::optional<QString>(QStringLiteral("din python ș")));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], MAKE_KEY_FILE) == 0) {
        FERNET_KEY_FILE = QFile::decodeName(argv[2]);
        try {
            get_or_create_fernet_key();
            return 0;
        } catch (const EncryptionError&) {
            return 1;
        }
    }
    TestCrypto test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_crypto.moc"

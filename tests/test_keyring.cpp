// The key look-up against a real Secret Service (gnome-keyring in a private D-Bus session, see
// keyring/run_keyring_test.sh), against a bus that has none, against a service that never answers
// and against one that answers late.

// GLib before Qt: the service that never answers is built on GDBus directly.
#include <gio/gio.h>

#include "test_support.h"

#include "platform/credentials.h"
#include "platform/platform_error.h"
#include "utils/errors.h"
#include "utils/fernet.h"
#include "utils/key_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <signal.h>

namespace {

const QString KEY_FILE_KEY = QStringLiteral("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");
// A look-up that hangs waits 25 s or for ever; this window is far below that and far above the
// look-up's own limit.
constexpr qint64 PROMPT_LIMIT_MS = 8000;
// How long the look-up waits for a service that does not answer before it gives up.
constexpr qint64 LOOKUP_WAIT_MS = 900;
// What the key look-up says when the service did not answer in time.
const QString NO_ANSWER_TEXT =
    QStringLiteral("The key in the credential store cannot be read: the Secret Service did not answer within 900 ms");

bool run_secret_tool(const QStringList& arguments, const QByteArray& input = QByteArray()) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(10000))
        return false;
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The secret goes over stdin, as a user types it; never on a command line.
bool store_entry(const QByteArray& secret) {
    return run_secret_tool({QStringLiteral("store"), QStringLiteral("--label=SampVantorel key"),
                            QStringLiteral("service"), QStringLiteral("SampVantorel"), QStringLiteral("username"),
                            QStringLiteral("fernet_key")},
                           secret);
}

bool secret_service_present() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Locks a collection through the Secret Service's own interface; false when that needs a prompt.
bool lock_collection(const char* path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const gchar* paths[] = {path};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), G_VARIANT_TYPE("(aoo)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    GVariant* locked = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(reply, "(@ao&o)", &locked, &prompt);
    const bool done = g_variant_n_children(locked) == 1 && g_strcmp0(prompt, "/") == 0;
    g_variant_unref(locked);
    g_variant_unref(reply);
    return done;
}

// The text of the EncryptionError an encryption throws, or nothing when it gives a token.
std::optional<QString> encryption_failure(const QString& password) {
    try {
        encrypt_password(password);
    } catch (const EncryptionError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The text of the PlatformError the credential read throws, or nothing when it answers.
std::optional<QString> read_failure() {
    try {
        platform::read_credential("SampVantorel", "fernet_key");
    } catch (const platform::PlatformError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// A gnome-keyring of the test's own, with a login collection unlocked by the password on stdin, in
// folders under root. It is this test's child, so the test may pause and resume it; it ends with
// the object, resumed first if it was paused.
class OwnKeyring {
public:
    explicit OwnKeyring(const QString& root) {
        QDir().mkpath(root + QStringLiteral("/keyring-data"));
        QDir().mkpath(root + QStringLiteral("/keyring-run"));
        QFile::setPermissions(root + QStringLiteral("/keyring-run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/keyring-data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/keyring-run"));
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon_.waitForStarted(10000))
            return;
        daemon_.write("test");
        daemon_.closeWriteChannel();
    }
    ~OwnKeyring() {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        resume();
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    OwnKeyring(const OwnKeyring&) = delete;
    OwnKeyring& operator=(const OwnKeyring&) = delete;

    bool started() const { return daemon_.state() == QProcess::Running; }
    void pause() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(daemon_.processId()), SIGCONT); }

private:
    QProcess daemon_;
};

// Drops every method call that reaches the connection: a Secret Service that never replies.
GDBusMessage* drop_method_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

} // namespace

class TestKeyring : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> env_;
    QByteArray bus_address_;

    std::string raw_key_file_key() const { return *fernet::decode_key(KEY_FILE_KEY.toStdString()); }

private Q_SLOTS:
    void initTestCase() { bus_address_ = qgetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void init() {
        env_ = std::make_unique<TestEnvironment>();
        write_file(env_->key_file(), KEY_FILE_KEY.toLatin1());
    }
    void cleanup() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_address_);
        env_.reset();
    }

    // First, before anything in this process has connected to the session bus.
    void no_bus_falls_back_to_key_file() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env_->root().toUtf8() + "/no-bus-here");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!platform::read_credential("SampVantorel", "fernet_key").has_value());
        const QString token = encrypt_password(QStringLiteral("fără bus"));
        QVERIFY(timer.elapsed() < PROMPT_LIMIT_MS);
        QVERIFY(fernet::decrypt(raw_key_file_key(), token.toStdString()) == std::optional<std::string>("fără bus"));
    }

    void entry_wins_over_key_file() {
        if (!secret_service_present())
            QSKIP("no Secret Service on this bus (run through keyring/run_keyring_test.sh)");
        const std::string entry_key = fernet::generate_key();
        QVERIFY(store_entry(QByteArray::fromStdString(entry_key)));
        QVERIFY(platform::read_credential("SampVantorel", "fernet_key") == std::optional<std::string>(entry_key));

        const QString token = encrypt_password(QStringLiteral("din keyring"));
        QVERIFY(fernet::decrypt(*fernet::decode_key(entry_key), token.toStdString()).has_value());
        QVERIFY(!fernet::decrypt(raw_key_file_key(), token.toStdString()).has_value());
        QVERIFY(decrypt_password(to_json(token)) == std::optional<QString>(QStringLiteral("din keyring")));
        QVERIFY(file_bytes(env_->key_file()) == KEY_FILE_KEY.toLatin1());

        // Removing the entry outside the program changes the key of the very next call.
        QVERIFY(run_secret_tool({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("SampVantorel"),
                                 QStringLiteral("username"), QStringLiteral("fernet_key")}));
        QVERIFY(decrypt_password(to_json(token)) == std::nullopt);
        const QString from_file = encrypt_password(QStringLiteral("din fișier"));
        QVERIFY(fernet::decrypt(raw_key_file_key(), from_file.toStdString()).has_value());
    }

    void other_users_entry_is_not_taken() {
        if (!secret_service_present())
            QSKIP("no Secret Service on this bus (run through keyring/run_keyring_test.sh)");
        // Nothing to clear is fine here: only that no entry for "fernet_key" is left.
        run_secret_tool({QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("SampVantorel"),
                         QStringLiteral("username"), QStringLiteral("fernet_key")});
        QVERIFY(run_secret_tool({QStringLiteral("store"), QStringLiteral("--label=other"), QStringLiteral("service"),
                                 QStringLiteral("SampVantorel"), QStringLiteral("username"), QStringLiteral("someone")},
                                QByteArray::fromStdString(fernet::generate_key())));
        QVERIFY(!platform::read_credential("SampVantorel", "fernet_key").has_value());
        const QString token = encrypt_password(QStringLiteral("x"));
        QVERIFY(fernet::decrypt(raw_key_file_key(), token.toStdString()).has_value());
    }

    void empty_secret_falls_back_to_key_file() {
        if (!secret_service_present())
            QSKIP("no Secret Service on this bus (run through keyring/run_keyring_test.sh)");
        QVERIFY(store_entry(QByteArray()));
        const QString token = encrypt_password(QStringLiteral("gol"));
        QVERIFY(fernet::decrypt(raw_key_file_key(), token.toStdString()) == std::optional<std::string>("gol"));
    }

    void invalid_secret_fails_without_the_key_file_data() {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("text") << QByteArray("not a key");
        QTest::newRow("43 characters") << KEY_FILE_KEY.toLatin1().left(43);
        QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64(QByteArray::Base64UrlEncoding);
    }
    void invalid_secret_fails_without_the_key_file() {
        QFETCH(QByteArray, secret);
        if (!secret_service_present())
            QSKIP("no Secret Service on this bus (run through keyring/run_keyring_test.sh)");
        QVERIFY(store_entry(secret));
        const QString file_token = QString::fromStdString(fernet::encrypt(raw_key_file_key(), "cheie din fișier"));

        // The valid key file is not consulted...
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(decrypt_password(to_json(file_token)) == std::nullopt);
        // ...and a missing one is not created.
        QVERIFY(QFile::remove(env_->key_file()));
        QVERIFY_THROWS_EXCEPTION(EncryptionError, encrypt_password(QStringLiteral("pw")));
        QVERIFY(decrypt_password(to_json(file_token)) == std::nullopt);
        QVERIFY(!QFile::exists(env_->key_file()));
    }

    // Last: the collection stays locked (unlocking it again would need a prompt). The entry is
    // there but gives no key, which is no answer: the key file is neither used nor made.
    void locked_keyring_is_not_unlocked() {
        if (!secret_service_present())
            QSKIP("no Secret Service on this bus (run through keyring/run_keyring_test.sh)");
        QVERIFY(store_entry(QByteArray::fromStdString(fernet::generate_key())));
        QVERIFY(platform::read_credential("SampVantorel", "fernet_key").has_value());
        if (!lock_collection("/org/freedesktop/secrets/collection/login"))
            QSKIP("the Secret Service wants a prompt to lock the collection");
        const QString file_token = QString::fromStdString(fernet::encrypt(raw_key_file_key(), "cheie din fișier"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(read_failure(), std::optional<QString>(QStringLiteral("the Secret Service keeps the entry locked")));
        QCOMPARE(encryption_failure(QStringLiteral("blocat")),
                 std::optional<QString>(
                     QStringLiteral("The key in the credential store cannot be read: the Secret Service keeps the "
                                    "entry locked")));
        QVERIFY(decrypt_password(to_json(file_token)) == std::nullopt);
        QVERIFY(timer.elapsed() < PROMPT_LIMIT_MS);
        QVERIFY(file_bytes(env_->key_file()) == KEY_FILE_KEY.toLatin1());
        QVERIFY(QFile::remove(env_->key_file()));
        QVERIFY(encryption_failure(QStringLiteral("blocat")).has_value());
        QVERIFY(!QFile::exists(env_->key_file()));
    }

    // Run on its own in a bus on which no Secret Service runs or can be started
    // (keyring/session_without_services.conf): there is no store at all, so the key file serves,
    // and a missing one is made.
    void no_service_uses_the_key_file() {
        if (secret_service_present())
            QSKIP("a Secret Service already owns the name on this bus");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!platform::read_credential("SampVantorel", "fernet_key").has_value());
        const QString token = encrypt_password(QStringLiteral("fără serviciu"));
        QVERIFY(timer.elapsed() < PROMPT_LIMIT_MS);
        QVERIFY(fernet::decrypt(raw_key_file_key(), token.toStdString()) ==
                std::optional<std::string>("fără serviciu"));

        QVERIFY(QFile::remove(env_->key_file()));
        const QString fresh = encrypt_password(QStringLiteral("cheie nouă"));
        const QByteArray made = file_bytes(env_->key_file());
        QCOMPARE(made.size(), 44);
        QVERIFY(fernet::decrypt(*fernet::decode_key(made.toStdString()), fresh.toStdString()) ==
                std::optional<std::string>("cheie nouă"));
    }

    // Run on its own in a bus without gnome-keyring: this process takes the Secret Service's name
    // and never answers a call. Every look-up gives up after its wait with an error; the key file
    // is neither made nor used, since the silent service may hold the key.
    void silent_service_gives_up_promptly() {
        if (secret_service_present())
            QSKIP("a Secret Service already owns the name on this bus");
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            g_clear_error(&error);
            QSKIP("no session bus");
        }
        GDBusConnection* silent =
            g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        g_free(address);
        QVERIFY(silent != nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        QVERIFY(reply != nullptr);
        guint result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        QCOMPARE(result, 1u); // primary owner
        g_dbus_connection_add_filter(silent, drop_method_calls, nullptr, nullptr);

        const QString file_token = QString::fromStdString(fernet::encrypt(raw_key_file_key(), "cheie din fișier"));
        QVERIFY(QFile::remove(env_->key_file()));
        for (int round = 0; round < 3; ++round) {
            // The last round with a key file in place: it is not used either.
            if (round == 2)
                write_file(env_->key_file(), KEY_FILE_KEY.toLatin1());
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(read_failure(),
                     std::optional<QString>(QStringLiteral("the Secret Service did not answer within 900 ms")));
            const qint64 read_ms = timer.restart();
            QCOMPARE(encryption_failure(QStringLiteral("fără răspuns")), std::optional<QString>(NO_ANSWER_TEXT));
            const qint64 encrypt_ms = timer.restart();
            QVERIFY(decrypt_password(to_json(file_token)) == std::nullopt);
            const qint64 decrypt_ms = timer.elapsed();
            for (const qint64 ms : {read_ms, encrypt_ms, decrypt_ms})
                QVERIFY2(ms >= LOOKUP_WAIT_MS && ms < PROMPT_LIMIT_MS, qPrintable(QString::number(ms)));
            QCOMPARE(QFile::exists(env_->key_file()), round == 2);
        }
        QVERIFY(file_bytes(env_->key_file()) == KEY_FILE_KEY.toLatin1());
        g_object_unref(silent);
    }

    // Run on its own in a bus without gnome-keyring: the test starts a gnome-keyring of its own
    // holding the key entry and pauses it, so that the look-up runs past its wait, then lets it
    // answer again. While it is silent, encryption and decryption fail and no key file is made;
    // once it answers, old and new tokens alike are under its key.
    void late_service_keeps_its_key() {
        if (secret_service_present())
            QSKIP("a Secret Service already owns the name on this bus");
        QVERIFY(QFile::remove(env_->key_file()));
        OwnKeyring keyring(env_->root());
        if (!keyring.started())
            QSKIP("gnome-keyring-daemon cannot be started here");
        QTRY_VERIFY_WITH_TIMEOUT(secret_service_present(), 10000);
        const std::string entry_key = fernet::generate_key();
        const std::string raw_entry_key = *fernet::decode_key(entry_key);
        QVERIFY(store_entry(QByteArray::fromStdString(entry_key)));
        const QString earlier = encrypt_password(QStringLiteral("din keyring"));
        QVERIFY(fernet::decrypt(raw_entry_key, earlier.toStdString()) == std::optional<std::string>("din keyring"));

        keyring.pause();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(encryption_failure(QStringLiteral("contul nou")), std::optional<QString>(NO_ANSWER_TEXT));
        const qint64 encrypt_ms = timer.restart();
        QVERIFY(decrypt_password(to_json(earlier)) == std::nullopt);
        const qint64 decrypt_ms = timer.elapsed();
        for (const qint64 ms : {encrypt_ms, decrypt_ms})
            QVERIFY2(ms >= LOOKUP_WAIT_MS && ms < PROMPT_LIMIT_MS, qPrintable(QString::number(ms)));
        QVERIFY(!QFile::exists(env_->key_file()));

        keyring.resume();
        const QString later = encrypt_password(QStringLiteral("contul nou"));
        QVERIFY(fernet::decrypt(raw_entry_key, later.toStdString()) == std::optional<std::string>("contul nou"));
        QVERIFY(decrypt_password(to_json(earlier)) == std::optional<QString>(QStringLiteral("din keyring")));
        QVERIFY(decrypt_password(to_json(later)) == std::optional<QString>(QStringLiteral("contul nou")));
        QVERIFY(!QFile::exists(env_->key_file()));
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "test_keyring.moc"

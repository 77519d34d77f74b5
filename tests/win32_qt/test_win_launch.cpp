// Starting the SA-MP client on Windows: set_samp_gta_path writing HKCU\Software\SAMP\gta_sa_exe,
// its failure for a folder without the game and the launch's report of it, and the client started
// with CreateProcessW from a game folder whose name holds a space and "Ș".
#include "win_test_support.h"

#include "utils/errors.h"
#include "utils/key_store.h"
#include "utils/registry_path.h"
#include "utils/startup.h"

#include "platform/win32_api.h"
#include "win32/replaced_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {

// The registry refuses to open the SA-MP key for writing.
LONG WINAPI refused_open_key(HKEY, const wchar_t*, DWORD, REGSAM, HKEY*) {
    return ERROR_ACCESS_DENIED;
}

} // namespace

class TestWinLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { close_game_windows(); }

    void game_path_in_the_registry_data() {
        QTest::addColumn<QString>("folder_name");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("forward_slashes");
        QTest::newRow("plain") << QStringLiteral("GTA San Andreas") << QString() << false;
        QTest::newRow("Romanian and CJK") << QStringLiteral("Jocuri Ș\\游戏 GTA") << QString() << false;
        QTest::newRow("trailing backslash") << QStringLiteral("GTA Ș") << QStringLiteral("\\") << false;
        QTest::newRow("trailing slash") << QStringLiteral("GTA Ș") << QStringLiteral("/") << false;
        // Qt's folder dialog hands folders back with forward slashes.
        QTest::newRow("forward slashes") << QStringLiteral("Jocuri\\GTA Ș") << QString() << true;
    }
    void game_path_in_the_registry() {
        QFETCH(QString, folder_name);
        QFETCH(QString, separator);
        QFETCH(bool, forward_slashes);
        WinTestEnvironment env;
        QVERIFY(REGISTRY_AVAILABLE);
        QString folder = make_game_folder(env.make_folder(folder_name), GameFile::placeholder);
        if (forward_slashes)
            folder = QDir::fromNativeSeparators(folder);
        // The name is joined without a second separator: a trailing one is kept as given.
        const QString expected =
            folder + (separator.isEmpty() ? QStringLiteral("\\") : separator) + QStringLiteral("gta_sa.exe");
        QByteArray console;
        {
            StdoutCapture out;
            set_samp_gta_path(folder + separator);
            console = out.bytes().replace("\r\n", "\n");
        }
        const auto value = registry_value(SAMP_KEY, QStringLiteral("gta_sa_exe"));
        QVERIFY(value.has_value());
        QCOMPARE(value->type, DWORD(REG_SZ));
        QCOMPARE(value->text().value_or(QStringLiteral("<not text>")), expected);
        QVERIFY(QFileInfo(expected).isFile());
        QCOMPARE(console, "[INFO] Am setat gta_sa_exe la " + expected.toUtf8() + "\n");
    }

    void folder_without_the_game() {
        WinTestEnvironment env;
        const QString with_game = make_game_folder(env.make_folder(QStringLiteral("GTA")), GameFile::placeholder);
        set_samp_gta_path(with_game);
        const QString folder = make_game_folder(env.make_folder(QStringLiteral("Fără joc Ș")), GameFile::none);
        try {
            set_samp_gta_path(folder);
            QFAIL("no failure for a folder without gta_sa.exe");
        } catch (const GameNotFoundError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Nu am găsit gta_sa.exe în ") + folder);
        }
        // The value written before stays.
        QCOMPARE(registry_value(SAMP_KEY, QStringLiteral("gta_sa_exe"))->text(),
                 std::optional(with_game + QStringLiteral("\\gta_sa.exe")));
    }

    // A registry that refuses the write is only a warning: the launch goes on and starts the client.
    void registry_refusal_is_a_warning() {
        WinTestEnvironment env;
        const QString folder = make_game_folder(env.make_folder(QStringLiteral("GTA Ș")), GameFile::placeholder);
        ReplacedEntry open(platform::win32::registry_api().open_key, refused_open_key);
        ModalWatcher modals;
        auto window = make_window();
        window->config["accounts"] = Json::array(
            {account_record(QStringLiteral("Dravik"), encrypt_password(QStringLiteral("secret")), folder, 50)});
        window->save_config();
        window->refresh_account_list();
        QByteArray console;
        {
            StdoutCapture out;
            window->btn_launch->click();
            QTRY_VERIFY_WITH_TIMEOUT(client_launch(folder).has_value(), 15000);
            console = out.bytes().replace("\r\n", "\n");
        }
        QCOMPARE(console, ("[WARN] Nu am putut seta registry SAMP: [WinError 5] " + system_text(ERROR_ACCESS_DENIED) +
                           QStringLiteral("\n"))
                              .toUtf8());
        QVERIFY(!registry_value(SAMP_KEY, QStringLiteral("gta_sa_exe")).has_value());
        QVERIFY(open_temp_messages(window.get()).isEmpty());
        QCOMPARE(window->btn_launch->text(), QStringLiteral("Cancel process"));
        window->btn_launch->click();
        QTRY_VERIFY(!window->_launch_sequence_active);
        QCOMPARE(modals.seen().size(), 0);
    }

    // The launch reports the failure and starts no client.
    void launch_into_a_folder_without_the_game() {
        WinTestEnvironment env;
        const QString folder = make_game_folder(env.make_folder(QStringLiteral("Fără joc Ș")), GameFile::none);
        ModalWatcher modals;
        auto window = make_window();
        window->config["accounts"] = Json::array(
            {account_record(QStringLiteral("Dravik"), encrypt_password(QStringLiteral("secret")), folder, 5)});
        window->save_config();
        window->refresh_account_list();
        window->btn_launch->click();
        QTRY_VERIFY(!open_temp_messages(window.get()).isEmpty());
        const TempMessage message = open_temp_messages(window.get()).first();
        QCOMPARE(message.title, QStringLiteral("Eroare"));
        QCOMPARE(message.text, QStringLiteral("Nu am putut porni SA:MP:\nNu am găsit gta_sa.exe în ") + folder);
        QTRY_VERIFY(!window->_launch_sequence_active);
        QCOMPARE(window->btn_launch->text(), QStringLiteral("🚀 Launch all"));
        QTest::qWait(1500);
        QVERIFY(!client_launch(folder).has_value());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("\\launch.part")));
        QVERIFY(!registry_value(SAMP_KEY, QStringLiteral("gta_sa_exe")).has_value());
        QCOMPARE(modals.seen().size(), 0);
    }

    // CreateProcessW of a real samp.exe: the program path as given, the server and the nickname as
    // separate arguments, the launcher's working folder, and the registry value it reads.
    void client_started_with_exact_arguments_data() {
        QTest::addColumn<QString>("nickname");
        QTest::newRow("plain") << QStringLiteral("Dravik");
        QTest::newRow("space and Romanian letters") << QStringLiteral("Ion Ștefănescu");
        QTest::newRow("CJK") << QStringLiteral("李小龙");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\");
    }
    void client_started_with_exact_arguments() {
        QFETCH(QString, nickname);
        WinTestEnvironment env;
        const QString folder =
            make_game_folder(env.make_folder(QStringLiteral("Jocuri\\GTA San Andreas Ș")), GameFile::placeholder);
        const QString working = env.make_folder(QStringLiteral("lansator"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working));
        auto window = make_window();
        window->config["accounts"] =
            Json::array({account_record(nickname, encrypt_password(QStringLiteral("secret")), folder, 50)});
        window->save_config();
        window->refresh_account_list();
        window->btn_launch->click();
        QTRY_VERIFY_WITH_TIMEOUT(client_launch(folder).has_value(), 15000);
        const ClientLaunch launch = *client_launch(folder);
        const QString client = folder + QStringLiteral("\\samp.exe");
        QCOMPARE(launch.arguments,
                 (QStringList{client, LOOPBACK_HOST + QStringLiteral(":7777"), QStringLiteral("-n") + nickname}));
        QCOMPARE(QDir::toNativeSeparators(launch.working_folder), working);
        QVERIFY(launch.command_line.startsWith(QLatin1Char('"') + client + QLatin1Char('"')));
        QCOMPARE(registry_value(SAMP_KEY, QStringLiteral("gta_sa_exe"))->text(),
                 std::optional(folder + QStringLiteral("\\gta_sa.exe")));
        // The launch waits its 50 s now; cancelling ends it without typing anywhere.
        QCOMPARE(window->btn_launch->text(), QStringLiteral("Cancel process"));
        window->btn_launch->click();
        QTRY_VERIFY(!window->_launch_sequence_active);
        QVERIFY(QDir::setCurrent(previous));
    }
};

QTEST_MAIN(TestWinLaunch)
#include "test_win_launch.moc"

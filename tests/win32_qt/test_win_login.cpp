// The login end to end on the real Win32 desktop: the launch starts the recording samp.exe, which
// starts the game stand-in gta_sa.exe from the registry value the launch wrote; its window comes
// to the front, and after the account's delay the program types into it. The stand-in records
// every WM_CHAR, WM_KEYDOWN and WM_KEYUP it receives and its minimising. The first login's F9
// mode is driven by a real F9 sent with SendInput.
#include "win_test_support.h"

#include "account_store.h"
#include "platform/desktop.h"
#include "utils/key_store.h"
#include "utils/startup.h"

#include <QPushButton>
#include <QTest>

namespace {

void send_f9(bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F9;
    input.ki.wScan = WORD(MapVirtualKeyW(VK_F9, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// The events that came from the program: the stand-in's own lines (its window, its place in front)
// and the F9 key that the test itself pressed are left out.
QStringList program_events(const QStringList& events) {
    QStringList result;
    for (const QString& event : events)
        if (event != QStringLiteral("window") && event != QStringLiteral("ready") &&
            !event.startsWith(QStringLiteral("deactivated")) && event != QStringLiteral("keydown 120") &&
            event != QStringLiteral("keyup 120"))
            result << event;
    return result;
}

} // namespace

class TestWinLogin : public QObject {
    Q_OBJECT

    static bool idle(const DezeVazavuze& window) {
        return !window._launch_sequence_active && window.btn_launch->text() == QStringLiteral("🚀 Launch all");
    }

private Q_SLOTS:
    void init() { QVERIFY(platform::system_desktop().available()); }
    void cleanup() { close_game_windows(); }

    void login_types_into_the_game_data() {
        QTest::addColumn<bool>("auto_sleep");
        QTest::addColumn<bool>("minimize");
        QTest::newRow("password, /sleep, minimise") << true << true;
        QTest::newRow("password, /sleep") << true << false;
        QTest::newRow("password only") << false << false;
        QTest::newRow("password, no /sleep, minimise setting on") << false << true;
    }
    void login_types_into_the_game() {
        QFETCH(bool, auto_sleep);
        QFETCH(bool, minimize);
        WinTestEnvironment env;
        const QString folder =
            make_game_folder(env.make_folder(QStringLiteral("Jocuri\\GTA San Andreas Ș")), GameFile::window);
        const QString password = QStringLiteral("Parolă!ș9");
        WindowEnvironment environment;
        environment.clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
        ModalWatcher modals;
        auto window = make_window(environment);
        window->config["auto_sleep"] = auto_sleep;
        window->config["minimize_after_login"] = minimize;
        window->config["accounts"] =
            Json::array({account_record(QStringLiteral("Ion Ș"), encrypt_password(password), folder, 1)});
        window->save_config();
        window->refresh_account_list();

        StdoutCapture out;
        window->btn_launch->click();
        QTRY_VERIFY_WITH_TIMEOUT(client_launch(folder).has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 30000);
        const auto report = [&] {
            return (QStringLiteral("game events: ") + game_events(folder).join(QStringLiteral(", ")) +
                    QStringLiteral("; console: ") + out.text())
                .toUtf8();
        };

        QStringList expected = typed_events(password);
        if (auto_sleep) {
            expected << typed_events(QStringLiteral("t"), false) << typed_events(QStringLiteral("/sleep"));
            if (minimize)
                expected << QStringLiteral("minimized");
        }
        // The last events may still be on their way through the stand-in's queue.
        (void)QTest::qWaitFor([&] { return program_events(game_events(folder)) == expected; }, 5000);
        QVERIFY2(program_events(game_events(folder)) == expected, report().constData());
        QVERIFY2(game_events(folder).contains(QStringLiteral("ready")), report().constData());
        QVERIFY(window->config["accounts"][0]["last_connected"] == Json("2024-05-06 07:08:09"));
        QTest::qWait(700);
        QCOMPARE(program_events(game_events(folder)), expected);
        QCOMPARE(modals.seen().size(), 0);
    }

    // The first login waits for F9 in the game's login dialog: the real key, sent with SendInput
    // while the game is in front, starts the typing and the measured delay is kept. A press that
    // is over before the next poll counts as well: the key state reports it as pressed since the
    // last reading.
    void first_login_waits_for_f9_data() {
        QTest::addColumn<bool>("released_before_the_poll");
        QTest::newRow("held until typed") << false;
        QTest::newRow("pressed and released between two polls") << true;
    }
    void first_login_waits_for_f9() {
        QFETCH(bool, released_before_the_poll);
        WinTestEnvironment env;
        const QString folder = make_game_folder(env.make_folder(QStringLiteral("GTA Ș")), GameFile::window);
        const QString password = QStringLiteral("f9-parolă");
        ModalWatcher modals;
        auto window = make_window();
        window->config["auto_sleep"] = false;
        window->config["accounts"] = Json::array(
            {account_record(QStringLiteral("Dravik"), encrypt_password(password), folder, to_json(F9_DELAY_MARKER))});
        window->save_config();
        window->refresh_account_list();

        StdoutCapture out;
        window->btn_launch->click();
        QTRY_VERIFY_WITH_TIMEOUT(game_events(folder).contains(QStringLiteral("ready")), 20000);
        // Nothing is typed while F9 has not been pressed.
        QTest::qWait(1500);
        QCOMPARE(program_events(game_events(folder)), QStringList());
        QVERIFY(window->_launch_sequence_active);

        send_f9(true);
        if (released_before_the_poll)
            send_f9(false);
        (void)QTest::qWaitFor([&] { return !program_events(game_events(folder)).isEmpty(); }, 10000);
        QVERIFY2(
            !program_events(game_events(folder)).isEmpty(),
            (game_events(folder).join(QStringLiteral(", ")) + QStringLiteral("; ") + out.text()).toUtf8().constData());
        if (!released_before_the_poll)
            send_f9(false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*window), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(program_events(game_events(folder)), typed_events(password), 5000);
        // The F9 press reached the game window too, before anything was typed.
        const QStringList events = game_events(folder);
        QVERIFY(events.indexOf(QStringLiteral("keydown 120")) >= 0);
        QVERIFY(events.indexOf(QStringLiteral("keydown 120")) < events.indexOf(typed_events(password).first()));

        // The measured time is at least 5 s, plus the 2 s margin, at most 60 s.
        const Json& delay = window->config["accounts"][0]["delay"];
        QVERIFY(delay.is_number_integer());
        QVERIFY(delay.get<int>() >= 7 && delay.get<int>() <= 60);
        QVERIFY(out.text().contains(
            QStringLiteral("[INFO] Delay salvat automat: %1s pentru 'Dravik'").arg(delay.get<int>())));
        QCOMPARE(window->account_table->item(0, 3)->text(), QString::number(std::clamp(delay.get<int>(), 5, 50)));
        QVERIFY(!out.text().contains(password));
        QCOMPARE(modals.seen().size(), 0);
    }
};

QTEST_MAIN(TestWinLogin)
#include "test_win_login.moc"

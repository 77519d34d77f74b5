// Typing the password: the focus rounds and their timing, what follows the password by the two
// settings, and the failures that end a sequence.
#include "launch_fixture.h"

#include <QElapsedTimer>
#include <QMessageBox>

using Kind = RecordingDesktop::Event::Kind;

// The accounts here wait no delay: the typing starts as soon as the client has.
class TestLoginTyping : public LaunchTestCase {
    Q_OBJECT

private Q_SLOTS:
    // The game comes to the front at the ninth check, about 4000 ms after the first.
    void focus_found_at_the_ninth_check() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_option("auto_sleep", false);
        const QString game = w->desktop.front_program;
        w->desktop.front_program = QStringLiteral("C:\\Windows\\explorer.exe");
        QElapsedTimer since_first_check;
        w->desktop.on_foreground_query = [&] {
            if (w->desktop.foreground_program_queries == 1)
                since_first_check.start();
            if (w->desktop.foreground_program_queries == 9)
                w->desktop.front_program = game;
        };
        w->set_accounts(Json::array({account_record("Dravik", folder, 0, token)}));
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 8000);
        QVERIFY(since_first_check.elapsed() >= 3900);
        QCOMPARE(w->desktop.foreground_program_queries, 9);
        // After the first check (at once, the delay being 0), each one from its own 500 ms timer.
        QCOMPARE(w->desktop.foreground_query_timers.mid(1), QList<int>(8, 500));
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("secret"));
        QTRY_VERIFY(w->idle());
        QVERIFY(!out.text().contains(QStringLiteral("[WARN]")));
    }

    // Never in front: 11 checks, the warning, 3000 ms, 11 more, then "Eroare focus" and the end
    // of the whole sequence.
    void focus_never_found() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        const QString second_folder = make_game_folder(*env, QStringLiteral("second"));
        StdoutCapture out;
        w->desktop.front_program = QStringLiteral("C:\\Windows\\explorer.exe");
        const QString warning = QStringLiteral("[WARN] Dravik: Fereastra nu e activă, reîncerc peste 3 secunde...");
        bool warned_before_eleventh = true;
        bool warned_before_twelfth = false;
        QElapsedTimer since_first_check;
        qint64 twelfth_at = 0;
        w->desktop.on_foreground_query = [&] {
            const int query = w->desktop.foreground_program_queries;
            if (query == 1)
                since_first_check.start();
            if (query == 11)
                warned_before_eleventh = out.text().contains(warning);
            if (query == 12) {
                warned_before_twelfth = out.text().contains(warning);
                twelfth_at = since_first_check.elapsed();
            }
        };
        w->set_accounts(Json::array(
            {account_record("Dravik", folder, 0, token), account_record("Second", second_folder, 1, token)}));
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(!open_temp_messages(w->window.get()).isEmpty(), 20000);
        const qint64 message_at = since_first_check.elapsed();
        const auto messages = open_temp_messages(w->window.get());
        QCOMPARE(messages[0].title, QStringLiteral("Eroare focus"));
        QCOMPARE(messages[0].text, QStringLiteral("Fereastra GTA SA pentru Dravik nu este activă!\n"
                                                  "Parola NU a fost tastată nici la a doua încercare."));
        QCOMPARE(messages[0].timeout_ms, 4000);
        QVERIFY(!warned_before_eleventh);
        QVERIFY(warned_before_twelfth);
        QVERIFY(twelfth_at >= 7900); // 10 spacings of 500 ms, then the 3000 ms pause
        QVERIFY(message_at >= 12900);
        // Round one at once and every 500 ms, the second round 3000 ms after the eleventh check.
        QList<int> schedule = QList<int>(10, 500);
        schedule << 3000 << QList<int>(10, 500);
        QCOMPARE(w->desktop.foreground_query_timers.mid(1), schedule);
        QVERIFY(w->idle());
        QCOMPARE(out.text().count(warning), 1);
        QTest::qWait(2500);
        QCOMPARE(w->desktop.foreground_program_queries, 22);
        QVERIFY(w->desktop.posts().isEmpty());
        QVERIFY(client_args(second_folder).isEmpty());
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09")); // the launch time stays
    }

    // What follows the password's Enter, by the "/sleep" and minimise settings.
    void settings_decide_what_follows_the_password_data() {
        QTest::addColumn<bool>("auto_sleep");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<QString>("after_password");
        QTest::addColumn<int>("minimized");
        QTest::newRow("both on") << true << true << "t/sleep" << 1;
        QTest::newRow("sleep only") << true << false << "t/sleep" << 0;
        QTest::newRow("minimise only") << false << true << "" << 0;
        QTest::newRow("both off") << false << false << "" << 0;
    }
    void settings_decide_what_follows_the_password() {
        QFETCH(bool, auto_sleep);
        QFETCH(bool, minimize);
        QFETCH(QString, after_password);
        QFETCH(int, minimized);
        const QString token = encrypt_password(QStringLiteral("pw"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", auto_sleep);
        w->set_option("minimize_after_login", minimize);
        w->set_accounts(Json::array({account_record("Dravik", folder, 0, token)}));
        w->click_launch();
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(8, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 5000);
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("pw") + after_password);
        QCOMPARE(w->count_events(Kind::EnterUp), after_password.isEmpty() ? 1 : 2);
        QCOMPARE(w->count_events(Kind::Minimize), minimized);
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 08:00:00"));
    }

    // A desktop without the window interface: the modal box, nothing typed, the sequence over.
    void missing_window_interface_ends_the_sequence() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        const QString second_folder = make_game_folder(*env, QStringLiteral("second"));
        w->desktop.is_available = false;
        w->set_accounts(Json::array(
            {account_record("Dravik", folder, 0, token), account_record("Second", second_folder, 1, token)}));
        ModalWatcher watcher;
        w->click_launch();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.seen().size(), 1, 3000);
        QCOMPARE(watcher.seen()[0].class_name, QStringLiteral("QMessageBox"));
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Eroare Dependință"));
        QCOMPARE(watcher.seen()[0].text,
                 QStringLiteral("Librăria 'user32.dll' nu este disponibilă.\nAuto-typing este dezactivat."));
        QTRY_VERIFY(w->idle());
        QTest::qWait(2500);
        QVERIFY(w->desktop.events.isEmpty());
        QCOMPARE(w->desktop.foreground_program_queries, 0);
        QVERIFY(client_args(second_folder).isEmpty());
    }

    // Posting the password fails (the window is gone): a console line, the sequence over.
    void typing_failure_ends_the_sequence() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        const QString second_folder = make_game_folder(*env, QStringLiteral("second"));
        StdoutCapture out;
        w->desktop.fail_posts = true;
        w->set_accounts(Json::array(
            {account_record("Dravik", folder, 0, token), account_record("Second", second_folder, 1, token)}));
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(
            console_lines(out.text())
                .contains(QStringLiteral("[ERROR] Win32 API typing error: Invalid window handle.")),
            3000);
        QVERIFY(w->idle());
        QTest::qWait(2500);
        QVERIFY(client_args(second_folder).isEmpty());
        QVERIFY(!out.text().contains(QStringLiteral("secret")));
    }

    // The "/sleep" keys cannot be posted (the window in front has gone): the program goes on, the
    // sequence ends with a console line, and the login time is not recorded.
    void sleep_step_failure_does_not_end_the_program() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_accounts(Json::array({account_record("Dravik", folder, 0, token)}));
        w->click_launch();
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(8, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        w->desktop.fail_posts = true;
        QTRY_VERIFY_WITH_TIMEOUT(
            console_lines(out.text()).contains(QStringLiteral("[ERROR] /sleep typing error: Invalid window handle.")),
            3000);
        QVERIFY(w->idle());
        QCOMPARE(w->count_events(Kind::Minimize), 0);
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
    }
};

QTEST_MAIN(TestLoginTyping)
#include "test_login_typing.moc"

// Typing the password: the focus rounds and their timing, the F9 measurement, what follows the
// password by the two settings, and the failures that end a sequence.
#include "launch_fixture.h"

#include "utils/automation.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSet>

#include <chrono>

using Kind = RecordingDesktop::Event::Kind;

namespace {

// Seconds since the epoch, the clock the F9 measurement counts on.
double wall_clock_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The intervals in after that were not in before, each as often as it was added.
QList<int> added_intervals(const QList<int>& before, QList<int> after) {
    for (int interval : before)
        after.removeOne(interval);
    return after;
}

} // namespace

class TestLoginTyping : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<LaunchWindow> w;

private Q_SLOTS:
    void init() {
        env = std::make_unique<TestEnvironment>();
        w = std::make_unique<LaunchWindow>();
    }
    void cleanup() {
        w.reset();
        env.reset();
    }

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
        w->set_accounts(Json::array({account_record("Dravik", folder, 1, token)}));
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 8000);
        QVERIFY(since_first_check.elapsed() >= 3900);
        QCOMPARE(w->desktop.foreground_program_queries, 9);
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
            {account_record("Dravik", folder, 1, token), account_record("Second", second_folder, 1, token)}));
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
        QVERIFY(w->idle());
        QCOMPARE(out.text().count(warning), 1);
        QTest::qWait(2500);
        QCOMPARE(w->desktop.foreground_program_queries, 22);
        QVERIFY(w->desktop.posts().isEmpty());
        QVERIFY(client_args(second_folder).isEmpty());
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09")); // the launch time stays
    }

    // F9 already pressed at the first poll: the shortest measurement, 7 s, is stored and shown,
    // and the typing goes on at once.
    void f9_at_the_first_poll_stores_seven_data() {
        QTest::addColumn<bool>("has_delay_field");
        QTest::newRow("marker") << true;
        QTest::newRow("no delay field") << false;
    }
    void f9_at_the_first_poll_stores_seven() {
        QFETCH(bool, has_delay_field);
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_option("auto_sleep", false);
        w->desktop.f9 = [] { return true; };
        Json record = account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token);
        if (!has_delay_field)
            record.erase("delay");
        w->set_accounts(Json::array({record}));
        w->click_launch();
        QVERIFY(out.text().contains(
            QStringLiteral("[INFO] Prima conectare pentru 'Dravik' — modul F9 activ (fără mesaj).")));
        QVERIFY(open_temp_messages(w->window.get()).isEmpty());
        QCOMPARE(w->last_connected(0), QStringLiteral("-")); // nothing recorded before the F9
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 2000);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(w->window->account_table->item(0, 3)->text(), QStringLiteral("7"));
        QVERIFY(out.text().contains(QStringLiteral("[INFO] Delay salvat automat: 7s pentru 'Dravik'")));
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("secret"));
        QTRY_VERIFY(w->idle());
    }

    // F9 pressed later: whole seconds since the client start, plus 2.
    void f9_measures_the_time_since_the_client_start() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", false);
        QElapsedTimer since_launch;
        w->desktop.f9 = [&] { return since_launch.elapsed() >= 6200; };
        w->set_accounts(Json::array({account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token)}));
        since_launch.start();
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 9000);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("8"));
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
    }

    // The measurement at the poll that sees F9, from the time since the client start: whole
    // seconds, at least 5 and at most 60, plus 2, and never more than 60.
    void f9_measurement_limits_data() {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("stored");
        QTest::newRow("0.05 s") << 0.05 << 7;
        QTest::newRow("4.9 s") << 4.9 << 7;
        QTest::newRow("12.9 s") << 12.9 << 14;
        QTest::newRow("57.5 s") << 57.5 << 59;
        QTest::newRow("58.5 s") << 58.5 << 60;
        QTest::newRow("75 s") << 75.0 << 60;
        QTest::newRow("a day") << 86400.0 << 60;
        QTest::newRow("clock moved far ahead") << 1e10 << 60;
        QTest::newRow("clock set back") << -3600.0 << 7;
    }
    void f9_measurement_limits() {
        QFETCH(double, elapsed);
        QFETCH(int, stored);
        const QString token = encrypt_password(QStringLiteral("secret"));
        w->set_option("auto_sleep", false);
        w->desktop.f9 = [] { return true; };
        w->set_accounts(Json::array({account_record("Dravik", make_game_folder(*env, QStringLiteral("game")),
                                                    F9_DELAY_MARKER.toStdString(), token)}));
        w->window->_poll_f9(w->window->_launch_sequence_id, wall_clock_now() - elapsed, 0, QStringLiteral("Dravik"),
                            QStringLiteral("secret"), false);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QString::number(stored));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["delay"].dump()), QString::number(stored));
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("secret")); // typed at once
    }

    // The F9 wait reads the key 50 ms after the client start and then every 50 ms, each poll
    // scheduling the next, until the key is seen.
    void f9_is_polled_every_50_ms() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        int f9_reads = 0;
        w->desktop.f9 = [&] {
            ++f9_reads;
            return false;
        };
        w->set_accounts(Json::array({account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token)}));
        const QList<int> before_launch = pending_single_shot_intervals();
        w->click_launch();
        QCOMPARE(added_intervals(before_launch, pending_single_shot_intervals()), QList<int>{50});
        QTRY_VERIFY(f9_reads >= 2);
        const QList<int> before_poll = pending_single_shot_intervals();
        w->window->_poll_f9(w->window->_launch_sequence_id, wall_clock_now(), 0, QStringLiteral("Dravik"),
                            QStringLiteral("secret"), false);
        QCOMPARE(added_intervals(before_poll, pending_single_shot_intervals()), QList<int>{50});
        QVERIFY(w->desktop.posts().isEmpty());
        w->click_launch(); // cancel: the polls stop
    }

    // The keystroke services alone: each character is followed by its own random pause of 20 to
    // 50 ms, the last one included, and Enter is a key-down and key-up 50 ms apart.
    void typing_rhythm() {
        w->desktop.real_pauses = false;
        const QString text = QString(QStringLiteral("parolă")).repeated(40);
        send_text_win32(w->desktop, 7, text);
        const auto& events = w->desktop.events;
        QCOMPARE(events.size(), 2 * text.size());
        QSet<qint64> pauses;
        for (qsizetype i = 0; i < events.size(); i += 2) {
            QCOMPARE(events[i].kind, Kind::Char);
            QCOMPARE(events[i + 1].kind, Kind::Pause);
            QVERIFY2(events[i + 1].pause_ms >= 20 && events[i + 1].pause_ms <= 50,
                     qPrintable(QString::number(events[i + 1].pause_ms)));
            pauses.insert(events[i + 1].pause_ms);
        }
        QVERIFY(pauses.size() > 1); // drawn afresh for each character
        QCOMPARE(w->desktop.text_posted_to(7), text);

        w->desktop.events.clear();
        send_enter_win32(w->desktop, 7);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].kind, Kind::EnterDown);
        QCOMPARE(events[1].kind, Kind::Pause);
        QCOMPARE(events[1].pause_ms, qint64(50));
        QCOMPARE(events[2].kind, Kind::EnterUp);
        QCOMPARE(events[2].window, platform::WindowHandle(7));

        w->desktop.events.clear();
        send_text_win32(w->desktop, 7, QString());
        QVERIFY(events.isEmpty()); // nothing posted, no pause
    }

    // Minimising acts only on the game's window in front; another program in front, or no
    // window at all, is left alone.
    void minimising_touches_only_the_game_data() {
        QTest::addColumn<QString>("front_program");
        QTest::addColumn<int>("minimized");
        QTest::newRow("the game") << "C:\\Games\\GTA San Andreas\\gta_sa.exe" << 1;
        QTest::newRow("the game, other letter case") << "D:\\GTA\\GTA_SA.EXE" << 1;
        QTest::newRow("another program") << "C:\\Windows\\notepad.exe" << 0;
        QTest::newRow("a name containing the game's") << "C:\\Tools\\gta_sa.exe.bak" << 0;
        QTest::newRow("no program") << "" << 0;
    }
    void minimising_touches_only_the_game() {
        QFETCH(QString, front_program);
        QFETCH(int, minimized);
        w->desktop.front_window = 42;
        w->desktop.front_program = front_program;
        minimize_gta_window(w->desktop);
        QCOMPARE(w->count_events(Kind::Minimize), minimized);
        if (minimized)
            QCOMPARE(w->desktop.events[0].window, platform::WindowHandle(42));
    }

    // Without the Windows interface every service does nothing: no key state, no foreground
    // program, nothing posted, no pause, nothing minimised.
    void services_without_the_window_interface() {
        w->desktop.is_available = false;
        bool f9_read = false;
        w->desktop.f9 = [&] {
            f9_read = true;
            return true;
        };
        QVERIFY(!is_gta_active(w->desktop));
        QVERIFY(!is_f9_pressed(w->desktop));
        send_text_win32(w->desktop, 1, QStringLiteral("secret"));
        send_enter_win32(w->desktop, 1);
        minimize_gta_window(w->desktop);
        QVERIFY(w->desktop.events.isEmpty());
        QCOMPARE(w->desktop.foreground_program_queries, 0);
        QVERIFY(!f9_read);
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
        w->set_accounts(Json::array({account_record("Dravik", folder, 1, token)}));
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
            {account_record("Dravik", folder, 1, token), account_record("Second", second_folder, 1, token)}));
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
            {account_record("Dravik", folder, 1, token), account_record("Second", second_folder, 1, token)}));
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(
            out.text().contains(QStringLiteral("[ERROR] Win32 API typing error: Invalid window handle.")), 3000);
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
        w->set_accounts(Json::array({account_record("Dravik", folder, 1, token)}));
        w->click_launch();
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(8, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        w->desktop.fail_posts = true;
        QTRY_VERIFY_WITH_TIMEOUT(
            out.text().contains(QStringLiteral("[ERROR] /sleep typing error: Invalid window handle.")), 3000);
        QVERIFY(w->idle());
        QCOMPARE(w->count_events(Kind::Minimize), 0);
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
    }
};

QTEST_MAIN(TestLoginTyping)
#include "test_login_typing.moc"

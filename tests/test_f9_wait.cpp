// The F9 wait of a first login: the polls, the measurement and its limits, and what is stored.
#include "launch_fixture.h"

#include <chrono>

using Kind = RecordingDesktop::Event::Kind;

namespace {

// Seconds since the epoch, the clock the F9 measurement counts on.
double wall_clock_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

class TestF9Wait : public LaunchTestCase {
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(console_lines(out.text())
                    .contains(QStringLiteral("[INFO] Prima conectare pentru 'Dravik' — modul F9 activ (fără mesaj).")));
        QVERIFY(open_temp_messages(w->window.get()).isEmpty());
        QCOMPARE(w->last_connected(0), QStringLiteral("-")); // nothing recorded before the F9
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 2000);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(w->window->account_table->item(0, 3)->text(), QStringLiteral("7"));
        QVERIFY(console_lines(out.text()).contains(QStringLiteral("[INFO] Delay salvat automat: 7s pentru 'Dravik'")));
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("secret"));
        QTRY_VERIFY(w->idle());
    }

    // The F9 step stores, saves and shows the measured delay itself: when the typing after it
    // fails, no finishing step saves or refreshes for it.
    void measured_delay_stays_when_the_typing_then_fails_data() {
        QTest::addColumn<bool>("focus_never_found");
        QTest::newRow("posting the password fails") << false;
        QTest::newRow("both focus rounds fail") << true;
    }
    void measured_delay_stays_when_the_typing_then_fails() {
        QFETCH(bool, focus_never_found);
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->desktop.f9 = [] { return true; };
        if (focus_never_found)
            w->desktop.front_program = QStringLiteral("C:\\Windows\\explorer.exe");
        else
            w->desktop.fail_posts = true;
        w->set_accounts(Json::array({account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token)}));
        w->click_launch();
        if (focus_never_found)
            QTRY_VERIFY_WITH_TIMEOUT(!open_temp_messages(w->window.get()).isEmpty(), 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(out.text().contains(QStringLiteral("[ERROR] Win32 API typing error: ")), 3000);
        QVERIFY(w->idle());
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["delay"].dump()), QStringLiteral("7"));
        QCOMPARE(w->window->account_table->item(0, 3)->text(), QStringLiteral("7"));
        QCOMPARE(w->last_connected(0), QStringLiteral("-"));
        QVERIFY(w->desktop.posts().isEmpty());
    }

    // F9 pressed later: whole seconds since the client start, plus 2. The press is timed from the
    // moment the launch click has returned, by which the client has started and the measurement
    // base is read: so at least 6.4 s have passed at the poll that sees it, however slowly the
    // client started, and less than 7 unless that poll comes 0.6 s late.
    void f9_measures_the_time_since_the_client_start() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", false);
        double started = 1e300; // no press before the click has returned
        w->desktop.f9 = [&] { return wall_clock_now() - started >= 6.4; };
        w->set_accounts(Json::array({account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token)}));
        const QList<int> before = pending_single_shot_intervals();
        w->click_launch();
        started = wall_clock_now();
        QCOMPARE(single_shots_added_since(before), QList<int>{50});
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 12000);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("8"));
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(w->desktop.events[0].timer_ms, 50); // typed by the poll that saw F9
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

    // Without the key-state interface F9 never reads as pressed: the first poll, 50 ms after the
    // client start, ends the wait as the typing would, with the dependency box. Nothing is stored,
    // and the sequence is over: its next account does not start.
    void missing_key_state_interface_ends_the_wait() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        const QString second_folder = make_game_folder(*env, QStringLiteral("second"));
        w->desktop.is_available = false;
        bool f9_read = false;
        w->desktop.f9 = [&] {
            f9_read = true;
            return true;
        };
        w->set_accounts(Json::array({account_record("Dravik", folder, F9_DELAY_MARKER.toStdString(), token),
                                     account_record("Second", second_folder, 20, token)}));
        QElapsedTimer since_launch;
        qint64 box_ms = -1;
        ModalWatcher watcher([&](QWidget* modal) {
            box_ms = since_launch.elapsed();
            ModalWatcher::close_modal(modal);
        });
        since_launch.start();
        w->click_launch();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.seen().size(), 1, 3000);
        QVERIFY2(box_ms >= 50 && box_ms < 1500, qPrintable(QString::number(box_ms)));
        QCOMPARE(watcher.seen()[0].class_name, QStringLiteral("QMessageBox"));
        QCOMPARE(watcher.seen()[0].title, QStringLiteral("Eroare Dependință"));
        QCOMPARE(watcher.seen()[0].text,
                 QStringLiteral("Librăria 'user32.dll' nu este disponibilă.\nAuto-typing este dezactivat."));
        QTRY_VERIFY(w->idle());
        QCOMPARE(client_args(folder).size(), 3); // the client did start
        QTest::qWait(2500);                      // past the next account's start, had there been one
        QVERIFY(client_args(second_folder).isEmpty());
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(QString::fromStdString(w->record(0)["delay"].dump()), QStringLiteral("\"Press F9 on dialog login\""));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["delay"].dump()),
                 QStringLiteral("\"Press F9 on dialog login\""));
        QCOMPARE(w->last_connected(0), QStringLiteral("-"));
        QVERIFY(w->desktop.events.isEmpty());
        QVERIFY(!f9_read);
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
        QCOMPARE(single_shots_added_since(before_launch), QList<int>{50});
        QTRY_VERIFY(f9_reads >= 2);
        const QList<int> before_poll = pending_single_shot_intervals();
        w->window->_poll_f9(w->window->_launch_sequence_id, wall_clock_now(), 0, QStringLiteral("Dravik"),
                            QStringLiteral("secret"), false);
        QCOMPARE(single_shots_added_since(before_poll), QList<int>{50});
        QVERIFY(w->desktop.posts().isEmpty());
        w->click_launch(); // cancel: the polls stop
    }
};

QTEST_MAIN(TestF9Wait)
#include "test_f9_wait.moc"

// Ending a launch sequence early: cancelling in every phase, closing the window, and late steps
// of an ended sequence meeting a new one or a changed account list.
#include "launch_fixture.h"

using Kind = RecordingDesktop::Event::Kind;

class TestLaunchCancel : public LaunchTestCase {
    Q_OBJECT

private Q_SLOTS:
    // A cancel click in every phase of an account: the button shows "Cancelling..." at once and
    // is back 1000 ms later, the pending step of the account stops it, and the second account of
    // the sequence is never launched. Each row then waits until the last step the first account
    // still had pending has fired, however late the load makes it, and no longer.
    void cancel_in_every_phase_data() {
        QTest::addColumn<QString>("phase");
        // The interval of the step the row still has pending at the cancel: the 2 s delay step,
        // the next poll, the next focus check, the minimising, the 2000 ms step before the next
        // account.
        QTest::addColumn<int>("pending_ms");
        QTest::addColumn<int>("end_lines"); // end-of-sequence console lines
        QTest::newRow("during the delay") << "delay" << 2000 << 0;
        QTest::newRow("during the F9 wait") << "f9" << 50 << 0;
        QTest::newRow("during the focus checks") << "checks" << 500 << 0;
        QTest::newRow("within the 1200 ms after the password") << "sleep" << 500 << 0;
        QTest::newRow("during the pause before the next account") << "pause" << 2000 << 1;
    }
    void cancel_in_every_phase() {
        QFETCH(QString, phase);
        QFETCH(int, pending_ms);
        QFETCH(int, end_lines);
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString bravo = encrypt_password(QStringLiteral("bravo"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        int f9_reads = 0;
        w->desktop.f9 = [&] {
            ++f9_reads;
            return false;
        };
        if (phase == QStringLiteral("checks"))
            w->desktop.front_program = QStringLiteral("C:\\Windows\\notepad.exe");
        const Json first_delay = phase == QStringLiteral("f9")      ? Json(F9_DELAY_MARKER.toStdString())
                                 : phase == QStringLiteral("delay") ? Json(2)
                                                                    : Json(1);
        w->set_accounts(Json::array(
            {account_record("Ana", folder, first_delay, alpha), account_record("Bogdan", folder, 1, bravo)}));
        const QString stored_before = QString::fromStdString(stored_accounts(*env).dump());
        w->click_launch();
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0));

        if (phase == QStringLiteral("delay"))
            QTest::qWait(300);
        else if (phase == QStringLiteral("f9"))
            QTRY_VERIFY_WITH_TIMEOUT(f9_reads >= 3, 2000);
        else if (phase == QStringLiteral("checks"))
            QTRY_VERIFY_WITH_TIMEOUT(w->desktop.foreground_program_queries >= 2, 3000);
        else if (phase == QStringLiteral("sleep"))
            QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(w->window->current_launch_index == 1, 5000);

        const int f9_at_cancel = f9_reads;
        const QList<int> before_cancel = pending_single_shot_intervals();
        w->click_launch();
        QCOMPARE(single_shots_added_since(before_cancel), QList<int>{1000}); // the reset
        QCOMPARE(w->label(), QStringLiteral("Cancelling..."));
        QVERIFY(!w->window->btn_launch->isEnabled());
        if (phase == QStringLiteral("f9")) // the poll pending at the click is the last one
            QTRY_VERIFY_WITH_TIMEOUT(!pending_single_shot_intervals().contains(50), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 5000);
        const int queries_at_reset = w->desktop.foreground_program_queries;
        // The "/sleep" step types for a while before it schedules the minimising: wait for it.
        if (phase == QStringLiteral("sleep"))
            QTRY_COMPARE_WITH_TIMEOUT(w->count_events(Kind::Minimize), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!pending_single_shot_intervals().contains(pending_ms), 10000);
        QTest::qWait(20); // what the step leaves queued

        QVERIFY(w->idle());
        QCOMPARE(client_args(folder).size(), 3); // the second account's client never started
        QVERIFY(!w->desktop.text_posted_to(1).contains(QStringLiteral("bravo")));
        QCOMPARE(out.text().count(QStringLiteral("[INFO] Procesul de login anulat sau finalizat.")), end_lines);
        if (phase == QStringLiteral("sleep") || phase == QStringLiteral("pause")) {
            // The chat command and the minimising still happen after a cancel within the 1200 ms;
            // the login time is recorded only by a finishing step that ran before the cancel.
            QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("alphat/sleep"));
            QCOMPARE(w->count_events(Kind::Minimize), 1);
            QCOMPARE(w->last_connected(0), phase == QStringLiteral("sleep") ? QStringLiteral("2024-05-06 07:08:09")
                                                                            : QStringLiteral("2024-05-06 09:00:00"));
        } else {
            QVERIFY(w->desktop.posts().isEmpty());
        }
        if (phase == QStringLiteral("f9")) {
            QCOMPARE(f9_reads, f9_at_cancel); // a poll after the cancel reads no key
            QCOMPARE(QString::fromStdString(w->record(0)["delay"].get<std::string>()), F9_DELAY_MARKER);
            QCOMPARE(w->last_connected(0), QStringLiteral("-"));
            QCOMPARE(QString::fromStdString(stored_accounts(*env).dump()), stored_before);
        }
        if (phase == QStringLiteral("checks"))
            QVERIFY(w->desktop.foreground_program_queries <= queries_at_reset + 1);
        if (phase == QStringLiteral("delay") || phase == QStringLiteral("checks"))
            QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        QVERIFY(w->window->cancel_login_process);
    }

    void closing_the_window_mid_sequence_data() {
        QTest::addColumn<QString>("phase");
        QTest::newRow("during the delay") << "delay";
        QTest::newRow("during the F9 wait") << "f9";
        QTest::newRow("during the focus checks") << "checks";
    }
    void closing_the_window_mid_sequence() {
        QFETCH(QString, phase);
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        int f9_reads = 0;
        w->desktop.f9 = [&] {
            ++f9_reads;
            return false;
        };
        if (phase == QStringLiteral("checks"))
            w->desktop.front_program = QStringLiteral("C:\\Windows\\notepad.exe");
        const Json delay = phase == QStringLiteral("f9") ? Json(F9_DELAY_MARKER.toStdString()) : Json(1);
        w->set_accounts(
            Json::array({account_record("Ana", folder, delay, alpha), account_record("Bogdan", folder, 1, alpha)}));
        w->window->show();
        w->click_launch();
        if (phase == QStringLiteral("checks"))
            QTRY_VERIFY_WITH_TIMEOUT(w->desktop.foreground_program_queries >= 2, 3000);
        else
            QTest::qWait(300);
        w->window->close();
        QVERIFY(w->window->_shutting_down);
        const int f9_at_close = f9_reads;
        QTest::qWait(1200); // past the pending delay step (1 s from the start) and a focus check
        QVERIFY(w->desktop.posts().isEmpty());
        QVERIFY(f9_reads <= f9_at_close + 1);
        QCOMPARE(client_args(folder).size(), 3);
        QVERIFY(open_temp_messages(w->window.get()).isEmpty());
        QVERIFY(!out.text().contains(QStringLiteral("[ERROR]")));
    }

    // A cancelled sequence's pending delay step fires after a new sequence has started: it must
    // not type into the new one (whose cancel flag is clear again).
    void late_delay_step_does_not_touch_a_new_sequence() {
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString bravo = encrypt_password(QStringLiteral("bravo"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", false);
        w->set_accounts(
            Json::array({account_record("Ana", folder, 3, alpha), account_record("Bogdan", folder, 1, bravo)}));
        w->select_rows({0});
        w->click_launch();
        QTest::qWait(200);
        w->click_launch(); // cancel
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 1500);
        w->select_rows({1});
        w->click_launch();
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 3000); // Bogdan typed and finished
        QTest::qWait(2000);                        // past Ana's delay
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("bravo"));
        QCOMPARE(w->count_events(Kind::EnterUp), 1);
    }

    // The 1000 ms reset of a cancel belongs to the cancelled sequence: when a late step has already
    // ended it and a new sequence runs, that reset leaves the new sequence alone.
    void cancel_reset_does_not_touch_a_new_sequence() {
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString bravo = encrypt_password(QStringLiteral("bravo"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", false);
        w->set_accounts(
            Json::array({account_record("Ana", folder, 1, alpha), account_record("Bogdan", folder, 2, bravo)}));
        w->select_rows({0});
        w->click_launch();
        QTest::qWait(700);
        w->click_launch(); // cancel at ~700 ms; Ana's delay step at 1000 ms ends the sequence
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 900);
        w->select_rows({1});
        w->click_launch(); // a new sequence before the cancel's own reset (~1700 ms)
        QElapsedTimer since_start;
        since_start.start();
        QTest::qWait(1000);
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        QVERIFY(w->window->_launch_sequence_active);
        QVERIFY(w->window->btn_launch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        QVERIFY(since_start.elapsed() >= 1900);
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("bravo"));
    }

    // An account whose place in the list is gone when its login finishes: the result is dropped,
    // no other record changes, and the sequence ends with a console line.
    void result_of_a_vanished_account_is_dropped() {
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_option("minimize_after_login", false);
        w->set_accounts(
            Json::array({account_record("Ana", folder, 5, alpha), account_record("Bogdan", folder, 1, alpha)}));
        w->select_rows({1});
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        w->window->config["accounts"].erase(0); // the list changed under the sequence
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 3000);
        QVERIFY(out.text().contains(QStringLiteral("[ERROR] Login finish error: ")));
        QCOMPARE(w->window->config["accounts"].size(), std::size_t(1));
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09")); // Bogdan's own launch time
    }
};

QTEST_MAIN(TestLaunchCancel)
#include "test_launch_cancel.moc"

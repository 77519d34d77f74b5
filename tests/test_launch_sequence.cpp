// The launch button and the launch sequence: labels, one sequence at a time, the order and timing
// of the accounts, the client start with a real child process, the failures before the client,
// cancelling in every phase, and late steps of an ended sequence.
#include "launch_fixture.h"

#include "build_config.h"

#include <QElapsedTimer>
#include <QFileInfo>

using Kind = RecordingDesktop::Event::Kind;

class TestLaunchSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_follow_the_selection() {
        TestEnvironment env;
        LaunchWindow w;
        Json accounts = Json::array();
        for (const char* nick : {"Ana", "Bogdan", "Cezar"})
            accounts.push_back(account_record(nick, "gAAAA!", "", 5));
        w.set_accounts(accounts);
        QCOMPARE(w.label(), QStringLiteral("🚀 Launch all"));
        w.select_rows({1});
        QCOMPARE(w.label(), QStringLiteral("🔑 Connect"));
        w.select_rows({0, 1, 2});
        QCOMPARE(w.label(), QStringLiteral("🚀 Launch selected (3)"));
        w.window->account_table->clearSelection();
        QCOMPARE(w.label(), QStringLiteral("🚀 Launch all"));
    }

    void empty_list_shows_info_and_starts_nothing() {
        TestEnvironment env;
        LaunchWindow w;
        w.click_launch();
        const auto messages = open_temp_messages(w.window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Info"));
        QCOMPARE(messages[0].text, QStringLiteral("Nu există conturi de pornit."));
        QVERIFY(w.idle());
    }

    // While a sequence runs the button stays its cancel control: selection changes keep the label,
    // the context menu's connect entry starts nothing, and a click cancels.
    void one_sequence_at_a_time() {
        TestEnvironment env;
        TOKEN_OR_SKIP(token, QStringLiteral("secret"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        LaunchWindow w;
        w.set_accounts(
            Json::array({account_record("Ana", token, folder, 2), account_record("Bogdan", token, folder, 2)}));
        w.select_rows({0});
        w.click_launch();
        QCOMPARE(w.label(), QStringLiteral("Cancel process"));
        QVERIFY(w.window->_launch_sequence_active);
        QCOMPARE(w.window->accounts_to_launch_list.size(), 1);

        w.select_rows({0, 1});
        QCOMPARE(w.label(), QStringLiteral("Cancel process"));
        w.window->account_table->clearSelection();
        QCOMPARE(w.label(), QStringLiteral("Cancel process"));

        w.window->launch_account_sequence({LaunchEntry{w.record(1), 1}});
        QCOMPARE(w.window->accounts_to_launch_list.size(), 1);
        QCOMPARE(w.window->accounts_to_launch_list[0].original_index, 0);
        const auto messages = open_temp_messages(w.window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Info"));
        QCOMPARE(messages[0].text,
                 QStringLiteral("Un proces de login rulează deja. Așteaptă să se termine sau apasă „Cancel process”."));
        QTRY_COMPARE(client_args(folder).size(), 3); // one client only

        w.click_launch();
        QCOMPARE(w.label(), QStringLiteral("Cancelling..."));
        QVERIFY(!w.window->btn_launch->isEnabled());
        QVERIFY(w.window->cancel_login_process);
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 2000);
        QTest::qWait(1500); // past the delay: the cancelled account types nothing
        QVERIFY(w.desktop.posts().isEmpty());
        QVERIFY(w.window->cancel_login_process);
    }

    // The one-account road: client, last_connected at once, the password to the game window, Enter,
    // 1200 ms later "t", 200 ms, "/sleep", Enter to the window then in front, 500 ms later the
    // minimising, and the login time recorded and saved.
    void one_account_end_to_end() {
        TestEnvironment env;
        TOKEN_OR_SKIP(token, QStringLiteral("p4ss word"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        StdoutCapture out;
        LaunchWindow w;
        w.set_accounts(Json::array({account_record("Dravik", token, folder, 1)}));
        w.desktop.front_window = 11;
        w.select_rows({0});
        w.click_launch();

        // Delay mode records the launch time at once, in the record, the store and the table.
        QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(QString::fromStdString(stored_accounts(env)[0]["last_connected"].get<std::string>()),
                 QStringLiteral("2024-05-06 07:08:09"));
        QTableWidgetItem* cell = w.window->account_table->item(0, 4);
        QCOMPARE(cell->text(), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(cell->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(!(cell->flags() & Qt::ItemIsEditable));
        w.clock_now = QDateTime(QDate(2024, 5, 6), QTime(7, 9, 30));

        QTRY_VERIFY_WITH_TIMEOUT(w.find_event(Kind::EnterUp) >= 0, 3000);
        QCOMPARE(w.desktop.text_posted_to(11), QStringLiteral("p4ss word"));
        w.desktop.front_window = 22; // the user switches windows before "/sleep"
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 4000);

        const auto posts = w.desktop.posts();
        QStringList order;
        for (const auto& post : posts) {
            QString what = post.kind == Kind::Char        ? QString::fromUcs4(&post.character, 1)
                           : post.kind == Kind::EnterDown ? QStringLiteral("<down>")
                           : post.kind == Kind::EnterUp   ? QStringLiteral("<up>")
                                                          : QStringLiteral("<min>");
            order.append(what + '@' + QString::number(post.window));
        }
        QStringList expected;
        for (QChar c : QStringLiteral("p4ss word"))
            expected << QString(c) + QStringLiteral("@11");
        expected << "<down>@11"
                 << "<up>@11"
                 << "t@22";
        for (QChar c : QStringLiteral("/sleep"))
            expected << QString(c) + QStringLiteral("@22");
        expected << "<down>@22"
                 << "<up>@22"
                 << "<min>@22";
        QCOMPARE(order, expected);

        const int enter_up = w.find_event(Kind::EnterUp);
        const int chat_key = w.find_event(Kind::Char, enter_up);
        QVERIFY(w.desktop.events[chat_key].at_ms - w.desktop.events[enter_up].at_ms >= 1100);
        QCOMPARE(w.desktop.events[chat_key + 1].kind, Kind::Pause); // the per-character pause of "t"
        QCOMPARE(w.desktop.events[chat_key + 2].kind, Kind::Pause);
        QCOMPARE(w.desktop.events[chat_key + 2].pause_ms, qint64(200));
        const int sleep_enter = w.find_event(Kind::EnterUp, chat_key);
        const int minimize = w.find_event(Kind::Minimize);
        QVERIFY(w.desktop.events[minimize].at_ms - w.desktop.events[sleep_enter].at_ms >= 450);

        QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 07:09:30"));
        QCOMPARE(QString::fromStdString(stored_accounts(env)[0]["last_connected"].get<std::string>()),
                 QStringLiteral("2024-05-06 07:09:30"));
        QCOMPARE(w.window->account_table->item(0, 4)->text(), QStringLiteral("2024-05-06 07:09:30"));
        QVERIFY(!out.text().contains(QStringLiteral("Procesul de login anulat sau finalizat")));
        QVERIFY(!out.text().contains(QStringLiteral("p4ss")));
    }

    // Rows selected in the order 2, 0 launch as 0, then 2, the next one 2000 ms after the first has
    // finished; the sequence ends 2000 ms after the last with its console line.
    void accounts_in_row_order_with_the_pause_between() {
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        TOKEN_OR_SKIP(bravo, QStringLiteral("bravo"));
        TOKEN_OR_SKIP(charlie, QStringLiteral("charlie"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        StdoutCapture out;
        LaunchWindow w;
        w.set_option("auto_sleep", false);
        w.set_accounts(Json::array({account_record("Ana", alpha, folder, 1), account_record("Bogdan", bravo, folder, 1),
                                    account_record("Cezar", charlie, folder, 1)}));
        w.select_rows({2});
        w.window->account_table->selectionModel()->select(w.window->account_table->model()->index(0, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.click_launch();
        QCOMPARE(w.window->accounts_to_launch_list.size(), 2);
        QCOMPARE(w.window->accounts_to_launch_list[0].original_index, 0);
        QCOMPARE(w.window->accounts_to_launch_list[1].original_index, 2);

        QTRY_VERIFY_WITH_TIMEOUT(w.count_events(Kind::EnterUp) == 2, 8000);
        QElapsedTimer since_last;
        since_last.start();
        QCOMPARE(w.desktop.text_posted_to(1), QStringLiteral("alphacharlie"));
        const int first_up = w.find_event(Kind::EnterUp);
        const int second_char = w.find_event(Kind::Char, first_up);
        // 2000 ms pause, then the second account's own 1 s delay.
        QVERIFY(w.desktop.events[second_char].at_ms - w.desktop.events[first_up].at_ms >= 2900);
        const QStringList args = client_args(folder);
        QCOMPARE(args.size(), 6);
        QCOMPARE(args[2], QStringLiteral("-nAna"));
        QCOMPARE(args[5], QStringLiteral("-nCezar"));
        QCOMPARE(w.window->current_launch_index, 2);

        QCOMPARE(w.label(), QStringLiteral("Cancel process"));
        QVERIFY(!out.text().contains(QStringLiteral("[INFO] Procesul de login anulat sau finalizat.")));
        QTRY_VERIFY_WITH_TIMEOUT(out.text().contains(QStringLiteral("[INFO] Procesul de login anulat sau finalizat.")),
                                 4000);
        QVERIFY(since_last.elapsed() >= 1800);
        QVERIFY(w.idle());
        QCOMPARE(w.last_connected(1), QStringLiteral("-"));
    }

    // The client's command line: its own path, the fixed server as host:7777, and -n with the
    // nickname as one argument, from a folder whose path holds a space.
    void client_gets_server_and_nickname_data() {
        QTest::addColumn<QString>("nickname");
        QTest::newRow("plain") << QStringLiteral("Dravik");
        QTest::newRow("with a space") << QStringLiteral("Ana Maria");
        QTest::newRow("with diacritics") << QStringLiteral("Ștefan");
    }
    void client_gets_server_and_nickname() {
        QFETCH(QString, nickname);
        TestEnvironment env;
        TOKEN_OR_SKIP(token, QStringLiteral("secret"));
        const QString folder = make_game_folder(env, QStringLiteral("GTA San Andreas"));
        LaunchWindow w;
        w.set_accounts(Json::array({account_record(nickname, token, folder, 1)}));
        w.click_launch();
        QTRY_COMPARE_WITH_TIMEOUT(client_args(folder).size(), 3, 3000);
        const QStringList args = client_args(folder);
        QCOMPARE(args[0], folder + QStringLiteral("/samp.exe"));
        QCOMPARE(args[1], QStringLiteral(VANTOREL_SERVER_HOST ":7777"));
        QCOMPARE(args[2], QStringLiteral("-n") + nickname);
        w.click_launch(); // cancel: nothing else of this test matters
    }

    // Stored delays that are no whole number: numeric text and fractions are waited, the rest is
    // refused before any client starts.
    void delay_forms_that_are_waited_data() {
        QTest::addColumn<QString>("delay_json");
        QTest::newRow("text") << QStringLiteral("\"1\"");
        QTest::newRow("text with blanks") << QStringLiteral("\" 1 \"");
        QTest::newRow("fraction") << QStringLiteral("1.8");
        QTest::newRow("text fraction") << QStringLiteral("\"1.5\"");
    }
    void delay_forms_that_are_waited() {
        QFETCH(QString, delay_json);
        TestEnvironment env;
        TOKEN_OR_SKIP(token, QStringLiteral("secret"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        LaunchWindow w;
        w.set_option("auto_sleep", false);
        w.set_accounts(Json::array({account_record("Dravik", token, folder, Json::parse(delay_json.toStdString()))}));
        QElapsedTimer timer;
        timer.start();
        w.click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w.find_event(Kind::EnterUp) >= 0, 3000);
        QVERIFY(timer.elapsed() >= 950);
        QVERIFY(timer.elapsed() < 1900);
        QTRY_VERIFY(w.idle());
    }

    void failures_before_the_client_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1: the folder
        QTest::addColumn<int>("timeout");
        QTest::newRow("undecryptable password") << "token"
                                                << "Parolă lipsă"
                                                << "Nu am putut decripta parola pentru 'Dravik'." << 3000;
        QTest::newRow("no password") << "no password"
                                     << "Parolă lipsă"
                                     << "Nu am putut decripta parola pentru 'Dravik'." << 3000;
        QTest::newRow("no samp.exe") << "no client"
                                     << "Error"
                                     << "'samp.exe' not found in:\n%1" << 4000;
        QTest::newRow("client cannot start") << "not executable"
                                             << "Eroare"
                                             << "Nu am putut porni SA:MP:\nPermission denied" << 3000;
        QTest::newRow("delay text") << "delay abc"
                                    << "Eroare"
                                    << "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel."
                                    << 4000;
        QTest::newRow("negative delay") << "delay -3"
                                        << "Eroare"
                                        << "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel."
                                        << 4000;
        QTest::newRow("delay null") << "delay null"
                                    << "Eroare"
                                    << "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel."
                                    << 4000;
    }
    // One account that cannot go on: its message, no client, and the sequence of one ends at once;
    // in a sequence of several the next account starts 2000 ms later.
    void failures_before_the_client() {
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, text);
        TestEnvironment env;
        std::optional<QString> token = QStringLiteral("gAAAA!not-a-token");
        if (failure != QStringLiteral("token")) {
            TOKEN_OR_SKIP(valid, QStringLiteral("secret"));
            token = valid;
        }
        QString folder = make_game_folder(env, QStringLiteral("game"), RECORDING_CLIENT, failure != "not executable");
        if (failure == QStringLiteral("no client"))
            folder = env.make_folder(QStringLiteral("empty"), {QStringLiteral("gta_sa.exe")});
        Json record = account_record("Dravik", *token, folder, 1);
        if (failure == QStringLiteral("no password"))
            record.erase("password");
        if (failure.startsWith(QStringLiteral("delay ")))
            record["delay"] = failure == "delay abc" ? Json("abc") : failure == "delay -3" ? Json(-3) : Json();

        for (const bool multi : {false, true}) {
            LaunchWindow w;
            w.set_option("auto_sleep", false);
            const QString next_folder = make_game_folder(env, QStringLiteral("next"));
            if (multi) {
                TOKEN_OR_SKIP(next_token, QStringLiteral("next"));
                w.set_accounts(Json::array({record, account_record("Next", next_token, next_folder, 1)}));
            } else {
                w.set_accounts(Json::array({record}));
            }
            QElapsedTimer timer;
            timer.start();
            w.click_launch();
            const auto messages = open_temp_messages(w.window.get());
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].title, title);
            QCOMPARE(messages[0].text, text.arg(folder));
            QVERIFY(client_args(folder).isEmpty());
            QCOMPARE(w.last_connected(0), QStringLiteral("-"));
            if (!multi) {
                QVERIFY(w.idle());
                continue;
            }
            QCOMPARE(w.label(), QStringLiteral("Cancel process"));
            QCOMPARE(w.window->current_launch_index, 1);
            QTRY_COMPARE_WITH_TIMEOUT(client_args(next_folder).size(), 3, 4000);
            QVERIFY(timer.elapsed() >= 1900);
            QCOMPARE(client_args(next_folder)[2], QStringLiteral("-nNext"));
            QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 6000);
            QCOMPARE(w.desktop.text_posted_to(1), QStringLiteral("next"));
            QFile::remove(next_folder + QStringLiteral("/args.txt"));
        }
    }

    // A cancel click in every phase of an account: the button shows "Cancelling..." at once and
    // is back 1000 ms later, the pending step of the account stops it, and the second account of
    // the sequence is never launched.
    void cancel_in_every_phase_data() {
        QTest::addColumn<QString>("phase");
        QTest::newRow("during the delay") << "delay";
        QTest::newRow("during the F9 wait") << "f9";
        QTest::newRow("during the focus checks") << "checks";
        QTest::newRow("within the 1200 ms after the password") << "sleep";
    }
    void cancel_in_every_phase() {
        QFETCH(QString, phase);
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        TOKEN_OR_SKIP(bravo, QStringLiteral("bravo"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        LaunchWindow w;
        int f9_reads = 0;
        w.desktop.f9 = [&] {
            ++f9_reads;
            return false;
        };
        if (phase == QStringLiteral("checks"))
            w.desktop.front_program = QStringLiteral("C:\\Windows\\notepad.exe");
        const Json first_delay = phase == QStringLiteral("f9")      ? Json(F9_DELAY_MARKER.toStdString())
                                 : phase == QStringLiteral("delay") ? Json(2)
                                                                    : Json(1);
        w.set_accounts(Json::array(
            {account_record("Ana", alpha, folder, first_delay), account_record("Bogdan", bravo, folder, 1)}));
        const QString stored_before = QString::fromStdString(stored_accounts(env).dump());
        w.click_launch();
        w.clock_now = QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0));

        if (phase == QStringLiteral("delay"))
            QTest::qWait(300);
        else if (phase == QStringLiteral("f9"))
            QTRY_VERIFY_WITH_TIMEOUT(f9_reads >= 3, 2000);
        else if (phase == QStringLiteral("checks"))
            QTRY_VERIFY_WITH_TIMEOUT(w.desktop.foreground_program_queries >= 2, 3000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(w.find_event(Kind::EnterUp) >= 0, 3000);

        w.click_launch();
        QCOMPARE(w.label(), QStringLiteral("Cancelling..."));
        QVERIFY(!w.window->btn_launch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 1500);
        const int f9_at_reset = f9_reads;
        const int queries_at_reset = w.desktop.foreground_program_queries;
        QTest::qWait(3000); // past every step the first account still had pending

        QVERIFY(w.idle());
        QCOMPARE(client_args(folder).size(), 3); // the second account's client never started
        QVERIFY(!w.desktop.text_posted_to(1).contains(QStringLiteral("bravo")));
        if (phase == QStringLiteral("sleep")) {
            // The chat command and the minimising still happen; the login time is not recorded.
            QCOMPARE(w.desktop.text_posted_to(1), QStringLiteral("alphat/sleep"));
            QCOMPARE(w.count_events(Kind::Minimize), 1);
            QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        } else {
            QVERIFY(w.desktop.posts().isEmpty());
        }
        if (phase == QStringLiteral("f9")) {
            QVERIFY(f9_reads <= f9_at_reset + 1);
            QCOMPARE(QString::fromStdString(w.record(0)["delay"].get<std::string>()), F9_DELAY_MARKER);
            QCOMPARE(w.last_connected(0), QStringLiteral("-"));
            QCOMPARE(QString::fromStdString(stored_accounts(env).dump()), stored_before);
        }
        if (phase == QStringLiteral("checks"))
            QVERIFY(w.desktop.foreground_program_queries <= queries_at_reset + 1);
        if (phase == QStringLiteral("delay") || phase == QStringLiteral("checks"))
            QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        QVERIFY(w.window->cancel_login_process);
    }

    void closing_the_window_mid_sequence_data() {
        QTest::addColumn<QString>("phase");
        QTest::newRow("during the delay") << "delay";
        QTest::newRow("during the F9 wait") << "f9";
        QTest::newRow("during the focus checks") << "checks";
    }
    void closing_the_window_mid_sequence() {
        QFETCH(QString, phase);
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        StdoutCapture out;
        LaunchWindow w;
        int f9_reads = 0;
        w.desktop.f9 = [&] {
            ++f9_reads;
            return false;
        };
        if (phase == QStringLiteral("checks"))
            w.desktop.front_program = QStringLiteral("C:\\Windows\\notepad.exe");
        const Json delay = phase == QStringLiteral("f9") ? Json(F9_DELAY_MARKER.toStdString()) : Json(1);
        w.set_accounts(
            Json::array({account_record("Ana", alpha, folder, delay), account_record("Bogdan", alpha, folder, 1)}));
        w.window->show();
        w.click_launch();
        if (phase == QStringLiteral("checks"))
            QTRY_VERIFY_WITH_TIMEOUT(w.desktop.foreground_program_queries >= 2, 3000);
        else
            QTest::qWait(300);
        w.window->close();
        QVERIFY(w.window->_shutting_down);
        const int f9_at_close = f9_reads;
        QTest::qWait(2500);
        QVERIFY(w.desktop.posts().isEmpty());
        QVERIFY(f9_reads <= f9_at_close + 1);
        QCOMPARE(client_args(folder).size(), 3);
        QVERIFY(open_temp_messages(w.window.get()).isEmpty());
        QVERIFY(!out.text().contains(QStringLiteral("[ERROR]")));
    }

    // A cancelled sequence's pending delay step fires after a new sequence has started: it must
    // not type into the new one (whose cancel flag is clear again).
    void late_delay_step_does_not_touch_a_new_sequence() {
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        TOKEN_OR_SKIP(bravo, QStringLiteral("bravo"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        LaunchWindow w;
        w.set_option("auto_sleep", false);
        w.set_accounts(
            Json::array({account_record("Ana", alpha, folder, 3), account_record("Bogdan", bravo, folder, 1)}));
        w.select_rows({0});
        w.click_launch();
        QTest::qWait(200);
        w.click_launch(); // cancel
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 1500);
        w.select_rows({1});
        w.click_launch();
        QCOMPARE(w.label(), QStringLiteral("Cancel process"));
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 3000); // Bogdan typed and finished
        QTest::qWait(2000);                       // past Ana's delay
        QCOMPARE(w.desktop.text_posted_to(1), QStringLiteral("bravo"));
        QCOMPARE(w.count_events(Kind::EnterUp), 1);
    }

    // The 1000 ms reset of a cancel belongs to the cancelled sequence: when a late step has already
    // ended it and a new sequence runs, that reset leaves the new sequence alone.
    void cancel_reset_does_not_touch_a_new_sequence() {
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        TOKEN_OR_SKIP(bravo, QStringLiteral("bravo"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        LaunchWindow w;
        w.set_option("auto_sleep", false);
        w.set_accounts(
            Json::array({account_record("Ana", alpha, folder, 1), account_record("Bogdan", bravo, folder, 2)}));
        w.select_rows({0});
        w.click_launch();
        QTest::qWait(700);
        w.click_launch(); // cancel at ~700 ms; Ana's delay step at 1000 ms ends the sequence
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 900);
        w.select_rows({1});
        w.click_launch(); // a new sequence before the cancel's own reset (~1700 ms)
        QElapsedTimer since_start;
        since_start.start();
        QTest::qWait(1000);
        QCOMPARE(w.label(), QStringLiteral("Cancel process"));
        QVERIFY(w.window->_launch_sequence_active);
        QVERIFY(w.window->btn_launch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.find_event(Kind::EnterUp) >= 0, 3000);
        QVERIFY(since_start.elapsed() >= 1900);
        QCOMPARE(w.desktop.text_posted_to(1), QStringLiteral("bravo"));
    }

    // An account whose place in the list is gone when its login finishes: the result is dropped,
    // no other record changes, and the sequence ends with a console line.
    void result_of_a_vanished_account_is_dropped() {
        TestEnvironment env;
        TOKEN_OR_SKIP(alpha, QStringLiteral("alpha"));
        const QString folder = make_game_folder(env, QStringLiteral("game"));
        StdoutCapture out;
        LaunchWindow w;
        w.set_option("minimize_after_login", false);
        w.set_accounts(
            Json::array({account_record("Ana", alpha, folder, 5), account_record("Bogdan", alpha, folder, 1)}));
        w.select_rows({1});
        w.click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w.find_event(Kind::EnterUp) >= 0, 3000);
        w.window->config["accounts"].erase(0); // the list changed under the sequence
        w.clock_now = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(w.idle(), 3000);
        QVERIFY(out.text().contains(QStringLiteral("[ERROR] Login finish error: ")));
        QCOMPARE(w.window->config["accounts"].size(), std::size_t(1));
        QCOMPARE(w.last_connected(0), QStringLiteral("2024-05-06 07:08:09")); // Bogdan's own launch time
    }
};

QTEST_MAIN(TestLaunchSequence)
#include "test_launch_sequence.moc"

// The launch button and the launch sequence on its main road: labels, one sequence at a time, the
// order and timing of the accounts, and the client start with a real child process.
#include "launch_fixture.h"

#include "build_config.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using Kind = RecordingDesktop::Event::Kind;

class TestLaunchButton : public LaunchTestCase {
    Q_OBJECT

private Q_SLOTS:
    void labels_follow_the_selection() {
        Json accounts = Json::array();
        for (const char* nick : {"Ana", "Bogdan", "Cezar"})
            accounts.push_back(account_record(nick, "", 5, "gAAAA!"));
        w->set_accounts(accounts);
        QCOMPARE(w->label(), QStringLiteral("🚀 Launch all"));
        w->select_rows({1});
        QCOMPARE(w->label(), QStringLiteral("🔑 Connect"));
        w->select_rows({0, 1, 2});
        QCOMPARE(w->label(), QStringLiteral("🚀 Launch selected (3)"));
        w->window->account_table->clearSelection();
        QCOMPARE(w->label(), QStringLiteral("🚀 Launch all"));
    }

    void empty_list_shows_info_and_starts_nothing() {
        w->click_launch();
        const auto messages = open_temp_messages(w->window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Info"));
        QCOMPARE(messages[0].text, QStringLiteral("Nu există conturi de pornit."));
        QCOMPARE(messages[0].timeout_ms, 3000);
        QVERIFY(w->idle());
    }

    // While a sequence runs the button stays its cancel control: selection changes keep the label,
    // the context menu's connect entry starts nothing, and a click cancels.
    void one_sequence_at_a_time() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_accounts(
            Json::array({account_record("Ana", folder, 2, token), account_record("Bogdan", folder, 2, token)}));
        w->select_rows({0});
        w->click_launch();
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        QVERIFY(w->window->_launch_sequence_active);
        QCOMPARE(w->window->accounts_to_launch_list.size(), 1);

        w->select_rows({0, 1});
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        w->window->account_table->clearSelection();
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));

        w->window->launch_account_sequence({LaunchEntry{w->record(1), 1}});
        QCOMPARE(w->window->accounts_to_launch_list.size(), 1);
        QCOMPARE(w->window->accounts_to_launch_list[0].original_index, 0);
        const auto messages = open_temp_messages(w->window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Info"));
        QCOMPARE(messages[0].text,
                 QStringLiteral("Un proces de login rulează deja. Așteaptă să se termine sau apasă „Cancel process”."));
        QCOMPARE(messages[0].timeout_ms, 3000);
        QTRY_COMPARE(client_args(folder).size(), 3); // one client only

        w->click_launch();
        QCOMPARE(w->label(), QStringLiteral("Cancelling..."));
        QVERIFY(!w->window->btn_launch->isEnabled());
        QVERIFY(w->window->cancel_login_process);
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 2000);
        QTest::qWait(1500); // past the delay: the cancelled account types nothing
        QVERIFY(w->desktop.posts().isEmpty());
        QVERIFY(w->window->cancel_login_process);
    }

    // The one-account road: client, last_connected at once, the password to the game window, Enter,
    // 1200 ms later "t", 200 ms, "/sleep", Enter to the window then in front, 500 ms later the
    // minimising, and the login time recorded and saved.
    void one_account_end_to_end() {
        const QString token = encrypt_password(QStringLiteral("p4ss word"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_accounts(Json::array({account_record("Dravik", folder, 1, token)}));
        w->desktop.front_window = 11;
        w->select_rows({0});
        w->click_launch();

        // Delay mode records the launch time at once, in the record, the store and the table.
        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["last_connected"].get<std::string>()),
                 QStringLiteral("2024-05-06 07:08:09"));
        QTableWidgetItem* cell = w->window->account_table->item(0, 4);
        QCOMPARE(cell->text(), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(cell->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(!(cell->flags() & Qt::ItemIsEditable));
        w->clock_now = QDateTime(QDate(2024, 5, 6), QTime(7, 9, 30));

        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        QCOMPARE(w->desktop.text_posted_to(11), QStringLiteral("p4ss word"));
        w->desktop.front_window = 22; // the user switches windows before "/sleep"
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 4000);

        const auto posts = w->desktop.posts();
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

        // The typing rhythm: each character of the password is followed by its own pause, and
        // Enter's key-down and key-up are 50 ms apart.
        const int enter_down = w->find_event(Kind::EnterDown);
        QCOMPARE(enter_down, 2 * int(QStringLiteral("p4ss word").size()));
        for (int i = 0; i < enter_down; i += 2) {
            QCOMPARE(w->desktop.events[i].kind, Kind::Char);
            QCOMPARE(w->desktop.events[i + 1].kind, Kind::Pause);
            QVERIFY(w->desktop.events[i + 1].pause_ms >= 20 && w->desktop.events[i + 1].pause_ms <= 50);
        }
        QCOMPARE(w->desktop.events[enter_down + 1].kind, Kind::Pause);
        QCOMPARE(w->desktop.events[enter_down + 1].pause_ms, qint64(50));
        QCOMPARE(w->desktop.events[enter_down + 2].kind, Kind::EnterUp);

        const int enter_up = w->find_event(Kind::EnterUp);
        const int chat_key = w->find_event(Kind::Char, enter_up);
        QVERIFY(w->desktop.events[chat_key].at_ms - w->desktop.events[enter_up].at_ms >= 1100);
        QCOMPARE(w->desktop.events[chat_key + 1].kind, Kind::Pause); // the per-character pause of "t"
        QCOMPARE(w->desktop.events[chat_key + 2].kind, Kind::Pause);
        QCOMPARE(w->desktop.events[chat_key + 2].pause_ms, qint64(200));
        const int sleep_enter = w->find_event(Kind::EnterUp, chat_key);
        const int minimize = w->find_event(Kind::Minimize);
        QVERIFY(w->desktop.events[minimize].at_ms - w->desktop.events[sleep_enter].at_ms >= 450);
        // Each step runs from the timer its rule arms, whatever the load: the password from the
        // 1000 ms delay, "t" and "/sleep" from the 1200 ms step, the minimising from the 500 ms one.
        QCOMPARE(w->desktop.events[0].timer_ms, 1000);
        QCOMPARE(w->desktop.events[chat_key].timer_ms, 1200);
        QCOMPARE(w->desktop.events[sleep_enter].timer_ms, 1200);
        QCOMPARE(w->desktop.events[minimize].timer_ms, 500);

        QCOMPARE(w->last_connected(0), QStringLiteral("2024-05-06 07:09:30"));
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["last_connected"].get<std::string>()),
                 QStringLiteral("2024-05-06 07:09:30"));
        QCOMPARE(w->window->account_table->item(0, 4)->text(), QStringLiteral("2024-05-06 07:09:30"));
        QVERIFY(!out.text().contains(QStringLiteral("Procesul de login anulat sau finalizat")));
        QVERIFY(!out.text().contains(QStringLiteral("p4ss")));
    }

    // Rows selected in the order 2, 0 launch as 0, then 2, the next one 2000 ms after the first has
    // finished; the sequence ends 2000 ms after the last with its console line.
    void accounts_in_row_order_with_the_pause_between() {
        const QString alpha = encrypt_password(QStringLiteral("alpha"));
        const QString bravo = encrypt_password(QStringLiteral("bravo"));
        const QString charlie = encrypt_password(QStringLiteral("charlie"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        StdoutCapture out;
        w->set_option("auto_sleep", false);
        w->set_accounts(
            Json::array({account_record("Ana", folder, 1, alpha), account_record("Bogdan", folder, 1, bravo),
                         account_record("Cezar", folder, 1, charlie)}));
        w->select_rows({2});
        w->window->account_table->selectionModel()->select(w->window->account_table->model()->index(0, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->click_launch();
        QCOMPARE(w->window->accounts_to_launch_list.size(), 2);
        QCOMPARE(w->window->accounts_to_launch_list[0].original_index, 0);
        QCOMPARE(w->window->accounts_to_launch_list[1].original_index, 2);

        // The finished first account leaves the 2000 ms step to the next one pending.
        QTRY_VERIFY_WITH_TIMEOUT(w->count_events(Kind::EnterUp) == 1, 8000);
        QCOMPARE(pending_single_shot_intervals().count(2000), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w->count_events(Kind::EnterUp) == 2, 8000);
        QCOMPARE(pending_single_shot_intervals().count(2000), 1); // the step that ends the sequence
        QElapsedTimer since_last;
        since_last.start();
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("alphacharlie"));
        const int first_up = w->find_event(Kind::EnterUp);
        const int second_char = w->find_event(Kind::Char, first_up);
        // 2000 ms pause, then the second account's own 1 s delay.
        QVERIFY(w->desktop.events[second_char].at_ms - w->desktop.events[first_up].at_ms >= 2900);
        QCOMPARE(w->desktop.events[second_char].timer_ms, 1000);
        const QStringList args = client_args(folder);
        QCOMPARE(args.size(), 6);
        QCOMPARE(args[2], QStringLiteral("-nAna"));
        QCOMPARE(args[5], QStringLiteral("-nCezar"));
        QCOMPARE(w->window->current_launch_index, 2);

        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        QVERIFY(!out.text().contains(QStringLiteral("[INFO] Procesul de login anulat sau finalizat.")));
        QTRY_VERIFY_WITH_TIMEOUT(
            console_lines(out.text()).contains(QStringLiteral("[INFO] Procesul de login anulat sau finalizat.")), 4000);
        QVERIFY(since_last.elapsed() >= 1800);
        QVERIFY(w->idle());
        QCOMPARE(w->last_connected(1), QStringLiteral("-"));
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
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("GTA San Andreas"));
        w->set_accounts(Json::array({account_record(nickname, folder, 1, token)}));
        w->click_launch();
        QTRY_COMPARE_WITH_TIMEOUT(client_args(folder).size(), 3, 3000);
        const QStringList args = client_args(folder);
        QCOMPARE(args[0], folder + QStringLiteral("/samp.exe"));
        QCOMPARE(args[1], QStringLiteral(VANTOREL_SERVER_HOST ":7777"));
        QCOMPARE(args[2], QStringLiteral("-n") + nickname);
        w->click_launch(); // cancel: nothing else of this test matters
    }

    // The wait is the stored delay unchanged, also where the table shows it limited: the one long
    // timer the launch arms runs exactly that long.
    void stored_delay_is_waited_unchanged_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("shown");
        QTest::newRow("58 s, shown as 50") << 58 << QStringLiteral("50");
        QTest::newRow("60 s, shown as 50") << 60 << QStringLiteral("50");
        QTest::newRow("3 s, shown as 5") << 3 << QStringLiteral("5");
        QTest::newRow("20 s") << 20 << QStringLiteral("20");
    }
    void stored_delay_is_waited_unchanged() {
        QFETCH(int, delay);
        QFETCH(QString, shown);
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_accounts(Json::array({account_record("Dravik", folder, delay, token)}));
        QCOMPARE(w->window->account_table->item(0, 3)->text(), shown);
        const QList<int> before = pending_single_shot_intervals();
        w->click_launch();
        QList<int> armed = single_shots_added_since(before);
        w->click_launch();  // cancel
        armed.removeAll(0); // the deferred resize of the table
        QCOMPARE(armed, QList<int>{delay * 1000});
        QTRY_COMPARE_WITH_TIMEOUT(client_args(folder).size(), 3, 3000);
    }

    // Where the client is started from: the account's folder, the configured default folder when
    // the account has no folder entry at all, and the bare name in the working folder when its
    // folder is an empty text.
    void client_folder_data() {
        QTest::addColumn<QString>("source"); // "own", "default", "empty"
        QTest::newRow("the account's own folder") << QStringLiteral("own");
        QTest::newRow("no folder entry: the default folder") << QStringLiteral("default");
        QTest::newRow("empty folder: the working folder") << QStringLiteral("empty");
    }
    void client_folder() {
        QFETCH(QString, source);
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString own = make_game_folder(*env, QStringLiteral("own"));
        const QString fallback = make_game_folder(*env, QStringLiteral("default"));
        const QString working = make_game_folder(*env, QStringLiteral("working"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        w->window->config["samp_path"] = fallback.toStdString();
        Json record = account_record("Dravik", source == QStringLiteral("empty") ? QString() : own, 20, token);
        if (source == QStringLiteral("default"))
            record.erase("folder");
        w->set_accounts(Json::array({record}));
        w->click_launch();
        const QString used = source == QStringLiteral("own")       ? own
                             : source == QStringLiteral("default") ? fallback
                                                                   : working;
        QTRY_COMPARE_WITH_TIMEOUT(client_args(used).size(), 3, 3000);
        QCOMPARE(client_args(used)[0],
                 source == QStringLiteral("empty") ? QStringLiteral("samp.exe") : used + QStringLiteral("/samp.exe"));
        for (const QString& other : {own, fallback, working})
            if (other != used)
                QVERIFY(client_args(other).isEmpty());
        QVERIFY(open_temp_messages(w->window.get()).isEmpty());
        w->click_launch(); // cancel
    }

    // An account without a folder entry whose default folder lacks the client: the message names
    // the default folder.
    void default_folder_without_the_client() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString fallback = env->make_folder(QStringLiteral("default"), {QStringLiteral("gta_sa.exe")});
        w->window->config["samp_path"] = fallback.toStdString();
        Json record = account_record("Dravik", QString(), 20, token);
        record.erase("folder");
        w->set_accounts(Json::array({record}));
        w->click_launch();
        const auto messages = open_temp_messages(w->window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        QCOMPARE(messages[0].text, QStringLiteral("'samp.exe' not found in:\n") + fallback);
        QVERIFY(w->idle());
    }

    // A last-connected cell without an item gets a centred, read-only one with the launch time.
    void launch_time_cell_made_when_missing() {
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_accounts(Json::array({account_record("Dravik", folder, 20, token)}));
        delete w->window->account_table->takeItem(0, 4);
        QVERIFY(w->window->account_table->item(0, 4) == nullptr);
        w->click_launch();
        QTableWidgetItem* cell = w->window->account_table->item(0, 4);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->text(), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(cell->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(cell->flags(), QTableWidgetItem().flags() & ~Qt::ItemIsEditable);
        QCOMPARE(QString::fromStdString(stored_accounts(*env)[0]["last_connected"].get<std::string>()),
                 QStringLiteral("2024-05-06 07:08:09"));
        w->click_launch(); // cancel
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
        const QString token = encrypt_password(QStringLiteral("secret"));
        const QString folder = make_game_folder(*env, QStringLiteral("game"));
        w->set_option("auto_sleep", false);
        w->set_accounts(Json::array({account_record("Dravik", folder, Json::parse(delay_json.toStdString()), token)}));
        QElapsedTimer timer;
        timer.start();
        w->click_launch();
        QTRY_VERIFY_WITH_TIMEOUT(w->find_event(Kind::EnterUp) >= 0, 3000);
        QVERIFY(timer.elapsed() >= 950);
        QCOMPARE(w->desktop.events[0].timer_ms, 1000); // typed by the 1 s delay step, whatever the load
        QTRY_VERIFY(w->idle());
    }
};

QTEST_MAIN(TestLaunchButton)
#include "test_launch_button.moc"

// An account that cannot go on before its client runs: its message, no client, and the end of a
// sequence of one or the next account of a longer one.
#include "launch_fixture.h"

#include <QElapsedTimer>

using Kind = RecordingDesktop::Event::Kind;

class TestLaunchFailures : public LaunchTestCase {
    Q_OBJECT

private Q_SLOTS:
    void failures_before_the_client_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // %1: the folder
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("multi"); // a second account follows in the sequence
        const struct {
            const char* name;
            const char* failure;
            const char* title;
            const char* text;
            int timeout;
        } failures[] = {
            {"undecryptable password", "token", "Parolă lipsă", "Nu am putut decripta parola pentru 'Dravik'.", 3000},
            {"no password", "no password", "Parolă lipsă", "Nu am putut decripta parola pentru 'Dravik'.", 3000},
            {"no samp.exe", "no client", "Error", "'samp.exe' not found in:\n%1", 4000},
            {"client cannot start", "not executable", "Eroare", "Nu am putut porni SA:MP:\nPermission denied", 3000},
            {"delay text", "delay abc", "Eroare",
             "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel.", 4000},
            {"negative delay", "delay -3", "Eroare",
             "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel.", 4000},
            {"delay null", "delay null", "Eroare",
             "Delay invalid pentru 'Dravik'. Setează un număr între 5 și 50 în tabel.", 4000},
        };
        for (const auto& row : failures)
            for (const bool multi : {false, true})
                QTest::newRow(qPrintable(QString::fromUtf8(row.name) + (multi ? ", then another" : ", alone")))
                    << QString::fromUtf8(row.failure) << QString::fromUtf8(row.title) << QString::fromUtf8(row.text)
                    << row.timeout << multi;
    }
    // One account that cannot go on: its message, no client, and the sequence of one ends at once;
    // in a sequence of several the next account starts 2000 ms later.
    void failures_before_the_client() {
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, timeout);
        QFETCH(bool, multi);
        const QString token =
            failure == QStringLiteral("token") ? QStringLiteral("gAAAA!not-a-token") : encrypt_password("secret");
        QString folder = make_game_folder(*env, QStringLiteral("game"), RECORDING_CLIENT, failure != "not executable");
        if (failure == QStringLiteral("no client"))
            folder = env->make_folder(QStringLiteral("empty"), {QStringLiteral("gta_sa.exe")});
        Json record = account_record("Dravik", folder, 1, token);
        if (failure == QStringLiteral("no password"))
            record.erase("password");
        if (failure.startsWith(QStringLiteral("delay ")))
            record["delay"] = failure == "delay abc" ? Json("abc") : failure == "delay -3" ? Json(-3) : Json();

        w->set_option("auto_sleep", false);
        const QString next_folder = make_game_folder(*env, QStringLiteral("next"));
        // The next account types at once: the pause before it is the wait under test.
        if (multi)
            w->set_accounts(Json::array({record, account_record("Next", next_folder, 0, encrypt_password("next"))}));
        else
            w->set_accounts(Json::array({record}));
        QElapsedTimer timer;
        timer.start();
        const QList<int> before = pending_single_shot_intervals();
        w->click_launch();
        // The message's own timer, and in a sequence of several the 2000 ms step to the next.
        QList<int> armed = single_shots_added_since(before);
        std::sort(armed.begin(), armed.end());
        QCOMPARE(armed, multi ? QList<int>({std::min(timeout, 2000), std::max(timeout, 2000)}) : QList<int>{timeout});
        const auto messages = open_temp_messages(w->window.get());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].title, title);
        QCOMPARE(messages[0].text, text.arg(folder));
        QCOMPARE(messages[0].timeout_ms, timeout);
        QVERIFY(client_args(folder).isEmpty());
        QCOMPARE(w->last_connected(0), QStringLiteral("-"));
        if (!multi) {
            QVERIFY(w->idle());
            return;
        }
        QCOMPARE(w->label(), QStringLiteral("Cancel process"));
        QCOMPARE(w->window->current_launch_index, 1);
        QTRY_COMPARE_WITH_TIMEOUT(client_args(next_folder).size(), 3, 4000);
        QVERIFY(timer.elapsed() >= 1900);
        QCOMPARE(client_args(next_folder)[2], QStringLiteral("-nNext"));
        QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 6000);
        QCOMPARE(w->desktop.text_posted_to(1), QStringLiteral("next"));
    }
};

QTEST_MAIN(TestLaunchFailures)
#include "test_launch_failures.moc"

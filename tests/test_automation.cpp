// The window and keystroke services on a recording desktop: the typing rhythm, minimising only
// the game, and doing nothing without the Windows interface.
#include "recording_desktop.h"

#include "utils/automation.h"

#include <QSet>
#include <QTest>

using Kind = RecordingDesktop::Event::Kind;

class TestAutomation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The keystroke services alone: each character is followed by its own random pause of 20 to
    // 50 ms, the last one included, and Enter is a key-down and key-up 50 ms apart.
    void typing_rhythm() {
        RecordingDesktop desktop;
        desktop.real_pauses = false;
        const QString text = QString(QStringLiteral("parolă")).repeated(40);
        send_text_win32(desktop, 7, text);
        const auto& events = desktop.events;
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
        QCOMPARE(desktop.text_posted_to(7), text);

        desktop.events.clear();
        send_enter_win32(desktop, 7);
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].kind, Kind::EnterDown);
        QCOMPARE(events[1].kind, Kind::Pause);
        QCOMPARE(events[1].pause_ms, qint64(50));
        QCOMPARE(events[2].kind, Kind::EnterUp);
        QCOMPARE(events[2].window, platform::WindowHandle(7));

        desktop.events.clear();
        send_text_win32(desktop, 7, QString());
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
        RecordingDesktop desktop;
        QFETCH(QString, front_program);
        QFETCH(int, minimized);
        desktop.front_window = 42;
        desktop.front_program = front_program;
        minimize_gta_window(desktop);
        QCOMPARE(desktop.posts().size(), qsizetype(minimized));
        if (minimized)
            QCOMPARE(desktop.events[0].kind, Kind::Minimize);
        if (minimized)
            QCOMPARE(desktop.events[0].window, platform::WindowHandle(42));
    }

    // Without the Windows interface every service does nothing: no key state, no foreground
    // program, nothing posted, no pause, nothing minimised.
    void services_without_the_window_interface() {
        RecordingDesktop desktop;
        desktop.is_available = false;
        bool f9_read = false;
        desktop.f9 = [&] {
            f9_read = true;
            return true;
        };
        QVERIFY(!is_gta_active(desktop));
        QVERIFY(!is_f9_pressed(desktop));
        send_text_win32(desktop, 1, QStringLiteral("secret"));
        send_enter_win32(desktop, 1);
        minimize_gta_window(desktop);
        QVERIFY(desktop.events.isEmpty());
        QCOMPARE(desktop.foreground_program_queries, 0);
        QVERIFY(!f9_read);
    }
};

QTEST_MAIN(TestAutomation)
#include "test_automation.moc"

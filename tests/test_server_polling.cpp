// The main window's server-status polling against a real UDP server on 127.0.0.1: the status line
// and its colours, the failure threshold, one query at a time, the adaptive interval, activity
// changes and the end of polling when the window closes.
#include "fake_samp_server.h"
#include "test_support.h"

#include "ui_main.h"
#include "utils/server_query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace {

const QString ACTIVE_LINE = QStringLiteral("[INFO] Aplicația activă (main, dialog sau altă fereastră).");
const QString INACTIVE_LINE = QStringLiteral("[INFO] Aplicația inactivă, reduc frecvența de actualizare.");
const QString RED = QStringLiteral("color: #ff6b6b;");
const QString GREEN = QStringLiteral("color: lightgreen;");

// A two-frame 1 x 1 animated GIF that loops for ever, so the flame's running state can be seen
// whatever artwork the program ships.
QByteArray looping_gif() {
    const QByteArray frame = QByteArray::fromHex("21f904000a0000002c00000000010001000002024401"
                                                 "00");
    return QByteArray("GIF89a") +
           QByteArray::fromHex("01000100"
                               "800000"
                               "000000"
                               "ffffff") +
           QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000") + frame + frame +
           QByteArray::fromHex("3b");
}

QByteArray bad_reply() {
    return QByteArray("SAMQ\x7f\x00\x00\x01\x61\x1ei\x00\x05\x00\x0a\x00", 16);
}

// A window whose polling is pointed at the test server. The poll timer that construction armed is
// stopped, so that each test decides when a query starts.
std::unique_ptr<DezeVazavuze> make_window(
    const TestEnvironment& env, const FakeSampServer& server, std::function<double()> base = [] { return 25.0; }) {
    WindowEnvironment environment;
    environment.poll_base_seconds = std::move(base);
    auto window = std::make_unique<DezeVazavuze>(environment);
    window->server_host = QStringLiteral("127.0.0.1");
    window->server_port = server.port();
    window->_base_status_text = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    if (window->_poll_timer)
        window->_poll_timer->stop();
    QFile gif(env.root() + QStringLiteral("/flame.gif"));
    if (gif.open(QIODevice::WriteOnly))
        gif.write(looping_gif());
    gif.close();
    window->fire_movie->setFileName(gif.fileName());
    return window;
}

// Starts one query and waits until the window has handled its result.
bool poll_once(DezeVazavuze& window) {
    window.update_server_status();
    if (!window._server_query_inflight)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (window._server_query_inflight && clock.elapsed() < 5000)
        QTest::qWait(10);
    return !window._server_query_inflight;
}

} // namespace

class TestServerPolling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // The status line through a run of results: one failure shows nothing new, the second shows
    // the server as unavailable, a success shows the counts and clears the failure count.
    void status_line_follows_results() {
        TestEnvironment env;
        FakeSampServer server;
        auto window = make_window(env, server);
        QLabel* label = window->server_status_label;
        const QString base = window->_base_status_text;
        QVERIFY(label->text().isEmpty());

        server.set_reply(bad_reply());
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 1);
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->styleSheet(), QString());

        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 2);
        QCOMPARE(label->text(), base + QStringLiteral(" – indisponibil"));
        QCOMPARE(label->styleSheet(), RED);

        server.set_reply(FakeSampServer::info_reply(12, 100));
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 0);
        const QString counts = base + QStringLiteral(" – 12/100 jucători activi");
        QCOMPARE(label->text(), counts);
        QCOMPARE(label->styleSheet(), GREEN);

        // After a success a single failure keeps the last counts in green.
        server.set_reply(bad_reply());
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 1);
        QCOMPARE(label->text(), counts);
        QCOMPARE(label->styleSheet(), GREEN);
        QVERIFY(poll_once(*window));
        QCOMPARE(label->text(), base + QStringLiteral(" – indisponibil"));
        QCOMPARE(label->styleSheet(), RED);
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 3);
        QCOMPARE(label->text(), base + QStringLiteral(" – indisponibil"));

        // An empty server is still an answering server.
        server.set_reply(FakeSampServer::info_reply(0, 0));
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_failed_attempts, 0);
        QCOMPARE(label->text(), base + QStringLiteral(" – 0/0 jucători activi"));
        QCOMPARE(label->styleSheet(), GREEN);

        QCOMPARE(server.requests().size(), 7);
    }

    // While a query waits for its reply the window thread keeps running, and neither a direct call
    // nor a timer tick starts a second query.
    void one_query_in_flight_and_window_stays_responsive() {
        TestEnvironment env;
        FakeSampServer server;
        server.set_reply(std::nullopt); // the query waits its full second
        auto window = make_window(env, server);

        int ticks_in_flight = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (window->_server_query_inflight)
                ++ticks_in_flight;
        });
        ticker.start(20);

        window->update_server_status();
        QVERIFY(window->_server_query_inflight);
        QTRY_COMPARE(server.requests().size(), 1);
        window->update_server_status();
        window->_poll_timer->start(30); // ticks that all fall into the wait
        QTest::qWait(300);
        QVERIFY(window->_server_query_inflight);
        QCOMPARE(server.requests().size(), 1);

        QTRY_VERIFY(!window->_server_query_inflight);
        QVERIFY2(ticks_in_flight >= 10, qPrintable(QString::number(ticks_in_flight)));
        QCOMPARE(window->_failed_attempts, 1);
        // The result re-armed the timer at the regular interval.
        QCOMPARE(window->_poll_timer->interval(), 50000);
        QVERIFY(window->_poll_timer->isActive());
        QCOMPARE(server.requests().size(), 1);
    }

    void unresolvable_host_is_a_failure() {
        TestEnvironment env;
        FakeSampServer server;
        auto window = make_window(env, server);
        window->server_host = UNRESOLVABLE_HOST;

        int ticks_in_flight = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (window->_server_query_inflight)
                ++ticks_in_flight;
        });
        ticker.start(0);
        // The look-up runs on the pool: the call returns with the query still out.
        window->update_server_status();
        QVERIFY(window->_server_query_inflight);
        QTRY_VERIFY(!window->_server_query_inflight);
        QCOMPARE(window->_failed_attempts, 1);
        QCOMPARE(window->server_status_label->text(), QString());
        QVERIFY(server.requests().isEmpty());
        qInfo("window-thread ticks during the look-up: %d", ticks_in_flight);
    }

    // The window arms the first status query itself, 1500 ms ahead, as it is built.
    void first_query_armed_at_construction() {
        TestEnvironment env;
        DezeVazavuze window;
        QVERIFY(window._poll_timer != nullptr);
        QVERIFY(window._poll_timer->isActive());
        QCOMPARE(window._poll_timer->interval(), 1500);
    }

    // Driven by the real timer: the first query 1500 ms after scheduling, then one per interval.
    void timer_drives_the_queries() {
        TestEnvironment env;
        FakeSampServer server;
        server.set_reply(FakeSampServer::info_reply(3, 30));
        auto window = make_window(env, server, [] { return 0.2; });

        window->_schedule_next_server_poll(true, false);
        QVERIFY(!window->_poll_timer->isSingleShot());
        QTest::qWait(1000);
        QVERIFY(server.requests().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 4, 10000);
        QCOMPARE(window->server_status_label->text(), window->_base_status_text + " – 3/30 jucători activi");
        QCOMPARE(window->_poll_timer->interval(), 200);
    }

    void interval_table_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("failures");
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("expected_ms");
        QTest::newRow("active, no failure") << true << 0 << 23.4567 << 23456;
        QTest::newRow("active, one failure") << true << 1 << 23.4567 << 46913;
        QTest::newRow("active, one failure, base 30") << true << 1 << 30.0 << 60000;
        QTest::newRow("active, two failures") << true << 2 << 20.0 << 60000;
        QTest::newRow("active, many failures") << true << 9 << 25.0 << 60000;
        QTest::newRow("inactive, no failure") << false << 0 << 25.0 << 60000;
        QTest::newRow("inactive, one failure") << false << 1 << 25.0 << 60000;
        QTest::newRow("inactive, many failures") << false << 5 << 25.0 << 60000;
    }

    void interval_table() {
        QFETCH(bool, active);
        QFETCH(int, failures);
        QFETCH(double, base);
        QFETCH(int, expected_ms);
        TestEnvironment env;
        FakeSampServer server;
        auto window = make_window(env, server, [base] { return base; });
        window->is_window_active = active;
        window->_failed_attempts = failures;

        window->_schedule_next_server_poll(false, true);
        QCOMPARE(window->_poll_timer->interval(), expected_ms);
        QVERIFY(window->_poll_timer->isActive());
        QVERIFY(!window->_poll_timer->isSingleShot());

        // The first poll after start or activation comes sooner, whatever the state.
        window->_schedule_next_server_poll(true, true);
        QCOMPARE(window->_poll_timer->interval(), 1500);
    }

    void random_base_is_drawn_each_time() {
        TestEnvironment env;
        DezeVazavuze window; // the real random source
        window._poll_timer->stop();
        QSet<int> intervals;
        for (int i = 0; i < 20; ++i) {
            window._schedule_next_server_poll(false, true);
            const int ms = window._poll_timer->interval();
            QVERIFY2(ms >= 20000 && ms <= 30000, qPrintable(QString::number(ms)));
            intervals.insert(ms);
        }
        QVERIFY(intervals.size() > 1);
    }

    // Activity seen through the real activation of the window and of another window.
    void activation_changes() {
        TestEnvironment env;
        FakeSampServer server;
        auto window = make_window(env, server);
        window->_poll_timer->start(40000);
        QCOMPARE(window->fire_movie->state(), QMovie::NotRunning);

        StdoutCapture out;
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(console_lines(out.text()).contains(ACTIVE_LINE));
        QVERIFY(window->is_window_active);
        QCOMPARE(window->fire_movie->state(), QMovie::Running);
        QCOMPARE(window->_poll_timer->interval(), 1500);
        QVERIFY(window->_poll_timer->isActive());

        // Nothing of the application active: the animation stops, the running interval stays.
        window->_poll_timer->start(40000);
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(console_lines(out.text()).contains(INACTIVE_LINE));
        QVERIFY(!window->is_window_active);
        QCOMPARE(window->fire_movie->state(), QMovie::NotRunning);
        QCOMPARE(window->_poll_timer->interval(), 40000);
        QVERIFY(window->_poll_timer->isActive());

        // The background rate applies from the next result on.
        server.set_reply(FakeSampServer::info_reply(1, 2));
        QVERIFY(poll_once(*window));
        QCOMPARE(window->_poll_timer->interval(), 60000);
        window->hide();
    }

    void activity_state_data() {
        QTest::addColumn<bool>("in_flight");
        QTest::newRow("waiting") << false;
        QTest::newRow("query in flight") << true;
    }

    // Becoming active also re-arms the timer while a query is out; its tick is then dropped.
    void activity_state() {
        QFETCH(bool, in_flight);
        TestEnvironment env;
        FakeSampServer server;
        server.set_reply(std::nullopt);
        auto window = make_window(env, server);
        if (in_flight) {
            window->update_server_status();
            QTRY_COMPARE(server.requests().size(), 1);
        }

        StdoutCapture out;
        window->_set_app_active_state(true);
        QVERIFY(out.text().endsWith(ACTIVE_LINE + "\n"));
        QCOMPARE(window->fire_movie->state(), QMovie::Running);
        QCOMPARE(window->_poll_timer->interval(), 1500);
        QVERIFY(window->_poll_timer->isActive());

        window->_set_app_active_state(false);
        QVERIFY(out.text().endsWith(INACTIVE_LINE + "\n"));
        QCOMPARE(window->fire_movie->state(), QMovie::NotRunning);
        QCOMPARE(window->_poll_timer->interval(), 1500);
        QVERIFY(window->_poll_timer->isActive());
        QTRY_VERIFY(!window->_server_query_inflight);
        QCOMPARE(server.requests().size(), in_flight ? 1 : 0);
    }

    // Closing during a query: nothing is scheduled afterwards and the late result changes nothing.
    void nothing_after_close() {
        TestEnvironment env;
        FakeSampServer server;
        server.set_reply(std::nullopt);
        auto window = make_window(env, server);
        window->_poll_timer->start(200);
        QTRY_COMPARE(server.requests().size(), 1);
        QVERIFY(window->_server_query_inflight);

        server.set_reply(FakeSampServer::info_reply(4, 5)); // would be taken if a query still ran
        window->close();
        QVERIFY(window->_shutting_down);
        QVERIFY(!window->_poll_timer->isActive());
        QTRY_VERIFY(!window->_server_query_inflight);
        QCOMPARE(window->_failed_attempts, 0);
        QCOMPARE(window->server_status_label->text(), QString());
        QVERIFY(!window->_poll_timer->isActive());

        window->update_server_status();
        QVERIFY(!window->_server_query_inflight);

        StdoutCapture out;
        window->_set_app_active_state(true);
        QVERIFY(console_lines(out.text()).contains(ACTIVE_LINE));
        QCOMPARE(window->fire_movie->state(), QMovie::Running);
        window->_set_app_active_state(false);
        QVERIFY(console_lines(out.text()).contains(INACTIVE_LINE));
        QVERIFY(!window->_poll_timer->isActive());

        QTest::qWait(500);
        QCOMPARE(server.requests().size(), 1);
    }

    // A result handed over directly after the close: same outcome for a success and a failure.
    void late_result_is_ignored_data() {
        QTest::addColumn<ServerStatus>("result");
        QTest::newRow("success") << ServerStatus({8, 9});
        QTest::newRow("failure") << ServerStatus();
    }

    void late_result_is_ignored() {
        QFETCH(ServerStatus, result);
        TestEnvironment env;
        FakeSampServer server;
        auto window = make_window(env, server);
        window->_failed_attempts = 1;
        window->_server_query_inflight = true;
        window->close();
        window->_on_server_status(result);
        QVERIFY(!window->_server_query_inflight);
        QCOMPARE(window->_failed_attempts, 1);
        QCOMPARE(window->server_status_label->text(), QString());
        QCOMPARE(window->server_status_label->styleSheet(), QString());
        QVERIFY(!window->_poll_timer->isActive());
    }
};

QTEST_MAIN(TestServerPolling)
#include "test_server_polling.moc"

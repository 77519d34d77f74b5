// The SA-MP information query against a real UDP server on 127.0.0.1, and the pool task that
// carries its result back to the thread that started it. The Windows tests run the same cases
// through Winsock.
#include "fake_samp_server.h"
#include "test_support.h"

#include "utils/server_query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace {

constexpr double SHORT_TIMEOUT = 0.3;

QByteArray expected_request(std::uint16_t port) {
    QByteArray request("SAMP\x7f\x00\x00\x01", 8);
    request += char(port & 0xFF);
    request += char(port >> 8);
    request += 'i';
    return request;
}

// Waits long enough for a stray datagram to have reached the server.
void settle() {
    QTest::qWait(150);
}

} // namespace

class TestServerQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
#ifdef _WIN32
    // The query against a server that is a process of its own, here and in a process of its own.
    // Qt's network module, linked into this test for the in-process server, starts Winsock when
    // the program loads, so only the query's own process shows that the query starts Winsock itself.
    void query_against_a_server_process_data() {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<ServerStatus>("expected");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("server answers") << true << ServerStatus({23, 24}) << QByteArray("23/24\r\n");
        QTest::newRow("server stays silent") << false << ServerStatus() << QByteArray("none\r\n");
    }
    void query_against_a_server_process() {
        QFETCH(bool, answers);
        QFETCH(ServerStatus, expected);
        QFETCH(QByteArray, printed);
        const QString helpers = QCoreApplication::applicationDirPath() + QStringLiteral("/helpers/");
        QProcess peer;
        peer.start(helpers + QStringLiteral("udp_peer.exe"),
                   answers ? QStringList{QString::fromLatin1(FakeSampServer::info_reply(23, 24).toHex())}
                           : QStringList{});
        QVERIFY2(peer.waitForStarted(10000), qPrintable(peer.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return peer.canReadLine(); }, 10000));
        const int port = peer.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        QCOMPARE(query_samp_players(QStringLiteral("127.0.0.1"), port, SHORT_TIMEOUT), expected);
        QProcess query;
        query.start(helpers + QStringLiteral("query_once.exe"),
                    {QStringLiteral("127.0.0.1"), QString::number(port), QString::number(SHORT_TIMEOUT)});
        QVERIFY2(query.waitForFinished(20000), qPrintable(query.errorString()));
        QCOMPARE(query.exitStatus(), QProcess::NormalExit);
        QCOMPARE(query.exitCode(), 0);
        QCOMPARE(query.readAllStandardOutput(), printed);
        peer.kill();
        peer.waitForFinished(5000);
    }
#endif

    void replies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ServerStatus>("expected");

        const QByteArray full = FakeSampServer::info_reply(42, 500);
        QTest::newRow("full reply") << full << ServerStatus({42, 500});
        QTest::newRow("counts above one byte, little-endian")
            << FakeSampServer::info_reply(300, 1000) << ServerStatus({300, 1000});
        QTest::newRow("exactly 16 bytes") << full.left(16) << ServerStatus({42, 500});
        QTest::newRow("15 bytes") << full.left(15) << ServerStatus();
        QTest::newRow("empty datagram") << QByteArray() << ServerStatus();
        QByteArray wrong_signature = full;
        wrong_signature[3] = 'Q';
        QTest::newRow("wrong signature") << wrong_signature << ServerStatus();
        QTest::newRow("lower-case signature") << QByteArray("samp") + full.mid(4) << ServerStatus();
        QTest::newRow("wrong opcode (rules reply)")
            << FakeSampServer::info_reply(42, 500, "h", "g", "l", QByteArray(6, '\0'), 'r') << ServerStatus();
        QTest::newRow("wrong echo is accepted")
            << FakeSampServer::info_reply(7, 50, "h", "g", "l", QByteArray("\x0a\x0b\x0c\x0d\xff\xff", 6))
            << ServerStatus({7, 50});
        QTest::newRow("0/0") << FakeSampServer::info_reply(0, 0) << ServerStatus({0, 0});
        QTest::newRow("65535/65535 unsigned")
            << FakeSampServer::info_reply(65535, 65535) << ServerStatus({65535, 65535});
        QTest::newRow("longer than the buffer")
            << FakeSampServer::info_reply(3, 4, QByteArray(1900, 'x')) << ServerStatus({3, 4});
        // More than the 4096 bytes the query reads: the rest of the datagram is dropped, and
        // Winsock's report of the cut is no failure.
        QTest::newRow("longer than the reply buffer")
            << FakeSampServer::info_reply(3, 4, QByteArray(6000, 'x')) << ServerStatus({3, 4});
    }

    void replies() {
        QFETCH(QByteArray, reply);
        QFETCH(ServerStatus, expected);
        FakeSampServer server;
        server.set_reply(reply);

        QCOMPARE(query_samp_players(QStringLiteral("127.0.0.1"), server.port(), SHORT_TIMEOUT), expected);
        QCOMPARE(server.requests(), QList<QByteArray>{expected_request(server.port())});
    }

    void silent_server_times_out() {
        FakeSampServer server;
        server.set_reply(std::nullopt);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(query_samp_players(QStringLiteral("127.0.0.1"), server.port(), SHORT_TIMEOUT), ServerStatus());
        QVERIFY2(clock.elapsed() >= 250, "gave up before the time-out");
        QVERIFY2(clock.elapsed() < 1000, "waited far past the time-out");
        QCOMPARE(server.requests().size(), 1);
    }

    void only_the_queried_port_answers_data() {
        QTest::addColumn<bool>("real_reply");
        QTest::addColumn<ServerStatus>("expected");
        QTest::newRow("other port first, then the server") << true << ServerStatus({7, 8});
        QTest::newRow("only another port answers") << false << ServerStatus();
    }

    void only_the_queried_port_answers() {
        QFETCH(bool, real_reply);
        QFETCH(ServerStatus, expected);
        FakeSampServer server;
        server.set_decoy_reply(FakeSampServer::info_reply(1, 1));
        server.set_reply(real_reply ? std::optional(FakeSampServer::info_reply(7, 8)) : std::nullopt);
        QCOMPARE(query_samp_players(QStringLiteral("127.0.0.1"), server.port(), SHORT_TIMEOUT), expected);
    }

    // Datagrams from the server's own address and port that are no valid reply are dropped; the
    // valid reply that follows within the time-out gives the counts.
    void invalid_datagrams_before_the_reply_data() {
        QTest::addColumn<QList<QByteArray>>("before");
        const QByteArray full = FakeSampServer::info_reply(42, 500);
        QByteArray wrong_signature = full;
        wrong_signature[0] = 'X';
        QTest::newRow("empty datagram") << QList<QByteArray>{QByteArray()};
        QTest::newRow("15 bytes") << QList<QByteArray>{full.left(15)};
        QTest::newRow("wrong signature") << QList<QByteArray>{wrong_signature};
        QTest::newRow("rules reply") << QList<QByteArray>{
            FakeSampServer::info_reply(1, 2, "h", "g", "l", QByteArray(6, '\0'), 'r')};
        QTest::newRow("several kinds of junk")
            << QList<QByteArray>{QByteArray("junk"), wrong_signature, full.left(15), QByteArray(3000, '\xff')};
    }

    void invalid_datagrams_before_the_reply() {
        QFETCH(QList<QByteArray>, before);
        FakeSampServer server;
        server.set_datagrams_before_reply(before);
        server.set_reply(FakeSampServer::info_reply(17, 99));
        QCOMPARE(query_samp_players(QStringLiteral("127.0.0.1"), server.port(), SHORT_TIMEOUT), ServerStatus({17, 99}));
        QCOMPARE(server.requests(), QList<QByteArray>{expected_request(server.port())});
    }

    void host_forms_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("dotted address") << QStringLiteral("127.0.0.1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }

    void host_forms() {
        QFETCH(QString, host);
        FakeSampServer server;
        server.set_reply(FakeSampServer::info_reply(5, 6));
        QCOMPARE(query_samp_players(host, server.port(), SHORT_TIMEOUT), ServerStatus({5, 6}));
        // The request carries the resolved IPv4 address, not the name.
        QCOMPARE(server.requests(), QList<QByteArray>{expected_request(server.port())});
    }

    void hosts_that_do_not_resolve_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("name no resolver takes") << UNRESOLVABLE_HOST;
        QTest::newRow("empty") << QString();
        QTest::newRow("embedded NUL") << QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral("x");
    }

    void hosts_that_do_not_resolve() {
        QFETCH(QString, host);
        QCOMPARE(query_samp_players(host, 7777, SHORT_TIMEOUT), ServerStatus());
    }

    void port_forms_data() {
        QTest::addColumn<bool>("as_text");
        QTest::addColumn<QString>("text");     // %1 stands for the port, offset added
        QTest::addColumn<qlonglong>("offset"); // added to the server's port
        QTest::addColumn<bool>("answered");
        QTest::newRow("number") << false << QString() << 0LL << true;
        QTest::newRow("text of the number") << true << QStringLiteral("%1") << 0LL << true;
        // 65536 more than the server's port would reach the server if it wrapped around.
        QTest::newRow("number past 65535 does not wrap") << false << QString() << 65536LL << false;
        QTest::newRow("text past 65535 does not wrap") << true << QStringLiteral("%1") << 65536LL << false;
        QTest::newRow("70000") << true << QStringLiteral("70000") << 0LL << false;
        QTest::newRow("negative") << true << QStringLiteral("-1") << 0LL << false;
        QTest::newRow("digits and letters") << true << QStringLiteral("%1a") << 0LL << false;
        QTest::newRow("decimal fraction") << true << QStringLiteral("%1.5") << 0LL << false;
    }

    void port_forms() {
        QFETCH(bool, as_text);
        QFETCH(QString, text);
        QFETCH(qlonglong, offset);
        QFETCH(bool, answered);
        FakeSampServer server;
        server.set_reply(FakeSampServer::info_reply(9, 10));
        const qlonglong number = qlonglong(server.port()) + offset;
        const QVariant port =
            as_text ? QVariant(text.contains(QStringLiteral("%1")) ? text.arg(number) : text) : QVariant(number);

        const ServerStatus status = query_samp_players(QStringLiteral("127.0.0.1"), port, SHORT_TIMEOUT);
        settle();
        if (answered) {
            QCOMPARE(status, ServerStatus({9, 10}));
            QCOMPARE(server.requests().size(), 1);
        } else {
            QCOMPARE(status, ServerStatus());
            QVERIFY(server.requests().isEmpty());
        }
    }

    void worker_emits_exactly_one_result_data() {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<ServerStatus>("expected");
        QTest::newRow("success") << true << ServerStatus({11, 12});
        QTest::newRow("failure") << false << ServerStatus();
    }

    // The pool deletes the task right after run; the result must still reach this thread, once,
    // and the signal object must be freed after it arrived.
    void worker_emits_exactly_one_result() {
        QFETCH(bool, answers);
        QFETCH(ServerStatus, expected);
        FakeSampServer server;
        server.set_reply(answers ? std::optional(FakeSampServer::info_reply(11, 12)) : std::nullopt);

        QObject receiver;
        QList<ServerStatus> results;
        QList<QThread*> threads;
        auto* worker = new ServerQueryWorker(QStringLiteral("127.0.0.1"), server.port(), SHORT_TIMEOUT);
        QVERIFY(worker->autoDelete());
        QPointer<ServerQuerySignals> signal_object = worker->signals;
        QCOMPARE(signal_object->thread(), QThread::currentThread());
        connect(worker->signals, &ServerQuerySignals::result, &receiver, [&](const ServerStatus& status) {
            // The object is still alive while its own result is handled.
            QVERIFY(!signal_object.isNull());
            results.append(status);
            threads.append(QThread::currentThread());
        });
        QThreadPool pool;
        pool.start(worker);
        QVERIFY(pool.waitForDone(5000)); // the task has run and the pool has deleted it

        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.first(), expected);
        QCOMPARE(threads.first(), QThread::currentThread());
        QTRY_VERIFY(signal_object.isNull());
        QTest::qWait(100);
        QCOMPARE(results.size(), 1);
    }

    void worker_that_never_ran_frees_its_signal_object() {
        QPointer<ServerQuerySignals> signal_object;
        {
            ServerQueryWorker worker(QStringLiteral("127.0.0.1"), 7777);
            QCOMPARE(worker.timeout, 2.0);
            signal_object = worker.signals;
        }
        QTRY_VERIFY(signal_object.isNull());
    }
};

QTEST_MAIN(TestServerQuery)
#include "test_server_query.moc"

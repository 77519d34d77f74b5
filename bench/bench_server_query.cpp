// One information query round trip to a local game server, three ways in the same run:
// through the window's path (pool task, queued result signal, event loop), as a direct call of
// query_samp_players on the calling thread, and as a bare blocking socket exchange.
#include "../tests/fake_samp_server.h"

#include "utils/server_query.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

FakeSampServer& server() {
    static FakeSampServer instance;
    static const bool ready = (instance.set_reply(FakeSampServer::info_reply(42, 500)), true);
    Q_UNUSED(ready);
    return instance;
}

void BM_PoolTaskAndSignal(benchmark::State& state) {
    const std::uint16_t port = server().port();
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(2);
    QObject receiver;
    for (auto _ : state) {
        QEventLoop loop;
        ServerStatus received;
        auto* worker = new ServerQueryWorker(QStringLiteral("127.0.0.1"), port, 1.0);
        QObject::connect(
            worker->signals, &ServerQuerySignals::result, &receiver,
            [&](const ServerStatus& status) {
                received = status;
                loop.quit();
            },
            Qt::QueuedConnection);
        pool->start(worker);
        loop.exec();
        if (!received)
            state.SkipWithError("no reply");
        benchmark::DoNotOptimize(received);
    }
    // Let the signal objects of the finished tasks go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_PoolTaskAndSignal)->UseRealTime();

void BM_DirectQuery(benchmark::State& state) {
    const std::uint16_t port = server().port();
    for (auto _ : state) {
        const ServerStatus status = query_samp_players(QStringLiteral("127.0.0.1"), port, 1.0);
        if (!status)
            state.SkipWithError("no reply");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_DirectQuery)->UseRealTime();

void BM_BareBlockingSocket(benchmark::State& state) {
    const std::uint16_t port = server().port();
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    timeval tv{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const auto request = build_samp_info_request({127, 0, 0, 1}, port);
    char buffer[4096];
    for (auto _ : state) {
        ::sendto(s, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        const ServerStatus status = parse_samp_info_reply(buffer, n > 0 ? std::size_t(n) : 0);
        if (!status)
            state.SkipWithError("no reply");
        benchmark::DoNotOptimize(status);
    }
    ::close(s);
}
BENCHMARK(BM_BareBlockingSocket)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

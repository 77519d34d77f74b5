#include "utils/server_query.h"

#include <QMetaType>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t REPLY_BUFFER_SIZE = 4096;

#ifdef _WIN32
using socket_handle = SOCKET;
constexpr socket_handle NO_SOCKET = INVALID_SOCKET;

// Winsock counts its users; one start and one clean-up per query keep the library loaded for exactly
// as long as the query needs it, whatever else the process does with sockets.
class NetworkScope {
public:
    NetworkScope() {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~NetworkScope() {
        if (ok_)
            WSACleanup();
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

void close_socket(socket_handle s) {
    closesocket(s);
}

bool set_timeout(socket_handle s, int option, std::chrono::microseconds value) {
    // Winsock takes whole milliseconds; 0 would mean "wait forever".
    const DWORD ms = DWORD(std::max<long long>(1, (value.count() + 999) / 1000));
    return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}
#else
using socket_handle = int;
constexpr socket_handle NO_SOCKET = -1;

struct NetworkScope {
    bool ok() const { return true; }
};

void close_socket(socket_handle s) {
    ::close(s);
}

bool set_timeout(socket_handle s, int option, std::chrono::microseconds value) {
    // A zero timeval would mean "wait forever", so the shortest wait is one microsecond.
    const long long us = std::max<long long>(1, value.count());
    timeval tv{};
    tv.tv_sec = time_t(us / 1000000);
    tv.tv_usec = suseconds_t(us % 1000000);
    return setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
#endif

// Closes the socket on every way out of the query; a failure to close is of no interest.
class SocketGuard {
public:
    explicit SocketGuard(socket_handle s) : s_(s) {}
    ~SocketGuard() {
        if (s_ != NO_SOCKET)
            close_socket(s_);
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

private:
    socket_handle s_;
};

// The port as a number from 0 to 65535: an integer as it is, anything else through its text.
std::optional<std::uint16_t> port_number(const QVariant& port) {
    qlonglong value = 0;
    switch (port.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        value = port.toLongLong();
        break;
    case QMetaType::ULongLong: {
        const qulonglong u = port.toULongLong();
        if (u > 65535)
            return std::nullopt;
        value = qlonglong(u);
        break;
    }
    default: {
        bool ok = false;
        value = port.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    }
    if (value < 0 || value > 65535)
        return std::nullopt;
    return std::uint16_t(value);
}

// The first IPv4 address the system's resolver gives for the host; a dotted address is its own.
std::optional<in_addr> resolve_ipv4(const QString& host) {
    const QByteArray name = host.toUtf8();
    if (name.isEmpty() || name.contains('\0'))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    std::optional<in_addr> address;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

bool interrupted() {
#ifdef _WIN32
    return WSAGetLastError() == WSAEINTR;
#else
    return errno == EINTR;
#endif
}

} // namespace

ServerStatus query_samp_players(const QString& host, const QVariant& port, double timeout) {
    // A time-out that is not a positive number gives the shortest possible wait, never an endless one.
    if (!(timeout > 0.0))
        timeout = 0.0;
    timeout = std::min(timeout, 24.0 * 3600.0);
    const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeout));

    NetworkScope network;
    if (!network.ok())
        return std::nullopt;

    const std::optional<in_addr> address = resolve_ipv4(host);
    if (!address)
        return std::nullopt;
    const std::optional<std::uint16_t> port_value = port_number(port);
    if (!port_value)
        return std::nullopt;

    std::array<unsigned char, 4> octets{};
    std::memcpy(octets.data(), &address->s_addr, 4); // network order: a.b.c.d as a, b, c, d
    const auto request = build_samp_info_request(octets, *port_value);

    const socket_handle s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == NO_SOCKET)
        return std::nullopt;
    SocketGuard guard(s);

    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!set_timeout(s, SO_SNDTIMEO, wait))
        return std::nullopt;

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr = *address;
    server.sin_port = htons(*port_value);
    const auto sent = ::sendto(s, reinterpret_cast<const char*>(request.data()), int(request.size()), 0,
                               reinterpret_cast<const sockaddr*>(&server), sizeof server);
    if (sent < 0 || std::size_t(sent) != request.size())
        return std::nullopt;

    // Only a valid information reply from the queried address and port is the reply; a datagram from
    // anyone else, or one from the server that fails the reply checks, is dropped and the wait goes
    // on until the one deadline of the whole query.
    std::array<char, REPLY_BUFFER_SIZE> buffer{};
    for (;;) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return std::nullopt;
        if (!set_timeout(s, SO_RCVTIMEO, remaining))
            return std::nullopt;

        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        auto received =
            ::recvfrom(s, buffer.data(), int(buffer.size()), 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
#ifdef _WIN32
        // Winsock reports a datagram longer than the buffer as an error after filling the buffer.
        if (received == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
            received = int(buffer.size());
#endif
        if (received < 0) {
            if (interrupted())
                continue;
            return std::nullopt; // time-out or socket error
        }
        if (sender_size < socklen_t(sizeof sender) || sender.sin_family != AF_INET ||
            sender.sin_addr.s_addr != server.sin_addr.s_addr || sender.sin_port != server.sin_port)
            continue;
        if (const ServerStatus status = parse_samp_info_reply(buffer.data(), std::size_t(received)))
            return status;
    }
}

ServerQuerySignals::ServerQuerySignals() {
    // The result crosses threads through a queued connection, which needs the type by name.
    static const int registered = qRegisterMetaType<ServerStatus>("ServerStatus");
    Q_UNUSED(registered);
}

ServerQueryWorker::ServerQueryWorker(const QString& host, int port, double timeout)
    : host(host), port(port), timeout(timeout), signals(new ServerQuerySignals) {}

ServerQueryWorker::~ServerQueryWorker() {
    signals->deleteLater();
}

void ServerQueryWorker::run() {
    Q_EMIT signals->result(query_samp_players(host, port, timeout));
}

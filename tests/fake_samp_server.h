#pragma once

// A small game server on 127.0.0.1 for the query tests and the benchmark: it listens on a free UDP
// port on its own thread (the query under test blocks the test's thread), records every datagram it
// receives and answers each with the reply it was given. It can also stay silent, send a first
// reply from a second socket (another port) before the real one, or send other datagrams from its
// own address and port before the real one.

#include <QByteArray>
#include <QList>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

class FakeSampServer {
#ifdef _WIN32
    using socket_handle = SOCKET;
    static void close_socket(socket_handle s) {
        ::closesocket(s);
    }
    static int wait_readable(socket_handle s, int ms) {
        WSAPOLLFD entry{s, POLLRDNORM, 0};
        return ::WSAPoll(&entry, 1, ms);
    }
    // Winsock is started once for the test program and left running.
    static void start_network() {
        static const bool started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        if (!started)
            throw std::runtime_error("WSAStartup");
    }
#else
    using socket_handle = int;
    static void close_socket(socket_handle s) {
        ::close(s);
    }
    static int wait_readable(socket_handle s, int ms) {
        pollfd entry{s, POLLIN, 0};
        return ::poll(&entry, 1, ms);
    }
    static void start_network() {}
#endif

public:
    FakeSampServer() : socket_(open_socket()), decoy_(open_socket()) {
        port_ = local_port(socket_);
        decoy_port_ = local_port(decoy_);
        thread_ = std::thread([this] { serve(); });
    }

    ~FakeSampServer() {
        stop_ = true;
        thread_.join();
        close_socket(socket_);
        close_socket(decoy_);
    }

    FakeSampServer(const FakeSampServer&) = delete;
    FakeSampServer& operator=(const FakeSampServer&) = delete;

    std::uint16_t port() const {
        return port_;
    }
    std::uint16_t decoy_port() const {
        return decoy_port_;
    }

    // The reply to every request; nothing means the server does not answer.
    void set_reply(std::optional<QByteArray> reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }
    // A datagram sent from the second socket, another port, before the reply itself.
    void set_decoy_reply(std::optional<QByteArray> reply) {
        std::lock_guard lock(mutex_);
        decoy_reply_ = std::move(reply);
    }

    // Datagrams sent from the server's own socket, in this order, before the reply itself.
    void set_datagrams_before_reply(QList<QByteArray> datagrams) {
        std::lock_guard lock(mutex_);
        datagrams_before_reply_ = std::move(datagrams);
    }

    QList<QByteArray> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // An information reply: "SAMP", the echo, the opcode, the password flag, the counts and then the
    // host name, game mode and language, each with a 32-bit little-endian length.
    static QByteArray info_reply(int players, int max_players, const QByteArray& host_name = "Vantorel RPG",
                                 const QByteArray& game_mode = "Roleplay", const QByteArray& language = "Română",
                                 const QByteArray& echo = QByteArray("\x7f\x00\x00\x01\x61\x1e", 6),
                                 char opcode = 'i') {
        QByteArray reply = "SAMP" + echo;
        reply += opcode;
        reply += char(0); // no password
        append_le(reply, std::uint32_t(players), 2);
        append_le(reply, std::uint32_t(max_players), 2);
        for (const QByteArray& text : {host_name, game_mode, language}) {
            append_le(reply, std::uint32_t(text.size()), 4);
            reply += text;
        }
        return reply;
    }

private:
    static void append_le(QByteArray& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    }

    static socket_handle open_socket() {
        start_network();
        const socket_handle s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (s == socket_handle(-1))
            throw std::runtime_error("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind");
        return s;
    }

    static std::uint16_t local_port(socket_handle s) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.sin_port);
    }

    void serve() {
        char buffer[2048];
        while (!stop_) {
            if (wait_readable(socket_, 20) <= 0)
                continue;
            sockaddr_in client{};
            socklen_t client_size = sizeof client;
            const auto n =
                ::recvfrom(socket_, buffer, int(sizeof buffer), 0, reinterpret_cast<sockaddr*>(&client), &client_size);
            if (n < 0)
                continue;
            std::optional<QByteArray> reply, decoy;
            QList<QByteArray> before;
            {
                std::lock_guard lock(mutex_);
                requests_.append(QByteArray(buffer, int(n)));
                reply = reply_;
                decoy = decoy_reply_;
                before = datagrams_before_reply_;
            }
            if (decoy)
                ::sendto(decoy_, decoy->constData(), int(decoy->size()), 0, reinterpret_cast<sockaddr*>(&client),
                         client_size);
            for (const QByteArray& datagram : before)
                ::sendto(socket_, datagram.constData(), int(datagram.size()), 0, reinterpret_cast<sockaddr*>(&client),
                         client_size);
            if (reply)
                ::sendto(socket_, reply->constData(), int(reply->size()), 0, reinterpret_cast<sockaddr*>(&client),
                         client_size);
        }
    }

    socket_handle socket_;
    socket_handle decoy_;
    std::uint16_t port_ = 0;
    std::uint16_t decoy_port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::optional<QByteArray> reply_;
    std::optional<QByteArray> decoy_reply_;
    QList<QByteArray> datagrams_before_reply_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

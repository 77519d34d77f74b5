// A game server in a process of its own, for a query test whose process must have no other network
// user: it binds a UDP socket on 127.0.0.1 at a free port, writes the port as one line to standard
// output, and answers every datagram with the bytes given in hexadecimal as its argument (no
// argument: it stays silent). It ends after a minute at the latest.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <string>

namespace {

std::string from_hex(const wchar_t* hex) {
    std::string bytes;
    for (const wchar_t* p = hex; p[0] != 0 && p[1] != 0; p += 2)
        bytes += char(std::stoi(std::wstring(p, 2), nullptr, 16));
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string reply = argc > 1 ? from_hex(argv[1]) : std::string();
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 3;
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    std::printf("%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    const ULONGLONG end = GetTickCount64() + 60000;
    char buffer[2048];
    while (GetTickCount64() < end) {
        WSAPOLLFD entry{s, POLLRDNORM, 0};
        if (WSAPoll(&entry, 1, 100) <= 0)
            continue;
        sockaddr_in client{};
        int client_size = sizeof client;
        if (recvfrom(s, buffer, int(sizeof buffer), 0, reinterpret_cast<sockaddr*>(&client), &client_size) < 0)
            continue;
        if (argc > 1)
            sendto(s, reply.data(), int(reply.size()), 0, reinterpret_cast<sockaddr*>(&client), client_size);
    }
    closesocket(s);
    WSACleanup();
    return 0;
}

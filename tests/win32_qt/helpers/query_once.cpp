// One server query in a process of its own, in which the query's own start of Winsock must be the
// one that counts.
//   query_once <host> <port> <timeout in seconds>
// prints "<players>/<maxplayers>" or "none" as one line.
//
// Winsock counts its starts, and a DLL can start it while it loads: under wine, netapi32 (which
// Qt Core imports) does so before wmain runs. Those starts are taken back first, so that a query
// that did not start Winsock itself finds no socket to make.
#include "utils/server_query.h"

#include <winsock2.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    for (int i = 0; i < 100 && WSACleanup() == 0; ++i) {
    }
    if (WSACleanup() == 0 || WSAGetLastError() != WSANOTINITIALISED)
        return 3;
    const ServerStatus status = query_samp_players(
        QString::fromWCharArray(argv[1]), int(std::wcstol(argv[2], nullptr, 10)), std::wcstod(argv[3], nullptr));
    if (status)
        std::printf("%d/%d\n", status->first, status->second);
    else
        std::printf("none\n");
    return 0;
}

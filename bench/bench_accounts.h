#pragma once
// A stored account list of any length for the benchmarks: tokens of the real length, a few
// folders, measured delays and first-login markers mixed, as a long-time user's list looks.

#include "utils/json_text.h"

#include <string>

inline Json bench_accounts(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(Json{{"nickname", "Player_" + std::to_string(i)},
                            {"password", "gAAAAABn" + std::string(92, char('a' + i % 26))},
                            {"folder", "C:\\Games\\GTA San Andreas " + std::to_string(i % 7)},
                            {"delay", i % 3 == 0 ? Json("Press F9 on dialog login") : Json(5 + i % 60)},
                            {"last_connected", "2025-11-15 10:20:30"}});
    }
    return list;
}

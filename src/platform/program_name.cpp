#include "platform/program_name.h"

#include <algorithm>

namespace platform {

bool is_game_program_path(const std::string& executable_path) {
    const auto separator = executable_path.find_last_of("\\/");
    std::string file_name = separator == std::string::npos ? executable_path : executable_path.substr(separator + 1);
    std::transform(file_name.begin(), file_name.end(), file_name.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return file_name == "gta_sa.exe";
}

} // namespace platform

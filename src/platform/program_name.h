#pragma once

#include <string>

namespace platform {

// True when the file-name part of an executable path (after the last backslash or slash),
// lower-cased, is exactly "gta_sa.exe".
bool is_game_program_path(const std::string& executable_path);

} // namespace platform

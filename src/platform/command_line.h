#pragma once

#include <string>
#include <vector>

namespace platform {

// Joins an argument vector into one command line by the Microsoft C run-time convention, so that
// the started program's argv is exactly `arguments` again.
std::wstring build_command_line(const std::vector<std::wstring>& arguments);

} // namespace platform

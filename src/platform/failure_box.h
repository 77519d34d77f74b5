#pragma once

#include <string>

namespace platform {

// Shows a failure that ends the program in a critical message box (UTF-8 title and text) and
// returns once the user closed it: on Windows, where the program has no console a user could read.
// On other systems it shows nothing; the console line is the message there.
void show_failure_box(const std::string& title, const std::string& text);

} // namespace platform

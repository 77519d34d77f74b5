#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts a program from an argument vector (argv[0] is the program path), without a shell, without
// a console window, detached, in the launcher's current directory, and returns at once. Throws
// PlatformError with the system's reason when the process cannot be created.
void start_detached(const std::vector<std::string>& argv);

// Starts a program found on the search path (argv[0] is its name, looked up like a shell does)
// with separate arguments and no shell, without capturing its output and without waiting for it;
// the started process is never left behind as a zombie. Throws PlatformError when it cannot be
// found or started.
void start_no_wait(const std::vector<std::string>& argv);

struct CapturedRun {
    int exit_code = -1;
    std::string standard_output;
};

// Runs a program found on the search path (argv[0] is its name) with both outputs captured, reads
// standard output whole and waits for it to end. Throws PlatformError ("name: reason") when it
// cannot be started.
CapturedRun run_captured(const std::vector<std::string>& argv);

} // namespace platform

#include "platform/platform_error.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

std::vector<char*> to_argv(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program at `path` (used as it stands, no search) in its own session, with its standard
// streams on /dev/null, through an intermediate child that exits at once: the program is adopted
// by init, so it never becomes a zombie of ours. Only async-signal-safe calls run after fork(),
// since the launcher has other threads.
void spawn_detached(const std::string& path, const std::vector<std::string>& argv) {
    auto pointers = to_argv(argv);
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        throw PlatformError(errno, std::strerror(errno));
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(error_pipe[0]);
        close(error_pipe[1]);
        throw PlatformError(error, std::strerror(error));
    }
    if (middle == 0) {
        close(error_pipe[0]);
        setsid();
        const pid_t child = fork();
        if (child == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, STDIN_FILENO);
                dup2(null_fd, STDOUT_FILENO);
                dup2(null_fd, STDERR_FILENO);
                if (null_fd > STDERR_FILENO)
                    close(null_fd);
            }
            execv(path.c_str(), pointers.data());
            const int error = errno;
            [[maybe_unused]] auto written = write(error_pipe[1], &error, sizeof error);
            _exit(127);
        }
        if (child < 0) {
            const int error = errno;
            [[maybe_unused]] auto written = write(error_pipe[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(error_pipe[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int child_error = 0;
    ssize_t got;
    do {
        got = read(error_pipe[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    close(error_pipe[0]);
    if (got == sizeof child_error)
        throw PlatformError(child_error, std::strerror(child_error));
}

// The executable a shell would run for `name`: a name with a slash as it stands, otherwise the
// first executable regular file of that name along PATH (the system's default path when unset).
std::string find_on_search_path(const std::string& name) {
    if (name.empty())
        throw PlatformError(ENOENT, std::strerror(ENOENT));
    if (name.find('/') != std::string::npos)
        return name;
    std::string search;
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        search = path;
    } else {
        const std::size_t length = confstr(_CS_PATH, nullptr, 0);
        search.resize(length);
        if (length > 0) {
            confstr(_CS_PATH, search.data(), length);
            search.resize(length - 1);
        }
    }
    int error = ENOENT;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = search.find(':', begin);
        // An empty entry stands for the current directory.
        const std::string_view entry =
            std::string_view(search).substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        std::string candidate(entry.empty() ? std::string_view(".") : entry);
        candidate += '/';
        candidate += name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES;
        }
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    throw PlatformError(error, name + ": " + std::strerror(error));
}

} // namespace

void start_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw PlatformError(EINVAL, std::strerror(EINVAL));
    spawn_detached(argv.front(), argv);
}

void start_no_wait(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw PlatformError(EINVAL, std::strerror(EINVAL));
    spawn_detached(find_on_search_path(argv.front()), argv);
}

CapturedRun run_captured(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw PlatformError(EINVAL, std::strerror(EINVAL));
    int output_pipe[2];
    if (pipe2(output_pipe, O_CLOEXEC) != 0)
        throw PlatformError(errno, std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    auto pointers = to_argv(argv);
    pid_t pid = 0;
    const int spawn_error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output_pipe[1]);
    if (spawn_error != 0) {
        close(output_pipe[0]);
        throw PlatformError(spawn_error, argv.front() + ": " + std::strerror(spawn_error));
    }
    CapturedRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(output_pipe[0], buffer, sizeof buffer);
        if (got > 0)
            run.standard_output.append(buffer, std::size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(output_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace platform

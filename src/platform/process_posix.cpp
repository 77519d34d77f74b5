#include "platform/process.h"
#include "platform/platform_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

} // namespace

void start_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw PlatformError(EINVAL, std::strerror(EINVAL));
    // The started program must not become a zombie of ours nor share our terminal: an
    // intermediate child starts it in a new session and exits at once.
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
            }
            auto pointers = to_argv(argv);
            execv(pointers[0], pointers.data());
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
        throw PlatformError(spawn_error, std::strerror(spawn_error));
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

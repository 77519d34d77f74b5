// Starting programs on Windows: CreateProcessW with CREATE_NO_WINDOW, no shell, the command line
// built by the C run-time quoting rules so that the program's argv is exactly the vector given.
#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/win32_api.h"
#include "platform/win32_support.h"

#include <windows.h>

namespace platform {
namespace {

using win32::error_for;

// argv[0] is always quoted: a program path holds no quote and never ends in a backslash, and the
// quotes keep CreateProcessW from trying the parts of a path with spaces as programs of their own.
// With no application name given, CreateProcessW looks a bare name up the way the system does
// (the launcher's folder, the current folder, the system folders, then PATH).
std::wstring command_line_for(const std::vector<std::string>& argv) {
    std::vector<std::wstring> arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments.push_back(win32::to_wide(argv[i]));
    std::wstring line = L"\"" + win32::to_wide(argv[0]) + L"\"";
    if (!arguments.empty())
        line += L" " + build_command_line(arguments);
    return line;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE get() const { return handle_; }
    HANDLE* out() {
        reset();
        return &handle_;
    }

private:
    HANDLE handle_ = nullptr;
};

} // namespace

void start_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw error_for(ERROR_INVALID_PARAMETER);
    std::wstring line = command_line_for(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!win32::system_api().create_process(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                            nullptr, &startup, &process))
        throw error_for(GetLastError());
    // Nothing of the started program is kept or waited for.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// CreateProcessW already looks a bare name up the way the task tools are found, and
// start_detached neither waits for the process nor keeps a handle to it.
void start_no_wait(const std::vector<std::string>& argv) {
    start_detached(argv);
}

CapturedRun run_captured(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw error_for(ERROR_INVALID_PARAMETER);

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;

    // Standard output comes back through a pipe; standard input and error go to the null device.
    Handle output_read, output_write;
    if (!CreatePipe(output_read.out(), output_write.out(), &inheritable, 0))
        throw error_for(GetLastError());
    if (!SetHandleInformation(output_read.get(), HANDLE_FLAG_INHERIT, 0))
        throw error_for(GetLastError());
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
    if (null_device.get() == INVALID_HANDLE_VALUE)
        throw error_for(GetLastError());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device.get();
    startup.hStdOutput = output_write.get();
    startup.hStdError = null_device.get();

    std::wstring line = command_line_for(argv);
    PROCESS_INFORMATION process{};
    // Handles are inherited so that the child gets its standard handles; the read end is not
    // inheritable.
    if (!win32::system_api().create_process(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                            nullptr, &startup, &process))
        throw error_for(GetLastError());
    Handle process_handle(process.hProcess);
    CloseHandle(process.hThread);

    // Our copy of the write end goes, so that the read below ends when the child's copy closes.
    // Reading runs while the child runs: a full pipe would otherwise stop it.
    output_write.reset();
    null_device.reset();
    CapturedRun run;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(output_read.get(), buffer, sizeof buffer, &got, nullptr) || got == 0)
            break;
        run.standard_output.append(buffer, got);
    }
    WaitForSingleObject(process_handle.get(), INFINITE);
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process_handle.get(), &exit_code))
        run.exit_code = int(exit_code);
    return run;
}

} // namespace platform

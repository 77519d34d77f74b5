#pragma once

// Shared pieces of the Windows test programs: temporary folders, copies of the test program under
// other names, child processes and test windows that a child opens and puts in front.
#include "check.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace test {

inline std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

inline std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

inline std::wstring self_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

inline std::wstring file_name_of(const std::wstring& path) {
    return std::filesystem::path(path).filename().wstring();
}

// The system's own text for an error code, as FormatMessageW gives it.
inline std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return utf8(text);
}

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::wstring& tag) {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        static unsigned counter = 0;
        path_ = std::filesystem::path(base) / (L"vantorel-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                               L"-" + std::to_wstring(++counter));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::wstring path() const { return path_.wstring(); }
    std::wstring file(const std::wstring& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

// A copy of this test program under another name, so that a child runs as that program.
inline std::wstring copy_of_self(const TempDir& folder, const std::wstring& name) {
    const std::wstring target = folder.file(name);
    if (!CopyFileW(self_path().c_str(), target.c_str(), FALSE))
        check::fail(__FILE__, __LINE__, "cannot copy the test program to " + utf8(target));
    return target;
}

// A child process this test started itself; ended (if still running) and released when it goes.
class Child {
public:
    Child(const std::wstring& program, const std::wstring& arguments) {
        std::wstring line = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            id_ = info.dwProcessId;
        } else {
            check::fail(__FILE__, __LINE__, "cannot start " + utf8(program) + ": " + system_text(GetLastError()));
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_, 99);
                WaitForSingleObject(process_, 5000);
            }
            CloseHandle(process_);
        }
    }
    HANDLE handle() const { return process_; }
    DWORD id() const { return id_; }
    // True when the process ended within the time given.
    bool ended_within(DWORD milliseconds) const {
        return process_ != nullptr && WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
    }
    DWORD exit_code() const {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

inline const wchar_t* window_class_name() {
    return L"VantorelTestWindow";
}

// The top-level test window with the given title, waiting up to ten seconds for it to appear.
inline HWND wait_for_window(const std::wstring& title) {
    for (int i = 0; i < 200; ++i) {
        if (HWND window = FindWindowW(window_class_name(), title.c_str()))
            return window;
        Sleep(50);
    }
    return nullptr;
}

// Puts a window in front and waits (up to five seconds) until the system says it is.
inline bool bring_to_front(HWND window) {
    for (int i = 0; i < 100; ++i) {
        SetForegroundWindow(window);
        if (GetForegroundWindow() == window)
            return true;
        Sleep(50);
    }
    return false;
}

// Child mode "--window <title> polite|stubborn": opens a visible test window, puts it in front and
// runs until the window is closed. A polite window closes on WM_CLOSE; a stubborn one ignores it.
inline bool stubborn_window = false;

inline LRESULT CALLBACK child_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_CLOSE && stubborn_window)
        return 0;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w_param, l_param);
}

inline void register_window_class(WNDPROC procedure) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = window_class_name();
    RegisterClassW(&window_class);
}

inline HWND open_window(const std::wstring& title) {
    HWND window = CreateWindowExW(0, window_class_name(), title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

inline int run_child_window(const std::wstring& title, const std::wstring& mode) {
    stubborn_window = mode == L"stubborn";
    register_window_class(child_window_procedure);
    HWND window = open_window(title);
    if (window == nullptr)
        return 2;
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// The command line of a child test window.
inline std::wstring window_arguments(const std::wstring& title, const std::wstring& mode) {
    return L"--window \"" + title + L"\" " + mode;
}

} // namespace test

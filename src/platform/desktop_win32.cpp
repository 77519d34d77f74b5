// The Win32 desktop: the foreground window and its program, posted character and key messages,
// minimising, the F9 key state, the DPI request and the SA-MP registry value.
//
// The window, process and input functions are looked up at run time as one unit: when any of them
// is missing the whole desktop counts as unavailable, and the automation degrades instead of the
// program failing to start. The registry functions form a unit of their own.
#include "platform/desktop.h"
#include "platform/win32_api.h"
#include "platform/win32_support.h"

#include <windows.h>

namespace platform {
namespace win32 {

WindowApi& window_api() {
    static WindowApi api = [] {
        // Every lookup runs, so that a partly loaded unit still reads as absent as a whole.
        WindowApi found;
        bool all = true;
        all &= load_function(L"user32.dll", "GetForegroundWindow", found.get_foreground_window);
        all &= load_function(L"user32.dll", "GetWindowThreadProcessId", found.get_window_thread_process_id);
        all &= load_function(L"user32.dll", "PostMessageW", found.post_message);
        all &= load_function(L"user32.dll", "ShowWindow", found.show_window);
        all &= load_function(L"user32.dll", "GetAsyncKeyState", found.get_async_key_state);
        all &= load_function(L"kernel32.dll", "OpenProcess", found.open_process);
        all &= load_function(L"kernel32.dll", "CloseHandle", found.close_handle);
        all &= load_function(L"psapi.dll", "GetModuleFileNameExW", found.get_module_file_name_ex);
        found.loaded = all;
        return found;
    }();
    return api;
}

RegistryApi& registry_api() {
    static RegistryApi api = [] {
        RegistryApi found;
        bool all = true;
        all &= load_function(L"advapi32.dll", "RegOpenKeyExW", found.open_key);
        all &= load_function(L"advapi32.dll", "RegCreateKeyW", found.create_key);
        all &= load_function(L"advapi32.dll", "RegSetValueExW", found.set_value);
        all &= load_function(L"advapi32.dll", "RegCloseKey", found.close_key);
        found.loaded = all;
        return found;
    }();
    return api;
}

SystemApi& system_api() {
    static SystemApi api;
    return api;
}

} // namespace win32

namespace {

using win32::error_for;
using win32::registry_api;
using win32::window_api;

HWND to_hwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

class Win32Desktop final : public Desktop {
public:
    bool available() const override { return window_api().loaded; }

    WindowHandle foreground_window() override {
        if (!available())
            return 0;
        return reinterpret_cast<WindowHandle>(window_api().get_foreground_window());
    }

    std::optional<std::string> foreground_program_path() override {
        if (!available())
            return std::nullopt;
        const win32::WindowApi& api = window_api();
        const HWND window = api.get_foreground_window();
        if (window == nullptr)
            return std::nullopt;
        DWORD process_id = 0;
        api.get_window_thread_process_id(window, &process_id);
        if (process_id == 0)
            return std::nullopt;
        const HANDLE process = api.open_process(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
        if (process == nullptr)
            return std::nullopt;
        // Paths may be longer than MAX_PATH (the program is long-path aware): grow until it fits.
        std::wstring path;
        for (const DWORD size : {DWORD(MAX_PATH), DWORD(4096), DWORD(32768)}) {
            path.assign(size, L'\0');
            const DWORD length = api.get_module_file_name_ex(process, nullptr, path.data(), size);
            if (length == 0) {
                path.clear();
                break;
            }
            if (length < size - 1) {
                path.resize(length);
                break;
            }
            path.clear();
        }
        api.close_handle(process);
        if (path.empty())
            return std::nullopt;
        return win32::to_utf8(path);
    }

    void post_char(WindowHandle window, char32_t character) override {
        // One WM_CHAR per code point, also above U+FFFF: the message carries the whole code point.
        post(window, WM_CHAR, WPARAM(character));
    }

    void post_enter(WindowHandle window, bool key_down) override {
        post(window, key_down ? WM_KEYDOWN : WM_KEYUP, VK_RETURN);
    }

    void minimize(WindowHandle window) override {
        if (available())
            window_api().show_window(to_hwnd(window), 6 /* SW_MINIMIZE */);
    }

    bool f9_state() override { return available() && window_api().get_async_key_state(VK_F9) != 0; }

    void pause(std::chrono::milliseconds duration) override {
        if (duration.count() > 0)
            Sleep(DWORD(duration.count()));
    }

private:
    static void post(WindowHandle window, UINT message, WPARAM w_param) {
        if (!window_api().loaded)
            throw PlatformError(ERROR_PROC_NOT_FOUND, win32::system_message(ERROR_PROC_NOT_FOUND));
        if (!window_api().post_message(to_hwnd(window), message, w_param, 0))
            throw error_for(GetLastError());
    }
};

} // namespace

Desktop& system_desktop() {
    static Win32Desktop desktop;
    return desktop;
}

void request_system_dpi_awareness() {
    // Found at run time: shcore only exists from Windows 8.1 on. The result is not examined; a
    // process already made DPI aware (by its manifest or an earlier call) gets access denied.
    HRESULT(WINAPI * set_process_dpi_awareness)(int) = nullptr;
    if (win32::load_function(L"shcore.dll", "SetProcessDpiAwareness", set_process_dpi_awareness))
        set_process_dpi_awareness(1 /* PROCESS_SYSTEM_DPI_AWARE */);
}

bool registry_interface_available() {
    return registry_api().loaded;
}

void write_samp_gta_path(const std::string& exe_path) {
    const win32::RegistryApi& api = registry_api();
    if (!api.loaded)
        throw PlatformError(ERROR_PROC_NOT_FOUND, win32::system_message(ERROR_PROC_NOT_FOUND));
    const wchar_t* const key_path = L"Software\\SAMP";
    HKEY key = nullptr;
    LONG status = api.open_key(HKEY_CURRENT_USER, key_path, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        status = api.create_key(HKEY_CURRENT_USER, key_path, &key);
    if (status != ERROR_SUCCESS)
        throw error_for(DWORD(status));

    const std::wstring value = win32::to_wide(exe_path);
    const DWORD size = DWORD((value.size() + 1) * sizeof(wchar_t)); // with the terminating NUL
    const LONG set_status =
        api.set_value(key, L"gta_sa_exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
    const LONG close_status = api.close_key(key);
    if (set_status != ERROR_SUCCESS)
        throw error_for(DWORD(set_status));
    if (close_status != ERROR_SUCCESS)
        throw error_for(DWORD(close_status));
}

} // namespace platform

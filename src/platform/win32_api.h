#pragma once

// The Win32 functions the platform layer calls, each through one entry of these tables and never
// directly. The window, process and input unit and the registry unit are looked up at run time
// (their `loaded` says whether all of the unit was found); process creation and message boxes are
// linked, as kernel32 and user32 are part of every Windows. The tests of the layer replace entries
// with functions that record the arguments passed, and call the function they replaced.
#include <windows.h>

namespace platform::win32 {

struct WindowApi {
    HWND(WINAPI* get_foreground_window)() = nullptr;
    DWORD(WINAPI* get_window_thread_process_id)(HWND, DWORD*) = nullptr;
    BOOL(WINAPI* post_message)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    BOOL(WINAPI* show_window)(HWND, int) = nullptr;
    SHORT(WINAPI* get_async_key_state)(int) = nullptr;
    HANDLE(WINAPI* open_process)(DWORD, BOOL, DWORD) = nullptr;
    BOOL(WINAPI* close_handle)(HANDLE) = nullptr;
    DWORD(WINAPI* get_module_file_name_ex)(HANDLE, HMODULE, wchar_t*, DWORD) = nullptr;
    bool loaded = false;
};
WindowApi& window_api();

struct RegistryApi {
    LONG(WINAPI* open_key)(HKEY, const wchar_t*, DWORD, REGSAM, HKEY*) = nullptr;
    LONG(WINAPI* create_key)(HKEY, const wchar_t*, HKEY*) = nullptr;
    LONG(WINAPI* set_value)(HKEY, const wchar_t*, DWORD, DWORD, const BYTE*, DWORD) = nullptr;
    LONG(WINAPI* close_key)(HKEY) = nullptr;
    bool loaded = false;
};
RegistryApi& registry_api();

struct SystemApi {
    BOOL(WINAPI* create_process)
    (const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD, void*, const wchar_t*,
     STARTUPINFOW*, PROCESS_INFORMATION*) = CreateProcessW;
    int(WINAPI* message_box)(HWND, const wchar_t*, const wchar_t*, UINT) = MessageBoxW;
};
SystemApi& system_api();

} // namespace platform::win32

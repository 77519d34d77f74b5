#pragma once

// Helpers shared by the Win32 implementations: text conversion between the program's UTF-8 and the
// system's UTF-16, and turning a system error code into a PlatformError with the system's own text.
#include "platform/platform_error.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

namespace platform::win32 {

// UTF-8 to UTF-16. Invalid sequences become U+FFFD, as the system converts them.
std::wstring to_wide(const std::string& text);

// UTF-16 to UTF-8, or nothing when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8(const std::wstring& text);

// The system's description of an error code, without its trailing line break.
std::string system_message(DWORD code);

// The PlatformError for an error code, with the system's description.
PlatformError error_for(DWORD code);

// Looks a function up in an already loaded or loadable system library; nothing when either is
// missing. The library stays loaded for the rest of the run.
template <typename Function> bool load_function(const wchar_t* library, const char* name, Function& function) {
    function = nullptr;
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr)
        module = LoadLibraryW(library);
    if (module == nullptr)
        return false;
    const FARPROC address = GetProcAddress(module, name);
    if (address == nullptr)
        return false;
    static_assert(sizeof(Function) == sizeof(FARPROC));
    // GetProcAddress hands every entry point out under one generic type.
    std::memcpy(&function, &address, sizeof function);
    return true;
}

} // namespace platform::win32

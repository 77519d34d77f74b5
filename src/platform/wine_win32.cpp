#include "platform/wine.h"

#include "platform/win32_support.h"

namespace platform {

bool running_under_wine() {
    const char*(CDECL * wine_get_version)() = nullptr;
    return win32::load_function(L"ntdll.dll", "wine_get_version", wine_get_version);
}

} // namespace platform

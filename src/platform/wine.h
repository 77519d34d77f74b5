#pragma once

namespace platform {

// True when the Windows program runs under wine rather than on Windows itself (wine's ntdll
// exports wine_get_version, Windows' does not). Always false on other systems.
bool running_under_wine();

} // namespace platform

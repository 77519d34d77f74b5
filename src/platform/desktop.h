#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Opaque handle of a top-level window (an HWND on Windows). 0 means "no window".
using WindowHandle = std::uintptr_t;

// The narrow desktop interface the login automation types through. One implementation per
// system is chosen at compile time (system_desktop()); tests hand the window a recording double.
class Desktop {
public:
    virtual ~Desktop() = default;

    // True when the window, process and input interface is present (WIN32_AVAILABLE).
    virtual bool available() const = 0;

    // The window that has the keyboard focus, or 0.
    virtual WindowHandle foreground_window() = 0;

    // Full path (UTF-8) of the main executable of the process that owns the foreground window,
    // or nothing when there is no such window or the process cannot be opened.
    virtual std::optional<std::string> foreground_program_path() = 0;

    // Posts one character message; throws PlatformError when the post fails.
    virtual void post_char(WindowHandle window, char32_t character) = 0;

    // Posts the Enter key going down or up; throws PlatformError when the post fails.
    virtual void post_enter(WindowHandle window, bool key_down) = 0;

    // Shows the window minimised. Failures are ignored.
    virtual void minimize(WindowHandle window) = 0;

    // True when the F9 key's asynchronous state is non-zero (held now, or pressed since last read).
    virtual bool f9_state() = 0;

    // Blocks the calling thread; the typing rhythm goes through here so tests can observe it.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

// The desktop of the system this program was built for: Win32 on Windows, the unavailable
// implementation (available() false) elsewhere.
Desktop& system_desktop();

// Windows DPI request made before any window exists; a no-op on other systems.
void request_system_dpi_awareness();

// Whether the registry interface loaded (REGISTRY_AVAILABLE); false on other systems.
bool registry_interface_available();

// Writes HKCU\Software\SAMP\gta_sa_exe = exe_path (UTF-8). Throws PlatformError with the system
// code and message on any registry failure. Only meaningful where registry_interface_available().
void write_samp_gta_path(const std::string& exe_path);

} // namespace platform

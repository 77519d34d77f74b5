// The desktop on systems without the Windows interfaces: nothing is available, every service
// degrades (see the automation services), and the registry is absent.
#include "platform/desktop.h"
#include "platform/platform_error.h"

#include <thread>

namespace platform {
namespace {

class UnavailableDesktop final : public Desktop {
public:
    bool available() const override { return false; }
    WindowHandle foreground_window() override { return 0; }
    std::optional<std::string> foreground_program_path() override { return std::nullopt; }
    void post_char(WindowHandle, char32_t) override { throw PlatformError(0, "no window system interface"); }
    void post_enter(WindowHandle, bool) override { throw PlatformError(0, "no window system interface"); }
    void minimize(WindowHandle) override {}
    bool f9_state() override { return false; }
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

Desktop& system_desktop() {
    static UnavailableDesktop desktop;
    return desktop;
}

void request_system_dpi_awareness() {}

bool registry_interface_available() {
    return false;
}

void write_samp_gta_path(const std::string&) {
    throw PlatformError(0, "no registry on this system");
}

} // namespace platform

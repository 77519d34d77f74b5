#include "platform/failure_box.h"

#include "platform/win32_api.h"
#include "platform/win32_support.h"

namespace platform {

void show_failure_box(const std::string& title, const std::string& text) {
    // No owner window exists yet (or any more); MB_SETFOREGROUND keeps the box from opening
    // behind another program's window, MB_TOPMOST above them.
    win32::system_api().message_box(nullptr, win32::to_wide(text).c_str(), win32::to_wide(title).c_str(),
                                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

} // namespace platform

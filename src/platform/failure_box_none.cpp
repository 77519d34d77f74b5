#include "platform/failure_box.h"

namespace platform {

void show_failure_box(const std::string&, const std::string&) {}

} // namespace platform

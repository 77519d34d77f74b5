#include "platform/credentials.h"

namespace platform {

std::optional<std::string> read_credential(const std::string&, const std::string&) { return std::nullopt; }

} // namespace platform

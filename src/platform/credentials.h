#pragma once

#include <optional>
#include <string>

namespace platform {

// Reads the secret stored for (service, user) in the operating system's credential store, read
// only. Every failure of the store (none present, locked, not answering, access refused) counts as
// no entry and gives nothing.
std::optional<std::string> read_credential(const std::string& service, const std::string& user);

} // namespace platform

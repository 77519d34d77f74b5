#pragma once

#include <optional>
#include <string>

namespace platform {

// Reads the secret stored for (service, user) in the operating system's credential store, read
// only. Gives the secret, or nothing when the store answered that it holds no such entry or when
// there is no store at all. Throws PlatformError when the store gave no answer: it did not reply
// in time, refused or failed, or holds the entry but will not hand out its secret (a locked
// keyring, a secret that is no text). Such a store may still hold a key, so its caller must not
// take the failure for a missing entry.
std::optional<std::string> read_credential(const std::string& service, const std::string& user);

} // namespace platform

#include "utils/fernet.h"

namespace fernet {

std::optional<std::string> decode_key(const std::string&) { return std::nullopt; }
std::string generate_key() { return {}; }
std::string encrypt(const std::string&, const std::string&, std::uint64_t, const std::string&) { return {}; }
std::string encrypt(const std::string&, const std::string&) { return {}; }
std::optional<std::string> decrypt(const std::string&, const std::string&) { return std::nullopt; }

} // namespace fernet

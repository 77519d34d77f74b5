#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failure reported by the operating system: its numeric code and its own description.
class PlatformError : public std::runtime_error {
public:
    PlatformError(long code, const std::string& message) : std::runtime_error(message), code_(code) {}
    long code() const { return code_; }

private:
    long code_;
};

} // namespace platform

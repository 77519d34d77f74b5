#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Fernet tokens (version 0x80, AES-128-CBC + HMAC-SHA256, URL-safe Base64) on OpenSSL libcrypto.
namespace fernet {

// Decodes a key's text form; nothing unless it gives exactly 32 bytes. Characters outside the
// URL-safe Base64 alphabet are skipped.
std::optional<std::string> decode_key(const std::string& key_text);

// A new key's 44-character text form, from the secure random source.
std::string generate_key();

// Token text for plaintext under a 32-byte raw key, with the given time stamp and 16-byte IV.
std::string encrypt(const std::string& raw_key, const std::string& plaintext, std::uint64_t timestamp,
                    const std::string& iv);

// Token text with the current time and a fresh random IV.
std::string encrypt(const std::string& raw_key, const std::string& plaintext);

// The plaintext bytes, or nothing when the token is malformed or does not verify. The time stamp
// is not checked.
std::optional<std::string> decrypt(const std::string& raw_key, const std::string& token);

} // namespace fernet

#include "utils/fernet.h"

#include "utils/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#ifndef _WIN32
#include "platform/platform_error.h"
#include "platform/shared_library.h"
#endif

namespace fernet {
namespace {

// The libcrypto functions that keys and tokens use. On Windows the library is part of the
// program. Elsewhere it is opened when the first key or token is made or read: most starts never
// need one, and a library linked in costs every start its loading and over a megabyte of memory.
#define VANTOREL_LIBCRYPTO_CALLS(CALL)                                                                                 \
    CALL(CRYPTO_memcmp)                                                                                                \
    CALL(EVP_CIPHER_CTX_free)                                                                                          \
    CALL(EVP_CIPHER_CTX_new)                                                                                           \
    CALL(EVP_DecryptFinal_ex)                                                                                          \
    CALL(EVP_DecryptInit_ex)                                                                                           \
    CALL(EVP_DecryptUpdate)                                                                                            \
    CALL(EVP_EncryptFinal_ex)                                                                                          \
    CALL(EVP_EncryptInit_ex)                                                                                           \
    CALL(EVP_EncryptUpdate)                                                                                            \
    CALL(EVP_aes_128_cbc)                                                                                              \
    CALL(EVP_sha256)                                                                                                   \
    CALL(HMAC)                                                                                                         \
    CALL(RAND_bytes)

struct Libcrypto {
#define VANTOREL_LIBCRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    VANTOREL_LIBCRYPTO_CALLS(VANTOREL_LIBCRYPTO_MEMBER)
#undef VANTOREL_LIBCRYPTO_MEMBER
};

#ifndef _WIN32
// The library of the major version the program was built against, with every function, or why not.
std::variant<Libcrypto, std::string> open_libcrypto() {
    try {
        const platform::SharedLibrary library("libcrypto.so.3");
        Libcrypto calls;
#define VANTOREL_LIBCRYPTO_LOOKUP(name) library.look_up(calls.name, #name);
        VANTOREL_LIBCRYPTO_CALLS(VANTOREL_LIBCRYPTO_LOOKUP)
#undef VANTOREL_LIBCRYPTO_LOOKUP
        return calls;
    } catch (const platform::PlatformError& error) {
        return std::string(error.what());
    }
}
#endif

// Throws EncryptionError when the library cannot be opened (each time it is asked for).
const Libcrypto& libcrypto() {
#ifdef _WIN32
    static const Libcrypto linked = [] {
        Libcrypto calls;
#define VANTOREL_LIBCRYPTO_LINKED(name) calls.name = &::name;
        VANTOREL_LIBCRYPTO_CALLS(VANTOREL_LIBCRYPTO_LINKED)
#undef VANTOREL_LIBCRYPTO_LINKED
        return calls;
    }();
    return linked;
#else
    static const std::variant<Libcrypto, std::string> opened = open_libcrypto();
    if (const std::string* failure = std::get_if<std::string>(&opened))
        throw EncryptionError(*failure);
    return std::get<Libcrypto>(opened);
#endif
}

constexpr unsigned char VERSION = 0x80;
constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t HALF_KEY = 16;
constexpr std::size_t IV_SIZE = 16;
constexpr std::size_t HMAC_SIZE = 32;
constexpr std::size_t BLOCK = 16;
constexpr std::size_t HEADER_SIZE = 1 + 8 + IV_SIZE;

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Value of a URL-safe Base64 character, or -1 for anything outside the alphabet.
int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

std::string encode_base64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += ALPHABET[v >> 18 & 63];
        out += ALPHABET[v >> 12 & 63];
        out += ALPHABET[v >> 6 & 63];
        out += ALPHABET[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += ALPHABET[v >> 18 & 63];
        out += ALPHABET[v >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += ALPHABET[v >> 18 & 63];
        out += ALPHABET[v >> 12 & 63];
        out += ALPHABET[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Lenient decoding, as keys are read: characters outside the alphabet are skipped, a complete
// padding ends the data, and data that stops inside a group without its padding is rejected.
std::optional<std::string> decode_base64_lenient(const std::string& text) {
    std::string out;
    unsigned accumulator = 0;
    int quad_pos = 0;
    int pads = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                // The bytes of the last, partial group; its unused low bits are dropped.
                if (quad_pos == 2) {
                    out += char(accumulator >> 4 & 0xff);
                } else {
                    out += char(accumulator >> 10 & 0xff);
                    out += char(accumulator >> 2 & 0xff);
                }
                return out;
            }
            continue;
        }
        const int value = sextet(c);
        if (value < 0)
            continue;
        pads = 0;
        accumulator = accumulator << 6 | unsigned(value);
        if (++quad_pos == 4) {
            out += char(accumulator >> 16 & 0xff);
            out += char(accumulator >> 8 & 0xff);
            out += char(accumulator & 0xff);
            accumulator = 0;
            quad_pos = 0;
        }
    }
    if (quad_pos == 0)
        return out;
    return std::nullopt;
}

// Strict decoding, as tokens are read: only the URL-safe alphabet, groups of four, padding only
// at the end and with zero bits in the unused part of the last character.
std::optional<std::string> decode_base64_strict(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_chars = text.size() - padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_chars; ++i) {
        const int value = sextet((unsigned char)text[i]);
        if (value < 0)
            return std::nullopt;
        accumulator = (accumulator << 6 | unsigned(value)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char(accumulator >> bits & 0xff);
        }
    }
    if ((accumulator & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string hmac_sha256(const std::string& key, const unsigned char* data, std::size_t size) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int mac_size = 0;
    const Libcrypto& crypto = libcrypto();
    if (crypto.HMAC(crypto.EVP_sha256(), key.data(), int(key.size()), data, size, mac.data(), &mac_size) == nullptr ||
        mac_size != HMAC_SIZE)
        throw EncryptionError("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<const char*>(mac.data()), mac_size);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(Libcrypto::EVP_CIPHER_CTX_free)>;

CipherContext new_context() {
    const Libcrypto& crypto = libcrypto();
    CipherContext context(crypto.EVP_CIPHER_CTX_new(), crypto.EVP_CIPHER_CTX_free);
    if (!context)
        throw EncryptionError("cannot allocate a cipher context");
    return context;
}

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (libcrypto().RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1)
        throw EncryptionError("the secure random source failed");
    return bytes;
}

} // namespace

std::optional<std::string> decode_key(const std::string& key_text) {
    std::optional<std::string> raw = decode_base64_lenient(key_text);
    if (!raw || raw->size() != KEY_SIZE)
        return std::nullopt;
    return raw;
}

std::string generate_key() {
    return encode_base64(random_bytes(KEY_SIZE));
}

std::string encrypt(const std::string& raw_key, const std::string& plaintext, std::uint64_t timestamp,
                    const std::string& iv) {
    if (raw_key.size() != KEY_SIZE)
        throw EncryptionError("the key is not 32 bytes long");
    if (iv.size() != IV_SIZE)
        throw EncryptionError("the IV is not 16 bytes long");
    const std::string signing_key = raw_key.substr(0, HALF_KEY);
    const std::string encryption_key = raw_key.substr(HALF_KEY);

    std::string token;
    token.reserve(HEADER_SIZE + plaintext.size() + BLOCK + HMAC_SIZE);
    token += char(VERSION);
    for (int shift = 56; shift >= 0; shift -= 8)
        token += char(timestamp >> shift & 0xff);
    token += iv;

    CipherContext context = new_context();
    const Libcrypto& crypto = libcrypto();
    if (crypto.EVP_EncryptInit_ex(context.get(), crypto.EVP_aes_128_cbc(), nullptr,
                                  reinterpret_cast<const unsigned char*>(encryption_key.data()),
                                  reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        throw EncryptionError("AES-128-CBC set-up failed");
    std::string ciphertext(plaintext.size() + BLOCK, '\0');
    int written = 0;
    int final_written = 0;
    auto* out = reinterpret_cast<unsigned char*>(ciphertext.data());
    if (crypto.EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
                                 int(plaintext.size())) != 1 ||
        crypto.EVP_EncryptFinal_ex(context.get(), out + written, &final_written) != 1)
        throw EncryptionError("AES-128-CBC encryption failed");
    ciphertext.resize(std::size_t(written + final_written));
    token += ciphertext;

    token += hmac_sha256(signing_key, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return encode_base64(token);
}

std::string encrypt(const std::string& raw_key, const std::string& plaintext) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return encrypt(raw_key, plaintext, std::uint64_t(now < 0 ? 0 : now), random_bytes(IV_SIZE));
}

std::optional<std::string> decrypt(const std::string& raw_key, const std::string& token) {
    if (raw_key.size() != KEY_SIZE)
        return std::nullopt;
    const std::optional<std::string> data = decode_base64_strict(token);
    if (!data || data->size() < HEADER_SIZE + BLOCK + HMAC_SIZE || (unsigned char)(*data)[0] != VERSION)
        return std::nullopt;
    const std::size_t ciphertext_size = data->size() - HEADER_SIZE - HMAC_SIZE;
    if (ciphertext_size % BLOCK != 0)
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data->data());
    const std::size_t signed_size = data->size() - HMAC_SIZE;
    try {
        const std::string expected = hmac_sha256(raw_key.substr(0, HALF_KEY), bytes, signed_size);
        const Libcrypto& crypto = libcrypto();
        if (crypto.CRYPTO_memcmp(expected.data(), bytes + signed_size, HMAC_SIZE) != 0)
            return std::nullopt;

        CipherContext context = new_context();
        if (crypto.EVP_DecryptInit_ex(context.get(), crypto.EVP_aes_128_cbc(), nullptr,
                                      reinterpret_cast<const unsigned char*>(raw_key.data() + HALF_KEY),
                                      bytes + 1 + 8) != 1)
            return std::nullopt;
        std::string plaintext(ciphertext_size + BLOCK, '\0');
        int written = 0;
        int final_written = 0;
        auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
        if (crypto.EVP_DecryptUpdate(context.get(), out, &written, bytes + HEADER_SIZE, int(ciphertext_size)) != 1 ||
            crypto.EVP_DecryptFinal_ex(context.get(), out + written, &final_written) != 1)
            return std::nullopt;
        plaintext.resize(std::size_t(written + final_written));
        return plaintext;
    } catch (const EncryptionError&) {
        return std::nullopt;
    }
}

} // namespace fernet

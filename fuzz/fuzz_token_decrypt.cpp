// Token decryption with arbitrary token text: never a crash, never a plaintext without the key's
// HMAC; and whatever bytes we encrypt come back unchanged.
#include "utils/fernet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
const std::string KEY = *fernet::decode_key("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As a stored token under a fixed key, and as the key text itself.
    (void)fernet::decrypt(KEY, input);
    if (const auto key = fernet::decode_key(input)) {
        if (key->size() != 32)
            std::abort();
        (void)fernet::decrypt(*key, input);
    }

    // Our own token of these bytes decrypts to them, and a changed character breaks it.
    std::string iv(16, '\0');
    for (std::size_t i = 0; i < iv.size() && i < size; ++i)
        iv[i] = char(data[i]);
    std::string token = fernet::encrypt(KEY, input, 1700000000u + size, iv);
    const auto back = fernet::decrypt(KEY, token);
    if (!back || *back != input)
        std::abort();
    if (size > 0) {
        const std::size_t at = data[0] % (token.size() - 2);
        token[at] = token[at] == 'A' ? 'B' : 'A';
        if (fernet::decrypt(KEY, token).has_value())
            std::abort();
    }
    return 0;
}

// libFuzzer target for the check and decoding of a server's information reply: whatever a datagram
// holds, the parser must neither read outside it nor accept anything but an information reply, and
// the counts it gives must be the two unsigned 16-bit fields.
#include "utils/samp_query_protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto status = parse_samp_info_reply(reinterpret_cast<const char*>(data), size);

    const bool is_info_reply =
        size >= 16 && data[0] == 'S' && data[1] == 'A' && data[2] == 'M' && data[3] == 'P' && data[10] == 'i';
    if (status.has_value() != is_info_reply)
        std::abort();
    if (status) {
        if (status->first != (data[12] | data[13] << 8) || status->second != (data[14] | data[15] << 8))
            std::abort();
        if (status->first < 0 || status->first > 65535 || status->second < 0 || status->second > 65535)
            std::abort();
    }
    return 0;
}

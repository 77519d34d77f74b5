#pragma once

// The SA-MP "information" query on the wire, free of Qt and of sockets so that the reply check can
// be fuzzed and tested on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

inline constexpr std::size_t SAMP_REQUEST_SIZE = 11;
inline constexpr std::size_t SAMP_MIN_REPLY_SIZE = 16;
inline constexpr char SAMP_INFO_OPCODE = 'i';

// "SAMP", the four address octets in written order, the port little-endian, the opcode.
inline std::array<unsigned char, SAMP_REQUEST_SIZE> build_samp_info_request(const std::array<unsigned char, 4>& octets,
                                                                            std::uint16_t port) {
    return {'S',
            'A',
            'M',
            'P',
            octets[0],
            octets[1],
            octets[2],
            octets[3],
            static_cast<unsigned char>(port & 0xFF),
            static_cast<unsigned char>(port >> 8),
            static_cast<unsigned char>(SAMP_INFO_OPCODE)};
}

// (players, maxplayers) from an information reply, or nothing when the datagram is too short or is
// not an information reply. The echoed address and port (offsets 4..9) are not examined and
// everything after offset 15 is ignored.
inline std::optional<std::pair<int, int>> parse_samp_info_reply(const char* data, std::size_t size) {
    if (data == nullptr || size < SAMP_MIN_REPLY_SIZE)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (bytes[0] != 'S' || bytes[1] != 'A' || bytes[2] != 'M' || bytes[3] != 'P')
        return std::nullopt;
    if (bytes[10] != static_cast<unsigned char>(SAMP_INFO_OPCODE))
        return std::nullopt;
    // bytes[11] is the password flag, which the launcher has no use for.
    const int players = bytes[12] | (bytes[13] << 8);
    const int max_players = bytes[14] | (bytes[15] << 8);
    return std::make_pair(players, max_players);
}

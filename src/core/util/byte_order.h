#pragma once

#include <cstdint>

namespace orvelune {

// Unsigned integers as files store them, from their first byte.
inline uint32_t little_endian_16(const unsigned char* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

inline uint32_t little_endian_32(const unsigned char* at) {
    return little_endian_16(at) | little_endian_16(at + 2) << 16;
}

inline uint32_t big_endian_32(const unsigned char* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

}  // namespace orvelune

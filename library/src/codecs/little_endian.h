// Little-endian integers of the binary formats (compound files, Office drawing and Word records,
// message properties), read at an offset whose bytes the caller has checked to lie in the slice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevora::le {

inline uint16_t u16(std::string_view s, size_t off) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[off]) | (static_cast<unsigned char>(s[off + 1]) << 8));
}

inline uint32_t u32(std::string_view s, size_t off) { return uint32_t{u16(s, off)} | (uint32_t{u16(s, off + 2)} << 16); }

inline uint64_t u64(std::string_view s, size_t off) { return uint64_t{u32(s, off)} | (uint64_t{u32(s, off + 4)} << 32); }

}  // namespace brevora::le

// CRC-32 of ZIP and gzip (the reflected polynomial 0xEDB88320), the value zlib's crc32 gives.
// Where the processor multiplies without carries (x86-64 with PCLMULQDQ) the bytes are folded 64 at
// a time, several times faster than zlib's tables: a package's every inflated byte is checked.
//
//   uint32_t crc = 0;
//   crc = crc32::update(crc, first, n1);
//   crc = crc32::update(crc, second, n2);   // the CRC of both, one after the other
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevora::crc32 {

uint32_t update(uint32_t crc, const void* data, size_t size) noexcept;

}  // namespace brevora::crc32

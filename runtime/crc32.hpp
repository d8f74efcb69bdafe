// The gzip trailer's CRC-32 (zlib's `crc32`, the same values), fast enough to keep up with a
// loopback download: where the processor multiplies without carries (PCLMULQDQ, on every x86-64
// of the last decade) the bytes are folded 64 at a time, otherwise zlib computes it.
//
//   std::uint32_t crc = 0;
//   crc = runtime::crc32(crc, first_piece);
//   crc = runtime::crc32(crc, second_piece);   // the same as crc32(0, first + second)
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvek::runtime {

[[nodiscard]] std::uint32_t crc32(std::uint32_t crc, std::string_view bytes);

}  // namespace zorvek::runtime

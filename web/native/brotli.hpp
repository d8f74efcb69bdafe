// Brotli decompression of one page file.
//
// The stream is fed through 4 KiB input and output buffers into a byte list whose first capacity
// is the compressed size. A stream that is damaged, cut short or followed by extra bytes yields
// nothing: the caller treats it like a missing file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvek::web {

[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decompress(
    std::span<const std::uint8_t> stream);

}  // namespace zorvek::web

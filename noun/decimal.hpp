// Decimal digits of an unsigned integer of any size.
//
//   decimal_text(bytes 00 01) == "256"; of no bytes, "0".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvek::noun {

// The integer whose little-endian bytes are `bytes`, in decimal, without leading zeros.
[[nodiscard]] std::string decimal_text(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::noun

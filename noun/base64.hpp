// Standard base64 (RFC 4648): alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks.
//
//   encode_base64(bytes) of 05 00 00 00 c0 0b 13 1b 03 is "BQAAAMALExsD"; of nothing, "".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvek::noun {

[[nodiscard]] std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::noun

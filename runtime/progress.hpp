// The `download-progress` payload: {"percent", "downloaded", "total"}.
//
// `percent` is downloaded ÷ total × 100 worked out in 32-bit floats (0 while the total is
// unknown), neither rounded nor clamped: more bytes than announced give more than 100. It is
// written as the shortest decimal that reads back as that float (33.333336, not
// 33.33333587646484), and as null if it is not finite.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace zorvek::runtime {

[[nodiscard]] float progress_percent(std::uint64_t downloaded, std::uint64_t total);

// A JSON number whose text is the float's shortest round-trip form. JSON numbers are held as
// doubles, so the float's digits are read back into the double nearest them, whose own
// shortest form is those same digits.
[[nodiscard]] nlohmann::ordered_json float_json_number(float value);

[[nodiscard]] nlohmann::ordered_json progress_payload(std::uint64_t downloaded,
                                                      std::uint64_t total);

}  // namespace zorvek::runtime

// Compact JSON text of a value, as replies and events travel to the page.
//
// Like nlohmann's compact dump with invalid UTF-8 replaced by U+FFFD, except that a floating-point
// number is written as the shortest text that reads back as the same double. nlohmann's own
// writer is only round-trip exact, and now and then spends 17 digits where fewer would do, so a
// 32-bit value widened to double (a download's percent, 1.0000888) would come out as
// 1.0000888000000001.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zorvek::base {

[[nodiscard]] std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace zorvek::base

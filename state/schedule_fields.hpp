// The two texts of a schedule that the program checks: the operation and the start time.
//
//   normalize_memory_op("Meld")   -> "meld"        normalize_memory_op(" pack") -> nothing
//   parse_start_time("7:5")       -> 07:05         parse_start_time("24:00")    -> nothing
//   normalized_start_time("+7:05") -> "07:05"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvek::state {

// A memory operation as it is stored and sent everywhere: "pack", "meld", "roll" or "chop".
inline constexpr std::string_view kMemoryOps[] = {"pack", "meld", "roll", "chop"};

// Used when a schedule has no valid start time of its own.
inline constexpr std::string_view kDefaultStartTime = "03:00";

// The operation in lower case when the text, lower-cased as a whole (Unicode rules, no
// trimming), is one of the four; otherwise nothing.
[[nodiscard]] std::optional<std::string> normalize_memory_op(std::string_view text);

struct StartTime {
  unsigned hour = 0;    // 0..23
  unsigned minute = 0;  // 0..59
};

// Exactly one ":" between two unsigned decimal numbers (digits after at most one leading "+",
// leading zeros allowed, below 2^32), hour at most 23 and minute at most 59.
[[nodiscard]] std::optional<StartTime> parse_start_time(std::string_view text);

// "HH:MM", each part two digits.
[[nodiscard]] std::string format_start_time(StartTime time);

// The normalised form of a valid start time, or nothing.
[[nodiscard]] std::optional<std::string> normalized_start_time(std::string_view text);

}  // namespace zorvek::state

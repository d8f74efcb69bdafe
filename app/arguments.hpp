// Reading one call's keyed arguments by the kinds of the command table.
//
// Every failure is already the whole argument error the page sees:
//   invalid args `{key}` for command `{command}`: {reason}
// with the reason "command {} missing required key {}", the raw-payload text, or the JSON
// reader's mismatch text.
//
//   ArgumentReader args(call);
//   auto pier = args.text("pierPath");
//   if (!pier) return std::unexpected(pier.error());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/call.hpp"
#include "state/json_read.hpp"
#include "state/memory_schedule.hpp"

namespace zorvek::app {

template <typename T>
using Arg = std::expected<T, std::string>;

class ArgumentReader {
 public:
  explicit ArgumentReader(const CallRecord& call);

  // T: a string, unchanged.
  [[nodiscard]] Arg<std::string> text(std::string_view key) const;
  // T?: a string or null.
  [[nodiscard]] Arg<std::optional<std::string>> optional_text(std::string_view key) const;
  // B: an array of integers 0 to 255.
  [[nodiscard]] Arg<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // F?: true, false or null.
  [[nodiscard]] Arg<std::optional<bool>> optional_flag(std::string_view key) const;
  // U?: an integer 0 to 4294967295 or null.
  [[nodiscard]] Arg<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  // S: a `MemorySchedule` object (or the array of its values).
  [[nodiscard]] Arg<state::MemorySchedule> schedule(std::string_view key) const;

 private:
  // The value of `key`, nullptr when absent, or the argument error (raw payload, repeated key).
  [[nodiscard]] Arg<const state::Json*> lookup(std::string_view key) const;
  [[nodiscard]] std::string error(std::string_view key, std::string_view reason) const;
  [[nodiscard]] std::string missing(std::string_view key) const;

  std::string command_;
  bool raw_payload_ = false;
  // The call's own arguments; a value that is not an object holds no keys.
  const state::Json& args_;
};

}  // namespace zorvek::app

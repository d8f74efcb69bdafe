/*
 * Turns one call's JSON arguments into typed values or into finished error texts. The typed
 * readers all go through lookup, which settles raw payloads and repeated keys first, so they only
 * decide what an absent key means and whether the value has the right kind. Nothing is stored
 * between reads, so a handler may read its keys in whatever order it needs.
 */
#include "app/arguments.hpp"

#include <fmt/format.h>

#include "app/page_call.hpp"

namespace zorvek::app {

using state::Json;

// args_ refers to the call's own JSON instead of copying it, so the reader must not outlive the
// CallRecord.
ArgumentReader::ArgumentReader(const CallRecord& call)
    : command_(call.name), raw_payload_(call.raw_payload.has_value()), args_(call.args) {}

std::string ArgumentReader::error(std::string_view key, std::string_view reason) const {
  return argument_error(key, command_, reason);
}

std::string ArgumentReader::missing(std::string_view key) const {
  return missing_key_error(key, command_);
}

Arg<const Json*> ArgumentReader::lookup(std::string_view key) const {
  if (raw_payload_) {
    return std::unexpected(error(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                         "payload",
                         command_, key)));
  }
  // Counted before find_key, which yields a single value: {"op":"a","op":"b"} counts 2 and is
  // refused rather than one of the two being picked.
  if (state::key_count(args_, key) > 1) {
    return std::unexpected(error(key, state::duplicate_field(key)));
  }
  // A null pointer here is a success meaning absent; the caller turns it into a missing-key error
  // or an empty optional.
  return state::find_key(args_, key);
}

Arg<std::string> ArgumentReader::text(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(missing(key));
  // The first star opens the expected, the second follows the pointer, which is known to be
  // non-null by now.
  auto read = state::read_string(**value);
  if (!read) return std::unexpected(error(key, read.error()));
  return *read;
}

Arg<std::optional<std::string>> ArgumentReader::optional_text(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  // An absent key gives the same empty optional as an explicit null.
  if (!*value) return std::optional<std::string>();
  auto read = state::read_optional<std::string>(**value, state::read_string);
  if (!read) return std::unexpected(error(key, read.error()));
  return *read;
}

Arg<std::vector<std::uint8_t>> ArgumentReader::bytes(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(missing(key));
  const Json& list = **value;
  if (!list.is_array()) return std::unexpected(error(key, state::invalid_type(list, "a sequence")));
  std::vector<std::uint8_t> out;
  out.reserve(list.size());
  // The first element that is not a byte ends the read, so [1,256] gives an error and no partial
  // vector.
  for (const auto& item : list) {
    auto byte = state::read_u8(item);
    if (!byte) return std::unexpected(error(key, byte.error()));
    out.push_back(*byte);
  }
  return out;
}

Arg<std::optional<bool>> ArgumentReader::optional_flag(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<bool>();
  auto read = state::read_optional<bool>(**value, state::read_bool);
  if (!read) return std::unexpected(error(key, read.error()));
  return *read;
}

Arg<std::optional<std::uint32_t>> ArgumentReader::optional_u32(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<std::uint32_t>();
  auto read = state::read_optional<std::uint32_t>(**value, state::read_u32);
  if (!read) return std::unexpected(error(key, read.error()));
  return *read;
}

Arg<state::MemorySchedule> ArgumentReader::schedule(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(missing(key));
  auto read = state::memory_schedule_from_json(**value);
  if (!read) return std::unexpected(error(key, read.error()));
  return *read;
}

}  // namespace zorvek::app

// The ship's web-login code ("+code") over the conn pipe, and what counts as one.
//
// The code is shown to the user (command replies, the ship list) and kept in the ship record;
// no log line ever carries it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "noun/noun.hpp"
#include "state/ship_state.hpp"

namespace zorvek::channels {

// The longest code stored: a real one is four six-letter words (27 characters), and an `@p` can
// be shorter still.
inline constexpr std::size_t kMaxAccessCodeChars = 64;

// A plausible code: not empty, at most `kMaxAccessCodeChars` characters, and every byte
// printable ASCII without the blank (33..126). A reply or answer that is anything else is never
// stored, since a stored code is shown until it is replaced.
[[nodiscard]] bool is_plausible_access_code(std::string_view text);

// The code a conn reply carries: the atom at the end of its chain of tails (heads are never
// looked at), when it is a plausible code.
[[nodiscard]] std::optional<std::string> extract_access_code(const noun::Noun& reply);

// Sets `accessCode` of the first record with this pier path (none: nothing changes) and saves
// the ships file; a failed save is only reported, the code staying in memory.
void store_access_code(state::ShipState& state, std::string_view pier_path, std::string code);

// The commands `conn_get_access_code` and `recode`: run the access-code thread (or the thread
// that resets the code first) over the ship's conn pipe, store the code and answer it. Failures:
// "Conn pipe is not available for this ship yet", the conn pipe texts of conn.hpp, "Could not
// extract access code from response"; the record is left as it was.
[[nodiscard]] std::expected<std::string, std::string> conn_get_access_code(
    const std::string& pier_path, state::ShipState& state);
[[nodiscard]] std::expected<std::string, std::string> recode(const std::string& pier_path,
                                                             state::ShipState& state);

}  // namespace zorvek::channels

// Which runtime a ship runs and which kelvin versions its system has, asked over the conn pipe;
// whether a newer runtime is out is channels/latest_runtime.hpp's.
//
//   auto info = channels::conn_get_version(pier, state);   // also stores the record's fields
//
// The reply to the version thread is walked without recursion, each shared box of a cued reply
// visited once, so neither a deep nor a hugely shared reply can exhaust the stack or the clock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noun/noun.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::channels {

struct KelvinVersion {
  std::string lal;        // the entry's name ("zuse"); empty when it is not text
  std::uint64_t num = 0;  // 0 when it is not an atom of at most 8 bytes

  bool operator==(const KelvinVersion&) const = default;
};

// The reply of `conn_get_version`; JSON keys `non`, `rev`, `kel`, `next_rev` in this order.
struct RuntimeVersionInfo {
  std::string non;
  std::string rev;
  std::vector<KelvinVersion> kel;
  // A newer revision named by the ship's own reply; the latest-runtime check never lands here.
  std::optional<std::string> next_rev;

  bool operator==(const RuntimeVersionInfo&) const = default;
};

[[nodiscard]] state::Json to_json(const RuntimeVersionInfo& info);

// The command `conn_get_version`: asks the ship, finds the latest revision (the reply's own, else
// the latest-runtime check), stores `runtimeVersion`, `zuseVersion` (only when the reply names
// zuse) and `nextRev` in the first record of the pier, saves the ships file (a failed save is
// only reported) and answers. Failures: "Conn pipe is not available for this ship yet", the conn
// pipe texts of conn.hpp, "Could not extract version info from response"; the record is then left
// as it was.
[[nodiscard]] std::expected<RuntimeVersionInfo, std::string> conn_get_version(
    const std::string& pier_path, state::ShipState& state);

// Body of the thread a ship's web-live line starts: up to three tries of `conn_get_version`,
// after 3 s, 30 s and 30 s, ending at the first success; failures are silent.
void refresh_version_after_boot(state::AppHandle app, std::string pier_path);

// Starts `refresh_version_after_boot` on a detached thread of its own.
void start_version_refresher(const state::AppHandle& app, const std::string& pier_path);

// The version reply walked into its parts; nothing when it lacks the expected shape.
[[nodiscard]] std::optional<RuntimeVersionInfo> read_version_reply(const noun::Noun& reply);

// The walkers the reply reading is made of.
// Skips the reply's leading tag cells (heads that are 0 or control-free text); the first other
// cell, or nothing when an atom ends the chain.
[[nodiscard]] const noun::Cell* strip_reply_tags(const noun::Noun& reply);
// Depth first, head before tail: the value after "~." of the first atom that is a "~." text.
[[nodiscard]] std::optional<std::string> find_tilde_dot_text(const noun::Noun& noun);
// `text` without a leading "~.".
[[nodiscard]] std::string strip_tilde_dot(std::string_view text);
// The [name number] cells of a list, atom elements skipped, ending at the first atom tail.
[[nodiscard]] std::vector<KelvinVersion> parse_kelvin_list(const noun::Noun& list);

}  // namespace zorvek::channels

// Pack and meld while the ship keeps running: one request over the ship's conn pipe, whose reply
// is read to its announced end and not judged further.
//
//   if (auto done = maintenance::run_online_op("pack", pier, app); !done) fall_back(done.error());
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "noun/noun.hpp"
#include "state/app_handle.hpp"

namespace zorvek::maintenance {

// [0 %urth %pack]
[[nodiscard]] noun::Noun pack_request();
// The khan thread request that runs the meld thread.
[[nodiscard]] noun::Noun meld_request();

// Sends the operation's request to the pier's conn pipe and waits, as long as the ship takes, for
// its reply. Roll and chop have no online form and are refused.
[[nodiscard]] std::expected<void, std::string> run_online_op(std::string_view op,
                                                             std::string_view pier_path,
                                                             const state::AppHandle& app);

}  // namespace zorvek::maintenance

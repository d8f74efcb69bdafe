// Starting one memory maintenance operation (pack, meld, roll or chop) on a pier: the body of
// the four page commands and what the scheduler calls for a due schedule.
//
// The operations themselves are still to be built. Until then this one function answers every
// start with "{op} is not available yet"; the scheduler records that as the schedule's failed
// run. Replacing its body is all it takes to make the scheduler run real operations.
#pragma once

#include <expected>
#include <string_view>

#include "maintenance/bookkeeping.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

// Starts `op` on the pier and returns once it runs in the background; a refusal because the
// pier is busy carries `pier_busy`.
[[nodiscard]] std::expected<void, StartError> run_memory_op(std::string_view op,
                                                            std::string_view pier_path,
                                                            const state::AppHandle& app,
                                                            state::ShipState& state);

}  // namespace zorvek::maintenance

// The runtimes an earlier run of the program left behind.
//
// Closing the window leaves ships running. At start-up each loaded record's lock file is read,
// and a live runtime of that pier that it names is ended, so the ship can be started again.
//
//   auto state = state::load_ship_state(data_folder, ships::reap_orphan_on_load);
#pragma once

#include "state/ship_info.hpp"

namespace zorvek::ships {

// For one loaded record: kills the runtime its lock file names when that process is a live
// runtime of this pier, and deletes the lock file; reports on standard error what it found;
// returns the record "stopped" with no process id, every other field as loaded.
[[nodiscard]] state::ShipInfo reap_orphan_on_load(state::ShipInfo record);

}  // namespace zorvek::ships

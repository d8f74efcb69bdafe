// What a run of the program that ended abruptly can leave behind, cleared at the next start.
//
// A run that was killed, or that ended while a key-file boot was under way or a runtime was
// being downloaded, leaves its key copy in the temporary folder (a secret) and a half-written
// runtime beside a pier (`.urbit.<pid>.<tag>.tmp`). Both carry the id of the process that made
// them, so only those of processes that no longer run are removed.
//
//   auto state = state::load_ship_state(data_folder, ships::reap_orphan_on_load);
//   ships::remove_leftovers_of_ended_runs(*state);
#pragma once

#include "state/ship_state.hpp"

namespace zorvek::ships {

// Removes the key copies of ended runs, and the runtime temporaries of ended runs in the folders
// a runtime is unpacked into for the known ships: each pier's folder and the folder of each
// record's runtime. Failures are passed over.
void remove_leftovers_of_ended_runs(state::ShipState& state);

}  // namespace zorvek::ships

/*
 * Clears stale key copies first, then stale runtime temporaries in the folders gathered from the
 * ship records.
 */
#include "ships/leftovers.hpp"

#include <filesystem>
#include <set>
#include <string>

#include "base/path_text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/runtime_names.hpp"
#include "ships/key_file.hpp"
#include "ships/pier_identity.hpp"

namespace zorvek::ships {

void remove_leftovers_of_ended_runs(state::ShipState& state) {
  remove_stale_key_copies();
  // A set, so that ships sharing a folder have it swept once. Collecting first also keeps the
  // record lock from being held during the file work.
  std::set<std::string> folders;
  {
    auto ships = state.ship_records.lock();
    for (const auto& ship : *ships) {
      if (auto place = pier_place(ship.pier_path)) folders.insert(place->folder);
      if (auto place = pier_place(ship.binary_path)) folders.insert(place->folder);
    }
  }
  for (const auto& folder : folders) {
    platform::remove_stale_temporaries(base::path_from_utf8(folder),
                                       platform::runtime_executable_name());
  }
}

}  // namespace zorvek::ships

// The program's one shared value: the registry of known ships and of what runs for them.
//
// Each collection sits behind its own mutex; take it with `lock()` and keep it only while the
// collection is read or changed:
//
//   {
//     auto ships = state.ship_records.lock();
//     if (auto* ship = find_ship(*ships, pier)) ship->nickname = name;
//   }
//   auto saved = state::save_ships(state);   // with no lock held
//
// Locks are taken one at a time, with one exception: the schedules lock may be held while the
// ships lock is taken (saving the schedules rewrites the ships file), never the reverse.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "platform/process.hpp"
#include "state/data_file.hpp"
#include "state/memory_schedule.hpp"
#include "state/ship_info.hpp"

namespace zorvek::state {

// A collection and the mutex that guards it.
template <typename T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  [[nodiscard]] Locked lock() { return Locked(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

// A runtime process that a start launched and nobody has unregistered yet. Its entry is what
// makes a pier count as running, also after the runtime ended by itself. Ending it and taking
// the entry out: ships/running_ships.hpp.
struct RunningShip {
  std::string pier_path;
  std::shared_ptr<platform::Child> child;
};

// The sending end of a running ship's stdin queue; dropping it ends the ship's stdin feeder.
struct StdinChannel {
  std::string pier_path;
  base::Sender<std::string> sender;
};

class ShipState {
 public:
  explicit ShipState(std::filesystem::path data_folder, std::vector<ShipInfo> records = {});
  ShipState(const ShipState&) = delete;
  ShipState& operator=(const ShipState&) = delete;

  // Set at start, never changed; needs no lock.
  const std::filesystem::path data_dir;
  Guarded<std::vector<RunningShip>> running_ships;
  Guarded<std::vector<StdinChannel>> stdin_channels;
  Guarded<std::vector<ShipInfo>> ship_records;
  Guarded<std::vector<MemorySchedule>> schedules;
  Guarded<std::set<std::string>> busy_piers;
  // A schedules file that was there at start but could not be read; only the schedules file's
  // load and save use it, under the schedules lock.
  UnreadableFile unreadable_schedules_file;

 private:
  friend std::expected<void, std::string> save_ships(ShipState& state);
  friend std::shared_ptr<ShipState> load_ship_state(const std::filesystem::path& data_folder,
                                                    const std::function<ShipInfo(ShipInfo)>& reap);

  // Held from the copy of the list to the end of the write, so two saves never interleave and
  // the file always holds one whole snapshot.
  std::mutex save_mutex_;
  UnreadableFile unreadable_ships_file_;
};

// The first record with exactly this pier path, or nullptr.
[[nodiscard]] ShipInfo* find_ship(std::vector<ShipInfo>& ships, std::string_view pier_path);

// Builds the state from the ships file in `data_folder`. Never fails: a missing, unreadable or
// refused file gives an empty list. Every loaded record passes through `reap` in file order.
[[nodiscard]] std::shared_ptr<ShipState> load_ship_state(
    const std::filesystem::path& data_folder, const std::function<ShipInfo(ShipInfo)>& reap);

// Writes the whole ships file from the current list. Call it with no lock held, or with only
// the schedules lock. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> save_ships(ShipState& state);

// `save_ships` for a caller that goes on whatever the save gives: a failure is never silent but
// printed to standard error as "[zorvek] Failed to save the ships file: {}" with its text.
void save_ships_or_report(ShipState& state);

}  // namespace zorvek::state

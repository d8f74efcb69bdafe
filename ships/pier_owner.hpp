// The one answer to "may a runtime run on this pier now".
//
// Two runtimes on one pier corrupt its event log. Whatever would start a runtime on a pier asks
// here first, and every question compares piers by their identity (ships/pier_identity.hpp):
// `/ships/zod`, `/ships/zod/`, `/ships/./zod` and a link to the folder are one pier, although the
// records, registries and events keep the pier text exactly as the page sent it.
//
// A pier is taken, in this order of the refusals, while
//   - maintenance holds it for a run of the runtime on it (an offline operation or a runtime
//     update, from its shutdown to the end of the run): "Maintenance already running for {}";
//     only the starts maintenance makes itself pass, through its hold;
//   - a deletion holds it or a folder around it: "{} is being deleted";
//   - a start of it is under way (from its running check to its registration), it has a
//     `RunningShip` entry, or a runtime process of it still lives (one the program did not start,
//     or one that outlived the runtime that started it): "{} is already running".
//
// The owner keeps its claims behind one lock of the whole program, and holds it across the
// running check, which makes the identity of every registered pier and so asks the file system:
// a slow mount under one pier holds every start and hold of every pier meanwhile. The process
// table is read after that lock is released.
//
//   auto held = ships::reserve_pier(state, pier_path, ship_name, runtime);   // a start
//   ... the start's preparations and its launch ...
//
//   auto hold = ships::hold_for_maintenance(pier_path);              // before the shutdown
//   ... shut the ship down, run the runtime on the pier, restart it through `hold` ...
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "state/ship_state.hpp"

namespace zorvek::ships {

// Maintenance's hold on a pier. While it is closed, every start of the pier that does not come
// through it is refused; dropping it lets starts through again.
class MaintenanceHold {
 public:
  MaintenanceHold(std::string identity, std::string pier_path);
  ~MaintenanceHold();
  MaintenanceHold(const MaintenanceHold&) = delete;
  MaintenanceHold& operator=(const MaintenanceHold&) = delete;

  // Lets every start of the pier through for a while: the wait before a second attempt, in
  // which the user may start the ship again, and the next attempt is then skipped.
  void open();
  // Holds the pier again when nothing started it while it was open: no start under way, no
  // `RunningShip` entry, no runtime process of the pier (`runtime_path` the record's runtime).
  // The test and the closing are one step, so no start slips in between. False, the hold left
  // open, when the pier was taken meanwhile.
  [[nodiscard]] bool close_if_free(state::ShipState& state, std::string_view runtime_path);

  [[nodiscard]] const std::string& pier_path() const { return pier_path_; }
  [[nodiscard]] const std::string& identity() const { return identity_; }

 private:
  std::string identity_;
  std::string pier_path_;
};

// Holds the pier for maintenance, closed. A start of the pier that is under way is waited for
// first, so that the shutdown that follows finds its runtime registered.
[[nodiscard]] std::unique_ptr<MaintenanceHold> hold_for_maintenance(std::string_view pier_path);

// "Maintenance already running for {}" (the pier path) while a closed hold that is not
// `through` holds the pier, and "{} is being deleted" while a deletion holds a folder at or
// around it. The starts ask this after their argument checks and before they change anything.
[[nodiscard]] std::expected<void, std::string> refuse_if_held(
    std::string_view pier_path, const MaintenanceHold* through = nullptr);

// "{} is being deleted" while a deletion holds a folder at or around the pier: maintenance asks
// this when it marks a pier busy, as a deletion looks for busy piers once it holds its folder.
[[nodiscard]] std::expected<void, std::string> refuse_if_being_deleted(std::string_view pier_path);

// Whether maintenance holds the pier at all, closed or open (between two attempts of its run):
// a run of the runtime on the pier is maintenance's, and only maintenance ends it.
[[nodiscard]] bool held_for_maintenance(std::string_view pier_path);

// The deletion's hold on a folder: while it lives, no start of a pier at or inside the folder
// begins ("{} is being deleted", the start's pier path), so nothing starts on files the
// deletion is removing.
class DeletionHold {
 public:
  explicit DeletionHold(std::string folder_identity) : identity_(std::move(folder_identity)) {}
  ~DeletionHold();
  DeletionHold(const DeletionHold&) = delete;
  DeletionHold& operator=(const DeletionHold&) = delete;

  [[nodiscard]] const std::string& identity() const { return identity_; }

 private:
  std::string identity_;
};

// Holds the folder of this identity for its deletion. While a start of a pier at or inside it is
// under way (from its running check, through the fetch of its runtime, to its registration),
// nothing is held and the error is that start's pier path: the deletion refuses at once rather
// than wait on the command thread for a download. Once held, the deletion's running checks see
// every runtime that could work on the folder.
[[nodiscard]] std::expected<std::unique_ptr<DeletionHold>, std::string> hold_for_deletion(
    std::string folder_identity);

// A pier held between its running check and its registration: while it lives, every other
// start of the same pier fails its running check. Two starts of one pier that overlap (a
// restart from a maintenance worker beside a boot from the page) would otherwise both pass the
// check and run two runtimes on one pier.
class PierReservation {
 public:
  explicit PierReservation(std::string identity) : identity_(std::move(identity)) {}
  ~PierReservation();
  PierReservation(const PierReservation&) = delete;
  PierReservation& operator=(const PierReservation&) = delete;

  // A stop of the pier came while the start was under way: the start gives up before it
  // launches anything.
  [[nodiscard]] bool stopped() const;

 private:
  std::string identity_;
};

// The running check of a start: the refusals of `refuse_if_held`, then "{} is
// already running" (the ship name) when the pier has a `RunningShip` entry, another start holds
// it, or a runtime of the pier lives (`runtime_path` the runtime the start would run; the
// pier's occupants of ships/pier_runtimes.hpp). Stale lock files of the pier are cleared. A
// start reserves its pier before it fetches a runtime, and holds it through the fetch. Call it
// with no `ShipState` lock held.
[[nodiscard]] std::expected<std::unique_ptr<PierReservation>, std::string> reserve_pier(
    state::ShipState& state, const std::string& pier_path, const std::string& ship_name,
    std::string_view runtime_path, const MaintenanceHold* through = nullptr);

// Marks the start of the pier that is under way, if one is, as stopped (`PierReservation::
// stopped`); true when there was one.
bool stop_start_under_way(std::string_view pier_path);

}  // namespace zorvek::ships

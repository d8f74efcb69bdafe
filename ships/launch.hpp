// What every start of a ship's runtime shares, whichever boot starts it: the loom size and ship
// name rules, the command line of an existing pier, and the launch itself (the process with its
// three streams piped, the record, the save, the stdin channel, the three threads, the running
// entry).
//
//   auto held = ships::reserve_pier(state, pier_path, ship_name, runtime);   // pier_owner.hpp
//   ... the boot's own checks and preparations ...
//   auto pid = ships::launch_ship(plan, app, state);   // "Failed to launch urbit: {}"
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// The loom size rule: no value, the empty text and "none" (after Unicode white space is trimmed
// from both ends) mean the runtime's default; exactly "30" to "34" is that loom; anything else
// fails with "Invalid loom size: {}" and the trimmed text.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> validate_loom_size(
    const std::optional<std::string>& loom_size);

// Appends "--loom" and the loom size when one is set.
void push_loom_args(std::vector<std::string>& args, const std::optional<std::string>& loom_size);

// The pier folder joined with the ship name as text: one separator between them unless the
// folder already ends in "/" or "\".
[[nodiscard]] std::string join_pier_path(std::string_view pier_folder, std::string_view ship_name);

// A ship name names one folder inside the pier folder: it must not be empty, "." or "..", nor
// hold "/", "\" or a NUL. Otherwise "Invalid ship name: {}" with the name.
[[nodiscard]] std::expected<void, std::string> check_ship_name(std::string_view ship_name);

// The command line of an existing pier: its own runtime copy with "[--loom N] -t" when the pier
// holds one; otherwise `runtime` with the same arguments and the pier path last, the form in
// which the runtime's command line names an existing pier.
[[nodiscard]] std::vector<std::string> existing_pier_argv(const std::string& pier_path,
                                                          const std::string& runtime,
                                                          const std::optional<std::string>& loom);

struct LaunchPlan {
  std::string pier_path;
  std::vector<std::string> argv;  // argv[0] is the program
  std::optional<std::filesystem::path> working_dir;
  bool no_console_window = false;
  std::optional<std::string> loom_size;  // validated; stored in the record
  // A new record's name and runtime path; an existing record keeps its own.
  std::string ship_name;
  std::string binary_path;
  // A key-file boot appends a record without looking for one of the pier.
  bool always_append = false;
  // Measure the pier after the start, and have the watcher measure it at each web-live line and
  // at the end of the output.
  bool refresh_size = false;
  // When the pier gets the default maintenance schedules.
  enum class Seed { IfAppended, Always, Never } seed = Seed::IfAppended;
};

// Starts the runtime and registers the ship; the new process id. Fails, having changed nothing,
// with "Failed to launch urbit: {}". Takes every lock itself: call it with no `ShipState` lock
// held, while holding the pier's reservation.
[[nodiscard]] std::expected<std::uint32_t, std::string> launch_ship(const LaunchPlan& plan,
                                                                    const state::AppHandle& app,
                                                                    state::ShipState& state);

}  // namespace zorvek::ships

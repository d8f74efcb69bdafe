// Running the pier's runtime itself on a stopped pier: pack, meld, roll or chop as its one
// subcommand, with roll's preflight clean-up, and for roll and chop a second attempt a minute
// later and an emergency restart when both fail.
//
// The ship is already shut down when these run; apart from the emergency restart they never
// start or stop it. Every line for the user goes out as `ship-log` for the pier.
//
//   auto done = maintenance::run_offline_op_with_retry("chop", binary, pier, app, restart);
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"

namespace zorvek::maintenance {

// Starts the ship again after two failed attempts (the lifecycle's restart of the pier).
using EmergencyRestart = std::function<std::expected<void, std::string>()>;

// "exit code: 3"; a code with the top bit set in hexadecimal, "exit code: 0xc0000005".
[[nodiscard]] std::string exit_status_text(int code);

// Sends the child's standard output and standard error to the pier's terminal, each from a
// detached thread that ends with the output; nothing waits for them.
void pump_output_to_log(const state::AppHandle& app, std::string_view pier_path,
                        platform::Child& child);

// The executable of an offline run: the pier's own runtime copy when it exists, else
// `binary_path`.
[[nodiscard]] std::string offline_executable(std::string_view binary_path,
                                             std::string_view pier_path);

// One attempt; the runtime's output reaches the page through two detached pumps.
[[nodiscard]] std::expected<void, std::string> run_offline_op(std::string_view op,
                                                              std::string_view binary_path,
                                                              std::string_view pier_path,
                                                              const state::AppHandle& app);

// Pack and meld: one attempt. Roll and chop: a second attempt after 60 s, then the emergency
// restart when that fails too. During the 60 s the user may start the ship: `hold` (the pier's
// maintenance hold, when the caller has one) lets starts through for the wait and takes the
// pier back only when nothing started it, in one step; a ship started meanwhile ends the run
// without the second attempt.
[[nodiscard]] std::expected<void, std::string> run_offline_op_with_retry(
    std::string_view op, std::string_view binary_path, std::string_view pier_path,
    const state::AppHandle& app, const EmergencyRestart& restart,
    ships::MaintenanceHold* hold = nullptr);

}  // namespace zorvek::maintenance

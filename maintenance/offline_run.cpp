/*
 * Runs the runtime as a child process on a stopped pier and turns its exit into success or an
 * error text. run_offline_op is one attempt: for roll it first goes through roll_preflight, then
 * it spawns the child, starts the output pumps and waits. run_offline_op_with_retry wraps it for
 * roll and chop with a one-minute pause, a second attempt and the emergency restart. All of this
 * blocks the calling thread, so it belongs on a worker.
 */
#include "maintenance/offline_run.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "ships/output_watchers.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/stop.hpp"
#include "state/events.hpp"

namespace zorvek::maintenance {

namespace {

// Kills what is left of the pier's processes, removes the locks and then waits. The result of the
// kill is ignored because the look at the occupants afterwards is what decides: when the locks
// cannot be cleared, roll is not started. The preflight belongs to each attempt, so a second roll
// goes through it again, the 10 s wait included.
std::expected<void, std::string> roll_preflight(std::string_view pier_path,
                                                std::string_view runtime_path,
                                                const state::AppHandle& app) {
  state::events::emit_ship_log(
      app, pier_path, "[zorvek] Roll preflight: final cleanup of processes and lock files\u2026");
  (void)ships::kill_ship_processes_via_powershell(app.state(), pier_path, runtime_path);
  // The locks go only once nothing of the pier runs; a lock naming a process that is no runtime
  // of this pier (an id reused after a reboot) is stale and goes too.
  if (!ships::clear_stale_locks(ships::pier_occupants(app.state(), pier_path, runtime_path),
                                ships::StaleLocks::RuntimeAndVereLocks)) {
    return std::unexpected("Ship still appears to be running after roll preflight cleanup");
  }
  state::events::emit_ship_log(
      app, pier_path,
      "[zorvek] Roll preflight: waiting 10s after shutdown before starting roll\u2026");
  platform::sleep_for(std::chrono::seconds(10));
  return {};
}

void start_pump(const char* name, const state::AppHandle& app, std::string_view pier_path,
                std::unique_ptr<platform::PipeReader> pipe, bool is_stderr) {
  if (!pipe) return;
  // The reader can only be moved, but a callable that may be copied needs copyable captures, hence
  // the shared pointer around it. The pier path is copied into a string because the detached
  // thread can outlive the caller's view.
  auto shared = std::make_shared<std::unique_ptr<platform::PipeReader>>(std::move(pipe));
  (void)platform::start_detached(name, [app, pier = std::string(pier_path), shared, is_stderr] {
    if (is_stderr) {
      ships::pump_stderr_to_log(app, pier, std::move(*shared));
    } else {
      ships::pump_stdout_to_log(app, pier, std::move(*shared));
    }
  });
}

}  // namespace

void pump_output_to_log(const state::AppHandle& app, std::string_view pier_path,
                        platform::Child& child) {
  start_pump("runtime-stdout", app, pier_path, child.take_stdout(), false);
  start_pump("runtime-stderr", app, pier_path, child.take_stderr(), true);
}

std::string exit_status_text(int code) {
  // The top bit is tested on the unsigned form, where a negative code has it set: -1 becomes
  // 0xffffffff and is shown in hexadecimal, while 3 stays "exit code: 3".
  const auto bits = static_cast<std::uint32_t>(code);
  if (bits & 0x80000000u) return fmt::format("exit code: {:#x}", bits);
  return fmt::format("exit code: {}", code);
}

std::string offline_executable(std::string_view binary_path, std::string_view pier_path) {
  return ships::pier_runtime_copy(pier_path).value_or(std::string(binary_path));
}

std::expected<void, std::string> run_offline_op(std::string_view op, std::string_view binary_path,
                                                std::string_view pier_path,
                                                const state::AppHandle& app) {
  const bool roll = op == "roll";
  if (roll) {
    // Ahead of everything else, so a failed preflight returns before any process is spawned.
    if (auto ready = roll_preflight(pier_path, binary_path, app); !ready) return ready;
  }
  const std::string executable = offline_executable(binary_path, pier_path);
  state::events::emit_ship_log(app, pier_path,
                               fmt::format("[zorvek] Running: {} {}", executable, op));

  platform::SpawnOptions options;
  options.argv = {executable, std::string(op)};
  // Roll is handed an input pipe that stays open and unwritten while it runs; the other runs get
  // no input at all, never this program's own terminal.
  options.stdin_kind = roll ? platform::StdioKind::Piped : platform::StdioKind::Null;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  auto child = platform::spawn(options);
  if (!child) {
    if (roll)
      return std::unexpected(fmt::format("Failed to start `urbit roll`: {}", child.error()));
    return std::unexpected(fmt::format("Failed to start `{}`: {}", op, child.error()));
  }
  // Held in a local variable until the child has exited: letting go of it earlier would close the
  // pipe and give roll an end of input in the middle of its work.
  auto input = (*child)->take_stdin();
  // The pumps must run before the wait. With nobody reading, a child that fills its output pipe
  // would block on the write, and wait would not return.
  pump_output_to_log(app, pier_path, **child);

  auto code = (*child)->wait();
  if (input) input->close();
  // A failed wait says nothing about the operation's own result and is passed on as it is; only a
  // known exit code other than 0 is reported as the runtime's failure.
  if (!code) return std::unexpected(code.error());
  if (*code != 0) {
    return std::unexpected(fmt::format("`urbit {}` exited with {}", op, exit_status_text(*code)));
  }
  return {};
}

std::expected<void, std::string> run_offline_op_with_retry(
    std::string_view op, std::string_view binary_path, std::string_view pier_path,
    const state::AppHandle& app, const EmergencyRestart& restart, ships::MaintenanceHold* hold) {
  if (op != "roll" && op != "chop") return run_offline_op(op, binary_path, pier_path, app);

  state::events::emit_ship_log(app, pier_path, fmt::format("[zorvek] {} attempt 1 of 2\u2026", op));
  auto first = run_offline_op(op, binary_path, pier_path, app);
  // Returns at once when the first attempt worked, so the wait and the restart below belong to
  // failures alone.
  if (first) return first;
  state::events::emit_ship_log(app, pier_path,
                               fmt::format("[zorvek] {} attempt 1 failed: {}", op, first.error()));
  state::events::emit_ship_log(app, pier_path, "[zorvek] Waiting 60 seconds before retry\u2026");
  // The user may start the ship during the wait; the second attempt then gives way.
  if (hold) hold->open();
  // 120 naps of 500 ms make the 60 seconds. The countdown line comes every 20 naps, which is 10 s:
  // at nap 21 it is 60 - 20 / 2 = 50 seconds remaining, at 41 it is 40, and at 101 the last one
  // says 10. Nap 1 is left out because the wait has just been announced.
  for (int sleep = 1; sleep <= 120; ++sleep) {
    platform::sleep_for(std::chrono::milliseconds(500));
    if (sleep % 20 == 1 && sleep > 1 && sleep < 120) {
      state::events::emit_ship_log(
          app, pier_path,
          fmt::format("[zorvek] Retry waiting\u2026 {} seconds remaining", 60 - (sleep - 1) / 2));
    }
  }
  // With a hold, the check and the taking back are one step, so no start fits between them.
  // Without one, this is a single look at the pier's occupants.
  const bool free = hold ? hold->close_if_free(app.state(), binary_path)
                         : !ships::pier_occupants(app.state(), pier_path, binary_path).taken();
  if (!free) {
    state::events::emit_ship_log(
        app, pier_path,
        "[zorvek] Warning: ship started running while waiting for retry. Skipping retry.");
    // Ends without the emergency restart, as the ship is already up.
    return std::unexpected(fmt::format("{} failed and ship is now running unexpectedly", op));
  }
  state::events::emit_ship_log(
      app, pier_path, fmt::format("[zorvek] {} attempt 2 of 2 after 60-second wait\u2026", op));
  auto second = run_offline_op(op, binary_path, pier_path, app);
  if (second) return second;
  state::events::emit_ship_log(
      app, pier_path, fmt::format("[zorvek] {} attempt 2 also failed: {}", op, second.error()));
  state::events::emit_ship_log(
      app, pier_path,
      fmt::format("[zorvek] Both {} attempts failed. Initiating emergency restart\u2026", op));
  // Called only after two failed attempts. The function must hold a target, since calling an empty
  // std::function throws.
  auto restarted = restart();
  if (!restarted) {
    state::events::emit_ship_log(
        app, pier_path, fmt::format("[zorvek] Emergency restart failed: {}", restarted.error()));
    return std::unexpected(fmt::format(
        "{} failed twice and emergency restart encountered error: {}", op, restarted.error()));
  }
  state::events::emit_ship_log(
      app, pier_path,
      fmt::format("[zorvek] Emergency restart initiated after failed {} attempts", op));
  // Still an error although the ship is up again: the operation did not happen, and a success here
  // would make the caller restart the ship a second time. Both texts are kept because the attempts
  // may have failed for different reasons.
  return std::unexpected(
      fmt::format("{} failed twice. Ship has been restarted. First error: {}; Second error: {}", op,
                  first.error(), second.error()));
}

}  // namespace zorvek::maintenance

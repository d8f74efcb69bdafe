// The threads that read a runtime's output for as long as it runs.
//
// Every start of a ship starts two watchers: the standard-output watcher passes each line to the
// page as `ship-log`, keeps the ship's record up to date from the report lines (version, conn
// endpoint, loopback port, azimuth name, web address and status), announces `ship-ready` at each
// web-live line, starts the post-boot work, and at the end of the output marks the ship stopped
// and announces `ship-exited`. The standard-error watcher passes each line on behind "[stderr] "
// and may take the runtime's version from it. The two pumps only forward the output of an
// offline run of the runtime (a maintenance operation) to the page.
//
// Lines that are not valid UTF-8 are dropped on every stream; only a failing pipe or the end of
// the output ends a reader. A line longer than 64 KiB comes in pieces (line_reader.hpp), and each
// piece is a line of its own: a `ship-log` of its own, and read for reports as any line is, so
// a watcher holds at most 64 KiB of a line whatever the runtime writes. Record changes are made
// under the ships lock, which is released before the ships file is saved, the pier measured, an
// event sent or a thread started.
//
//   auto out = std::make_shared<std::unique_ptr<platform::PipeReader>>(child->take_stdout());
//   auto started = platform::start_detached("stdout watcher", [app, pier, out] {
//     ships::watch_ship_stdout(app, pier, std::move(*out), true);
//   });
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "ships/post_boot.hpp"
#include "state/app_handle.hpp"

namespace zorvek::ships {

// What one run's standard-output watcher knows, line by line. `watch_ship_stdout` drives it from
// the pipe; tests drive it with lines of their own.
class StdoutWatch {
 public:
  // `refresh_size`: measure the pier at each web-live line and at the end of the output.
  // `pid`: the process id of the run whose output this is.
  StdoutWatch(state::AppHandle app, std::string pier_path, bool refresh_size,
              PostBootStarters starters = post_boot_starters(),
              std::optional<std::uint32_t> pid = std::nullopt);

  // Every step for one line, in order: log, version, conn endpoint, loopback port, azimuth name,
  // web address, pier live.
  void line(const std::string& text);
  // The end of the output: the record is reset to stopped and `ship-exited` follows. A record
  // that already names another process is left alone: the pier was started again (a restart)
  // before this run's output had ended, and the record is the new run's.
  void end();

 private:
  state::AppHandle app_;
  std::string pier_path_;
  bool refresh_size_;
  PostBootStarters starters_;
  std::optional<std::uint32_t> pid_;
  bool have_version_ = false;
  bool have_conn_ = false;
  bool pier_live_ = false;
  std::optional<std::uint16_t> loopback_port_;
};

// The same for the standard-error watcher.
class StderrWatch {
 public:
  StderrWatch(state::AppHandle app, std::string pier_path);
  void line(const std::string& text);

 private:
  state::AppHandle app_;
  std::string pier_path_;
  bool have_version_ = false;
};

// Thread bodies of a running ship's watchers; each owns its pipe and closes it when it ends.
// `pid` is the process id of the run whose output `out` is.
void watch_ship_stdout(state::AppHandle app, std::string pier_path,
                       std::unique_ptr<platform::PipeReader> out, bool refresh_size,
                       std::optional<std::uint32_t> pid = std::nullopt);
void watch_ship_stderr(state::AppHandle app, std::string pier_path,
                       std::unique_ptr<platform::PipeReader> err);

// Thread bodies for an offline run: each line as `ship-log`, standard error behind "[stderr] ".
void pump_stdout_to_log(state::AppHandle app, std::string pier_path,
                        std::unique_ptr<platform::PipeReader> out);
void pump_stderr_to_log(state::AppHandle app, std::string pier_path,
                        std::unique_ptr<platform::PipeReader> err);

}  // namespace zorvek::ships

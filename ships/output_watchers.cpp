#include "ships/output_watchers.hpp"

#include <fmt/format.h>

#include "ships/line_reader.hpp"
#include "ships/output_lines.hpp"
#include "ships/pier_size.hpp"
#include "ships/running_ships.hpp"
#include "state/azimuth_name.hpp"
#include "state/events.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

namespace {

// The loopback port the lens fetchers fall back to when the run reported none.
constexpr std::uint16_t kFallbackLensPort = 12321;
// The web port of a web-live line that names none.
constexpr std::uint16_t kFallbackWebPort = 8080;

// Changes the pier's record under the ships lock (nothing when no record has the pier path),
// then saves the ships file with the lock released.
template <typename Change>
void change_record(const state::AppHandle& app, const std::string& pier_path, Change change) {
  state::ShipState& state = app.state();
  {
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) change(*ship);
  }
  state::save_ships_or_report(state);
}

// Reads lines until the end; lines that are not UTF-8 are dropped. A failing pipe ends the
// reading too: `stop_on_failure` says so for the standard-output watcher, whose end marks the
// ship stopped; the other readers skip one failure but end at a second one in a row, so a pipe
// that keeps failing cannot hold a thread spinning.
template <typename OnLine>
void read_lines(LineReader& reader, bool stop_on_failure, OnLine on_line) {
  std::string line;
  bool failed_last = false;
  for (;;) {
    const LineRead got = reader.next(line);
    if (got == LineRead::End) return;
    if (got == LineRead::Failed) {
      if (stop_on_failure || failed_last) return;
      failed_last = true;
      continue;
    }
    failed_last = false;
    if (got == LineRead::Line) on_line(line);
  }
}

}  // namespace

StdoutWatch::StdoutWatch(state::AppHandle app, std::string pier_path, bool refresh_size,
                         PostBootStarters starters, std::optional<std::uint32_t> pid)
    : app_(std::move(app)),
      pier_path_(std::move(pier_path)),
      refresh_size_(refresh_size),
      starters_(std::move(starters)),
      pid_(pid) {}

void StdoutWatch::line(const std::string& text) {
  state::events::emit_ship_log(app_, pier_path_, text);

  if (!have_version_ && is_version_line(text)) {
    std::string version = parse_runtime_version(text);
    if (!version.empty()) {
      have_version_ = true;
      change_record(app_, pier_path_,
                    [&](state::ShipInfo& ship) { ship.runtime_version = std::move(version); });
    }
  }

  if (!have_conn_ && is_conn_line(text)) {
    if (auto endpoint = parse_conn_endpoint(text)) {
      have_conn_ = true;
      change_record(app_, pier_path_, [&](state::ShipInfo& ship) { ship.conn_port = *endpoint; });
      state::events::emit_ship_log(app_, pier_path_,
                                   fmt::format("[zorvek] Connection endpoint: {}", *endpoint));
    }
  }

  if (is_loopback_line(text)) {
    // The latest loopback line counts, also one without a port: the fetchers must not use a port
    // the runtime has since reported differently.
    loopback_port_ = parse_localhost_port(text);
    if (loopback_port_) {
      change_record(app_, pier_path_,
                    [&](state::ShipInfo& ship) { ship.loopback_port = loopback_port_; });
    }
  }

  if (auto name = parse_mdns_azimuth_name(text)) {
    state::set_azimuth_name(app_, pier_path_, *name);
  }

  if (is_web_live_line(text)) {
    const std::uint16_t port = parse_localhost_port(text).value_or(kFallbackWebPort);
    const std::string url = fmt::format("http://localhost:{}", port);
    change_record(app_, pier_path_, [&](state::ShipInfo& ship) {
      ship.url = url;
      ship.status = state::kStatusRunning;
    });
    if (refresh_size_) (void)refresh_ship_size(pier_path_, app_, app_.state());
    state::events::emit_ship_log(app_, pier_path_, fmt::format("[zorvek] Ship URL {}", url));
    app_.emit(state::events::ship_ready(pier_path_, port));
    starters_.version_refresher(app_, pier_path_);
  }

  if (!pier_live_ && is_pier_live_line(text)) {
    std::uint16_t port = kFallbackLensPort;
    if (loopback_port_) {
      port = *loopback_port_;
    } else {
      state::events::emit_ship_log(
          app_, pier_path_, "[zorvek] Warning: loopback port unknown, falling back to 12321");
    }
    starters_.lens_fetchers(app_, pier_path_, port);
    pier_live_ = true;
  }
}

void StdoutWatch::end() {
  change_record(app_, pier_path_, [&](state::ShipInfo& ship) {
    if (pid_ && ship.pid && *ship.pid != *pid_) return;
    mark_record_stopped(ship);
  });
  if (refresh_size_) (void)refresh_ship_size(pier_path_, app_, app_.state());
  app_.emit(state::events::ship_exited(pier_path_));
}

StderrWatch::StderrWatch(state::AppHandle app, std::string pier_path)
    : app_(std::move(app)), pier_path_(std::move(pier_path)) {}

void StderrWatch::line(const std::string& text) {
  state::events::emit_ship_log(app_, pier_path_, "[stderr] " + text);
  if (have_version_) return;
  if (is_version_line(text)) {
    std::string version = parse_runtime_version(text);
    if (!version.empty()) {
      change_record(app_, pier_path_,
                    [&](state::ShipInfo& ship) { ship.runtime_version = std::move(version); });
      have_version_ = true;
      return;
    }
  }
  if (is_vere_line(text)) {
    std::string version = parse_runtime_version(text);
    if (version.empty()) return;
    change_record(app_, pier_path_, [&](state::ShipInfo& ship) {
      // A vere line only fills a version nothing else has reported.
      if (!ship.runtime_version.empty()) return;
      ship.runtime_version = std::move(version);
      have_version_ = true;
    });
  }
}

void watch_ship_stdout(state::AppHandle app, std::string pier_path,
                       std::unique_ptr<platform::PipeReader> out, bool refresh_size,
                       std::optional<std::uint32_t> pid) {
  StdoutWatch watch(std::move(app), std::move(pier_path), refresh_size, post_boot_starters(), pid);
  LineReader reader(std::move(out));
  read_lines(reader, true, [&](const std::string& line) { watch.line(line); });
  reader.close();
  watch.end();
}

void watch_ship_stderr(state::AppHandle app, std::string pier_path,
                       std::unique_ptr<platform::PipeReader> err) {
  StderrWatch watch(std::move(app), std::move(pier_path));
  LineReader reader(std::move(err));
  read_lines(reader, false, [&](const std::string& line) { watch.line(line); });
}

void pump_stdout_to_log(state::AppHandle app, std::string pier_path,
                        std::unique_ptr<platform::PipeReader> out) {
  LineReader reader(std::move(out));
  read_lines(reader, false,
             [&](const std::string& line) { state::events::emit_ship_log(app, pier_path, line); });
}

void pump_stderr_to_log(state::AppHandle app, std::string pier_path,
                        std::unique_ptr<platform::PipeReader> err) {
  LineReader reader(std::move(err));
  read_lines(reader, false, [&](const std::string& line) {
    state::events::emit_ship_log(app, pier_path, "[stderr] " + line);
  });
}

}  // namespace zorvek::ships

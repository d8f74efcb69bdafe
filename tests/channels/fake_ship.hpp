// A stand-in ship for the channel tests: the stand-in runtime serving its conn endpoint and lens,
// and a `ShipState` whose one record points at them.
//
//   FakeShip ship("set code lidlut-tabwed");
//   auto code = channels::conn_get_access_code(ship.pier(), ship.state());
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/path_text.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"
#include "tests/support/end_program.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::testing {

class FakeShip {
 public:
  // Starts the stand-in on the pier `{scratch}/{pier_name}` with `settings` and the steps
  // conn, lens, wait; `serve` false starts nothing and leaves the record without endpoints.
  explicit FakeShip(const std::string& settings, bool serve = true,
                    const std::string& pier_name = "zod") {
    pier_ = dir_.path() / pier_name;
    std::filesystem::create_directories(pier_);
    state::ShipInfo record;
    record.name = "~zod";
    record.pier_path = base::path_to_utf8(pier_);
    record.status = state::kStatusRunning;
    if (serve) {
      FakeStart start;
      start.record = dir_.path() / "record.jsonl";
      start.args = {"-t", base::path_to_utf8(pier_)};
      start.script = settings + "\nconn\nlens\nwait\n";
      start.err = platform::StdioKind::Null;
      child_ = start_fake(start);
      EXPECT_TRUE(child_);
      if (child_) {
        out_ = std::make_unique<Collector>(child_->take_stdout());
        EXPECT_TRUE(out_->wait_for("loopback live on http://localhost:"));
        const std::string text = out_->text();
        const std::string conn = "conn: listening on ";
        const auto at = text.find(conn);
        if (at != std::string::npos) {
          endpoint_ = text.substr(at + conn.size(), text.find('\n', at) - at - conn.size());
        }
        const std::string lens = "loopback live on http://localhost:";
        const auto lat = text.find(lens);
        if (lat != std::string::npos) {
          lens_port_ = static_cast<std::uint16_t>(std::stoi(text.substr(lat + lens.size())));
        }
        record.conn_port = endpoint_;
        record.loopback_port = lens_port_;
      }
    }
    state_ = std::make_shared<state::ShipState>(dir_.path() / "data",
                                                std::vector<state::ShipInfo>{record});
    sink_ = std::make_shared<RecordingSink>();
    const auto bin = base::path_from_utf8(ZORVEK_BIN_DIR);
    app_ = std::make_unique<state::AppHandle>(sink_, state_, bin, bin);
  }
  ~FakeShip() {
    if (child_) (void)end_program(*child_);
  }
  FakeShip(const FakeShip&) = delete;
  FakeShip& operator=(const FakeShip&) = delete;

  [[nodiscard]] std::string pier() const { return base::path_to_utf8(pier_); }
  [[nodiscard]] const std::string& endpoint() const { return endpoint_; }
  [[nodiscard]] std::uint16_t lens_port() const { return lens_port_; }
  [[nodiscard]] state::ShipState& state() { return *state_; }
  [[nodiscard]] const state::AppHandle& app() const { return *app_; }
  [[nodiscard]] RecordingSink& sink() { return *sink_; }
  [[nodiscard]] platform::Child* child() { return child_.get(); }
  [[nodiscard]] const std::filesystem::path& folder() const { return dir_.path(); }

  // A copy of the ship's one record.
  [[nodiscard]] state::ShipInfo record() {
    auto ships = state_->ship_records.lock();
    return ships->front();
  }
  template <typename Change>
  void change_record(Change change) {
    auto ships = state_->ship_records.lock();
    change(ships->front());
  }
  // The requests the stand-in received: the "kind" of each conn record, or each lens body.
  [[nodiscard]] std::vector<std::string> conn_kinds() const {
    std::vector<std::string> kinds;
    for (const auto& r : fake_urbit::records_of(dir_.path() / "record.jsonl", "conn"))
      kinds.push_back(r["kind"]);
    return kinds;
  }
  [[nodiscard]] std::vector<std::string> lens_bodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : fake_urbit::records_of(dir_.path() / "record.jsonl", "lens"))
      bodies.push_back(r["body"]);
    return bodies;
  }
  // The `line` of every `ship-log` event so far.
  [[nodiscard]] std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    for (const auto& e : sink_->events_named("ship-log")) lines.push_back(e.payload["line"]);
    return lines;
  }

 private:
  TempDir dir_;
  std::filesystem::path pier_;
  std::unique_ptr<platform::Child> child_;
  std::unique_ptr<Collector> out_;
  std::string endpoint_;
  std::uint16_t lens_port_ = 0;
  std::shared_ptr<state::ShipState> state_;
  std::shared_ptr<RecordingSink> sink_;
  std::unique_ptr<state::AppHandle> app_;
};

}  // namespace zorvek::testing

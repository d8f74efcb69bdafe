// A scratch harbour for starting ships against the stand-in runtime: a data folder, a folder of
// piers, the stand-in installed as the runtime, the shared state and a sink that records every
// event. Whatever a test started is killed when the harbour goes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "ships/running_ships.hpp"
#include "state/ship_state.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::testing {

class Harbour {
 public:
  // With `click_script` the program finds the click script among the built programs' resources;
  // without it there is none to find.
  explicit Harbour(const std::string& name, std::vector<state::ShipInfo> records = {},
                   bool click_script = false)
      : dir_(scratch_dir("harbour-" + name)),
        ships_(dir_ / "ships"),
        runtime_(fake_urbit::install(dir_ / "bin", fake_urbit::runtime_name())),
        record_file_(dir_ / "record.jsonl"),
        state_(std::make_shared<state::ShipState>(dir_ / "data", std::move(records))),
        app_(sink_, state_, click_script ? base::path_from_utf8(ZORVEK_BIN_DIR) : dir_, dir_) {
    std::filesystem::create_directories(ships_);
    script(dir_ / "bin", "");
  }
  ~Harbour() { kill_all(); }

  // Kills every runtime the test started. The output watcher of one its record still shows live
  // then marks it stopped, saves the ships file and says so: waiting for that keeps the last save
  // inside the test, before its folder goes.
  void kill_all() {
    std::vector<state::RunningShip> running;
    running.swap(*state_->running_ships.lock());
    std::map<std::string, std::size_t> awaited;  // pier path: the exits to see
    for (const auto& entry : running) {
      const auto ship = record(entry.pier_path);
      const bool live =
          ship.status == state::kStatusRunning || ship.status == state::kStatusBooting;
      if (live && entry.child && ship.pid == entry.child->id()) {
        awaited[entry.pier_path] = exits_of(entry.pier_path) + 1;
      }
    }
    for (auto& entry : running) (void)ships::kill_child_process(entry.child);
    state_->stdin_channels.lock()->clear();
    (void)eventually([&] {
      return std::ranges::all_of(
          awaited, [&](const auto& pier) { return exits_of(pier.first) >= pier.second; });
    });
  }

  // The script of the runtime copies in `folder`, with the record file and a short lifetime so a
  // failed test leaves nothing running for long. Its lens only ever answers with an error, so
  // the lens fetchers a live pier starts bring no code or name at some unforeseen moment: their
  // work shows only in their own "[lens] " lines, which `story` leaves out.
  void script(const std::filesystem::path& folder, const std::string& text) {
    fake_urbit::write_script(folder, "set record " + record_file_.string() +
                                         "\nset lifetime 60\nset lens-fail 1000000\n" + text);
  }

  [[nodiscard]] std::string runtime() const { return base::path_to_utf8(runtime_); }
  [[nodiscard]] std::string ships() const { return base::path_to_utf8(ships_); }
  [[nodiscard]] std::string pier(const std::string& name) const {
    return base::path_to_utf8(ships_ / name);
  }
  [[nodiscard]] const std::filesystem::path& record_file() const { return record_file_; }
  [[nodiscard]] state::ShipState& state() { return *state_; }
  [[nodiscard]] const state::AppHandle& app() const { return app_; }
  [[nodiscard]] RecordingSink& sink() { return *sink_; }

  // A copy of the pier's record (an empty one when there is none).
  [[nodiscard]] state::ShipInfo record(const std::string& pier_path) {
    auto ships = state_->ship_records.lock();
    const state::ShipInfo* ship = state::find_ship(*ships, pier_path);
    return ship ? *ship : state::ShipInfo{};
  }

  // The lines of the pier's `ship-log` events and the names of its other events, in order;
  // without the lens fetchers' lines, which come from threads of their own at no fixed place.
  [[nodiscard]] std::vector<std::string> story(const std::string& pier_path) const {
    std::vector<std::string> story;
    for (const auto& event : sink_->events()) {
      if (event.payload.value("pier_path", "") != pier_path) continue;
      if (event.name == "ship-log" && event.payload.value("line", "").starts_with("[lens] ")) {
        continue;
      }
      story.push_back(event.name == "ship-log" ? event.payload.value("line", "?")
                                               : event.name + " " + event.payload.dump());
    }
    return story;
  }

  // Waits (real time) until the pier's story holds `entry`.
  bool wait_for(const std::string& pier_path, const std::string& entry,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return eventually(
        [&] {
          const auto s = story(pier_path);
          return std::find(s.begin(), s.end(), entry) != s.end();
        },
        limit);
  }

  // How many times the pier's runtime has been seen to end.
  [[nodiscard]] std::size_t exits_of(const std::string& pier_path) const {
    const auto exits = sink_->events_named("ship-exited");
    return static_cast<std::size_t>(std::ranges::count_if(exits, [&](const auto& event) {
      return event.payload.value("pier_path", "") == pier_path;
    }));
  }

  // The texts the runtimes read on their standard input, in order.
  [[nodiscard]] std::vector<std::string> stdin_lines() const {
    std::vector<std::string> lines;
    for (const auto& r : fake_urbit::records_of(record_file_, "stdin")) {
      lines.push_back(r["line"].get<std::string>());
    }
    return lines;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path ships_;
  std::filesystem::path runtime_;
  std::filesystem::path record_file_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  state::AppHandle app_;
};

}  // namespace zorvek::testing

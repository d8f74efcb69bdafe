// What the app-level ship tests set up alike: a scratch base of the case's own holding the
// stand-ins' record file and a ships folder, the stand-in runtime with its script, a ships file of
// one stopped ship, the headless hosts the case starts, and the replies, events and records read
// back from them. At the end of the case every pier in `started_` is removed through the live
// host, which ends its runtime; the host itself leaves ships running, as the window does. Then
// every stand-in of the case that still runs ends by itself (a runtime that an earlier host left
// running, which a later one cannot end where taskkill has no /T), and the case waits for that.
//
//   class Restarts : public ShipHostTest {
//    protected:
//     void SetUp() override { make_base("restarts"); }
//   };
//   TEST_F(Restarts, AShipComesBack) {
//     const auto runtime = install_stand_in(ships_, fake_urbit::runtime_name(), "version\nwait\n");
//     start_host("5");   // the program's waits five times faster
//     started_.push_back(pier);
//     ASSERT_TRUE(call("boot_comet", {{"binaryPath", runtime.string()}, ...})["ok"].get<bool>());
//     ASSERT_TRUE(eventually([&] { return record(pier)["status"] == "running"; }));
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/headless_host.hpp"

namespace zorvek::testing {

class ShipHostTest : public ::testing::Test {
 protected:
  using Env = std::vector<std::pair<std::string, std::string>>;

  void TearDown() override;

  // The running case's name, for a base of each case's own.
  [[nodiscard]] static std::string case_name();

  // Makes the base: the scratch folder `name`, `record_` in it and the empty `ships_` folder.
  // `gate_` names the file that lets the gated runs below go on; the end of the case opens it.
  void make_base(const std::string& name);

  // The stand-in's script: it records into `record_`, lives at most a minute or until the case is
  // over, and its lens only answers with errors (so the lens fetchers of a live pier show only in
  // their "[lens] " lines and add no `[zorvek]` line); then `body`.
  [[nodiscard]] std::string stand_in_script(const std::string& body) const;
  // Writes that script for the copies in `folder`.
  void write_stand_in_script(const std::filesystem::path& folder, const std::string& body) const;
  // Installs the stand-in as `name` in `folder` running `body`; the copy's path.
  std::filesystem::path install_stand_in(const std::filesystem::path& folder,
                                         const std::string& name, const std::string& body) const;

  // The ships file holds one stopped ship `name` of the pier stored as `pier_text`, run by
  // `binary`.
  void write_known_ship(const std::string& name, const std::string& pier_text,
                        const std::string& binary) const;
  // The ships file holds one stopped ship for each pier text, named after its last folder, all
  // run by `binary`.
  void write_known_ships(const std::vector<std::string>& pier_texts,
                         const std::string& binary) const;

  // Starts a host on the base, with the program's waits divided by `divisor` (empty: real
  // waits), `env` added; it becomes the live host.
  HeadlessHost& start_host(const std::string& divisor, Env env = {},
                           std::optional<std::filesystem::path> working_dir = std::nullopt);
  // The newest host.
  [[nodiscard]] HeadlessHost& host() { return *hosts_.back(); }
  // Ends the newest host by closing its input, or at once; nothing is removed through it then.
  int finish_host();
  void kill_host();

  Json call(const std::string& cmd, const Json& args) { return host().call(cmd, args.dump()); }
  // The payloads of the newest host's events of this name, in order.
  [[nodiscard]] std::vector<Json> payloads(const std::string& event);
  // Waits (real time) for the `count`th event of this name and answers its payload.
  Json wait_event(const std::string& event, std::size_t count = 1);
  // The pier's record as the page reads it; null when there is none.
  [[nodiscard]] Json record(const std::string& pier_text);
  // The runs the stand-ins recorded of one section ("run" for a ship, "chop", "next", ...).
  [[nodiscard]] std::vector<Json> runs(const std::string& section);

  // The runs of the runtime on a stopped pier that maintenance makes, each held by the stand-in
  // until the case opens its gate: the command that starts it, the stand-in's section and the
  // event of its end.
  struct GatedRun {
    const char* command;
    const char* section;
    const char* done;
  };
  static constexpr GatedRun kGatedRuns[] = {{"chop_ship", "chop", "memory-op-done"},
                                            {"runtime_update", "next", "runtime-update-done"}};
  // Their script sections: each takes the pier's lock file, as the runtime does, waits for the
  // file `gate` and exits cleanly.
  [[nodiscard]] static std::string gated_run_sections(const std::filesystem::path& gate);

  // Has the stand-ins of the case end (the file `over_` their scripts name) and waits until none
  // runs.
  void end_stand_ins();

  std::filesystem::path base_, record_, ships_, gate_, over_;
  std::vector<std::unique_ptr<HeadlessHost>> hosts_;
  HeadlessHost* live_ = nullptr;
  std::vector<std::string> started_;
};

}  // namespace zorvek::testing

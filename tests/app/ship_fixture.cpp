#include "tests/app/ship_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <set>

#include "platform/process_alive.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {

void ShipHostTest::TearDown() {
  if (!gate_.empty()) (void)std::ofstream(gate_);
  // After `finish_host` or `kill_host` there is no host to remove through, and `end_stand_ins`
  // alone ends the rest.
  if (live_) {
    for (const auto& pier : started_) live_->call("remove_ship", Json{{"pierPath", pier}}.dump());
  }
  if (!base_.empty()) end_stand_ins();
}

// Creates `over_`, which every script names as its end file, then polls the records until no
// process is left.
void ShipHostTest::end_stand_ins() {
  (void)std::ofstream(over_);
  // Any record but "exit" marks its pid as started. With 41 and 42 started and an exit from 41,
  // only 42 is looked up in the system, which also settles one that was killed and wrote no exit.
  const auto running = [&] {
    std::set<std::uint32_t> started, ended;
    for (const auto& r : fake_urbit::read_records(record_)) {
      const auto pid = r.value("pid", std::uint32_t{0});
      (r.value("event", "") == "exit" ? ended : started).insert(pid);
    }
    return std::ranges::any_of(started, [&](std::uint32_t pid) {
      return !ended.contains(pid) && platform::is_process_alive(pid);
    });
  };
  // An id of a stand-in that was killed may belong to another program by now: the wait is not
  // what ends them, and its end is no verdict.
  (void)eventually([&] { return !running(); });
}

std::string ShipHostTest::case_name() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Only the ships folder is created. `gate_` and `over_` must not exist yet, since their existence
// is the signal.
void ShipHostTest::make_base(const std::string& name) {
  base_ = scratch_dir(name);
  record_ = base_ / "record.jsonl";
  ships_ = base_ / "ships";
  gate_ = base_ / "gate";
  over_ = base_ / "over";
  std::filesystem::create_directories(ships_);
}

// The settings stand before `body`, which may open sections of its own such as "[chop]".
std::string ShipHostTest::stand_in_script(const std::string& body) const {
  return "set record " + record_.string() + "\nset lifetime 60\nset end-file " + over_.string() +
         "\nset lens-fail 1000000\n" + body;
}

void ShipHostTest::write_stand_in_script(const std::filesystem::path& folder,
                                         const std::string& body) const {
  fake_urbit::write_script(folder, stand_in_script(body));
}

// The script belongs to the folder, not to the name: two copies installed in one folder share it.
std::filesystem::path ShipHostTest::install_stand_in(const std::filesystem::path& folder,
                                                     const std::string& name,
                                                     const std::string& body) const {
  const auto exe = fake_urbit::install(folder, name);
  write_stand_in_script(folder, body);
  return exe;
}

namespace {

Json stopped_ship(const std::string& name, const std::string& pier_text,
                  const std::string& binary) {
  return {{"name", name},     {"pierPath", pier_text}, {"url", ""},
          {"accessCode", ""}, {"status", "stopped"},   {"binaryPath", binary}};
}

}  // namespace

void ShipHostTest::write_known_ship(const std::string& name, const std::string& pier_text,
                                    const std::string& binary) const {
  write_file(base_ / "zorvek" / "zorvek_ships.json",
             Json::array({stopped_ship(name, pier_text, binary)}).dump());
}

void ShipHostTest::write_known_ships(const std::vector<std::string>& pier_texts,
                                     const std::string& binary) const {
  Json records = Json::array();
  for (const auto& pier : pier_texts) {
    // "/x/ships/zod" gives the name "zod"; a text ending in a slash would give an empty one.
    records.push_back(stopped_ship(std::filesystem::path(pier).filename().string(), pier, binary));
  }
  write_file(base_ / "zorvek" / "zorvek_ships.json", records.dump());
}

HeadlessHost& ShipHostTest::start_host(const std::string& divisor, Env env,
                                       std::optional<std::filesystem::path> working_dir) {
  if (!divisor.empty()) env.emplace_back("ZORVEK_TEST_SLEEP_DIVISOR", divisor);
  // Each host sits behind a pointer, so `live_` and the references handed out stay valid when the
  // vector grows.
  hosts_.push_back(std::make_unique<HeadlessHost>(base_, std::move(working_dir), std::move(env)));
  live_ = hosts_.back().get();
  return *live_;
}

int ShipHostTest::finish_host() {
  live_ = nullptr;
  return host().finish();
}

void ShipHostTest::kill_host() {
  live_ = nullptr;
  host().kill();
}

std::vector<Json> ShipHostTest::payloads(const std::string& event) {
  std::vector<Json> out;
  for (const auto& line : host().events()) {
    if (line.value("event", "") == event) out.push_back(line["payload"]);
  }
  return out;
}

// `count` starts at 1: 2 answers the second payload, `all[1]`. Running out of time fails the case
// but does not stop it, and the caller gets null.
Json ShipHostTest::wait_event(const std::string& event, std::size_t count) {
  EXPECT_TRUE(eventually([&] { return payloads(event).size() >= count; }, std::chrono::seconds(60)))
      << event;
  auto all = payloads(event);
  return all.size() >= count ? all[count - 1] : Json();
}

// The pier is compared as text, so it must be spelled as it was stored. Stopped ships are in the
// reply too.
Json ShipHostTest::record(const std::string& pier_text) {
  const Json ships = host().call("get_running_ships");
  for (const auto& ship : ships["value"]) {
    if (ship["pierPath"] == pier_text) return ship;
  }
  return nullptr;
}

// Reads the record file, not a host, so runs made under earlier hosts of the case count as well.
std::vector<Json> ShipHostTest::runs(const std::string& section) {
  std::vector<Json> out;
  for (const auto& start : fake_urbit::records_of(record_, "start")) {
    if (start.value("section", "") == section) out.push_back(start);
  }
  return out;
}

std::string ShipHostTest::gated_run_sections(const std::filesystem::path& gate) {
  // A path in a step is written with forward slashes: the script reads a backslash as an escape.
  std::string sections;
  // For the first entry this gives "[chop]", "lock", "await-file" with the gate, and "exit 0",
  // each on its own line; "[next]" follows with the same steps.
  for (const auto& run : kGatedRuns) {
    sections += std::string("[") + run.section + "]\nlock\nawait-file " + gate.generic_string() +
                "\nexit 0\n";
  }
  return sections;
}

}  // namespace zorvek::testing

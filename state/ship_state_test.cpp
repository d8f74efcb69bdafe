/*
 * Exercises loading and saving the ship list against real files in scratch folders. Each test gets
 * its state from load_ship_state, reaches the records through the ship_records lock or a save, and
 * judges the outcome by the file's text, the folder's content or what was printed. Where records
 * are added, the lock's guard is a temporary that ends with its statement, so it is gone before
 * save_ships runs.
 */
#include "state/ship_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "state/ships_file.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::state {
namespace {

using testing::read_file;
using testing::write_file;

// A data folder that does not exist yet, so a test sees what loading and saving create.
std::filesystem::path fresh_dir(const std::string& name) {
  return testing::scratch_dir("state-" + name) / "data";
}

// Records made here share name, binary path and pid, so tests tell them apart by pier path alone.
ShipInfo ship(std::string pier, std::string status = "running") {
  ShipInfo s;
  s.name = "~zod";
  s.pier_path = std::move(pier);
  s.status = std::move(status);
  s.binary_path = "/b";
  s.pid = 42;
  return s;
}

TEST(ShipState, LoadPassesEveryRecordThroughTheReaperInFileOrder) {
  auto dir = fresh_dir("load");
  write_file(dir / kShipsFileName, format_ships_file({ship("/a"), ship("/b"), ship("/a")}).value());
  std::vector<std::string> seen;
  auto state = load_ship_state(dir, [&](ShipInfo s) {
    seen.push_back(s.pier_path);
    s.status = "stopped";
    s.pid.reset();
    return s;
  });
  // The repeated "/a" shows that loading does not merge records with the same pier path.
  EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/b", "/a"}));
  auto ships = state->ship_records.lock();
  ASSERT_EQ(ships->size(), 3u);
  EXPECT_EQ((*ships)[0].status, "stopped");
  // Compares addresses, not values: with "/a" at index 0 and 2, the lookup must return the first.
  EXPECT_EQ(find_ship(*ships, "/a"), &(*ships)[0]);
  EXPECT_EQ(state->data_dir, dir);
}

TEST(ShipState, SaveCreatesTheFolderAndMissingFileLoadsEmpty) {
  // Neither the data folder nor the two levels below it exist, so the save must create the whole
  // chain.
  auto dir = fresh_dir("save") / "deeper" / "zorvek";
  auto state = load_ship_state(dir, nullptr);
  EXPECT_TRUE(state->ship_records.lock()->empty());
  EXPECT_FALSE(std::filesystem::exists(dir)) << "loading creates nothing";
  ASSERT_TRUE(save_ships(*state));
  EXPECT_EQ(read_file(dir / kShipsFileName), "[]");
}

TEST(ShipState, UnreadableFileIsKeptAsideBeforeTheFirstSave) {
  // A byte-order mark before a valid empty list, a list cut off inside its record, and a name that
  // is a number.
  const std::string cases[] = {"\xEF\xBB\xBF[]", "[{\"name\":\"~zod\"", "[{\"name\":1}]"};
  for (const auto& bad : cases) {
    auto dir = fresh_dir("unreadable");
    write_file(dir / kShipsFileName, bad);
    auto state = load_ship_state(dir, nullptr);
    EXPECT_TRUE(state->ship_records.lock()->empty());
    EXPECT_EQ(read_file(dir / kShipsFileName), bad) << "loading must not touch the file";
    state->ship_records.lock()->push_back(ship("/new"));
    ASSERT_TRUE(save_ships(*state));
    // By now the file holds valid text, so a second copy made here would raise the count below.
    ASSERT_TRUE(save_ships(*state));
    std::vector<std::filesystem::path> kept;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
      // Everything except the ships file is counted, so a leftover temporary file fails the test
      // too.
      if (e.path().filename() != kShipsFileName) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u) << "one copy, made once";
    EXPECT_EQ(read_file(kept[0]), bad);
    EXPECT_NE(kept[0].filename().string().find("zorvek_ships.json.unreadable-"), std::string::npos);
    EXPECT_EQ(parse_ships_file(read_file(dir / kShipsFileName)).value().size(), 1u);
  }
}

TEST(ShipState, AFailedSaveThatTheCallerDropsIsStillPrinted) {
  auto dir = fresh_dir("blocked");
  // A file where the data folder should be: the folder cannot be made, so every save fails.
  write_file(dir / "zorvek", "not a folder");
  auto state = load_ship_state(dir / "zorvek", nullptr);
  // This save only supplies the error text that the printed line must repeat.
  const auto failed = save_ships(*state);
  ASSERT_FALSE(failed.has_value());
  ::testing::internal::CaptureStderr();
  save_ships_or_report(*state);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[zorvek] Failed to save the ships file: " + failed.error() + "\n");

  auto saved = load_ship_state(fresh_dir("saved"), nullptr);
  ::testing::internal::CaptureStderr();
  save_ships_or_report(*saved);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ShipState, ConcurrentSavesAlwaysLeaveOneWholeSnapshot) {
  auto dir = fresh_dir("concurrent");
  auto state = load_ship_state(dir, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest outlives
    // them through the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Paths never collide: thread 3 writes /p300 to /p324. Other threads may add records
        // between this line and the save, so a snapshot can hold more than its own thread's
        // records.
        state->ship_records.lock()->push_back(ship("/p" + std::to_string(t * 100 + i)));
        EXPECT_TRUE(save_ships(*state));
      }
    });
  }
  for (auto& t : threads) t.join();
  auto loaded = parse_ships_file(read_file(dir / kShipsFileName));
  ASSERT_TRUE(loaded) << loaded.error();
  // 4 threads times 25 records. An older snapshot written over a newer one would leave fewer than
  // 100.
  EXPECT_EQ(loaded->size(), 100u);
}

}  // namespace
}  // namespace zorvek::state

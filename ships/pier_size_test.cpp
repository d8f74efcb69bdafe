/*
 * Runs the refresh functions against real files in a scratch folder and checks what each refresh
 * leaves behind: the returned size or error, the size in the record, the emitted events and, in
 * one test, the saved file. The fixture gives every test its own state and a recording sink. A
 * test writes files, adds records with add_ship, refreshes, then reads back through stored and
 * size_events. Records are addressed by the order in which they were added.
 */
#include "ships/pier_size.hpp"

#include <gtest/gtest.h>

#include "base/path_text.hpp"
#include "state/events.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::ships {
namespace {

namespace fs = std::filesystem;

class PierSize : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::scratch_dir("pier-size");
    state_ = std::make_shared<state::ShipState>(root_ / "data");
    // The handle is built last because it is given the state, and the sink is kept by the fixture
    // so the events can be read back.
    app_.emplace(sink_, state_, "", "");
  }
  std::string add_ship(const fs::path& pier, std::optional<std::uint64_t> size = std::nullopt) {
    state::ShipInfo ship;
    ship.pier_path = base::path_to_utf8(pier);
    ship.pier_size_bytes = size;
    state_->ship_records.lock()->push_back(ship);
    return ship.pier_path;
  }
  std::optional<std::uint64_t> stored(std::size_t i = 0) {
    // at() throws on an index with no record, so a wrong index fails the test instead of reading
    // past the end.
    return state_->ship_records.lock()->at(i).pier_size_bytes;
  }
  std::vector<std::string> size_events() {
    std::vector<std::string> out;
    for (const auto& e : sink_->events_named(state::events::kShipSizeUpdated))
      out.push_back(e.payload.dump());
    return out;
  }

  fs::path root_;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
};

TEST_F(PierSize, CountsTheLengthOfEveryFileBelowThePier) {
  const auto pier = root_ / "zod";
  testing::write_file(pier / ".urb" / "log" / "0i0" / "data.mdb", std::string(1000, 'x'));
  testing::write_file(pier / ".urb" / "chk" / "north.bin", std::string(24, 'y'));
  testing::write_file(pier / "top", "abc");
  fs::create_directories(pier / "empty" / "deeper");
  // The old size of 7 must be replaced, not added to: 1000 + 24 + 3 = 1027, and the empty folders
  // add nothing.
  const auto path = add_ship(pier, 7);
  EXPECT_EQ(refresh_ship_size(path, *app_, *state_), 1027u);
  EXPECT_EQ(stored(), 1027u);
  // The path goes through the JSON writer so that its escaping matches the payload's, for example
  // for backslashes.
  EXPECT_EQ(size_events(), std::vector<std::string>{"{\"pierPath\":" + state::Json(path).dump() +
                                                    ",\"pierSizeBytes\":1027}"});
  auto saved = testing::read_file(state_->data_dir / "zorvek_ships.json");
  // The saved file has a space after the colon, while the event payload above has none.
  EXPECT_NE(saved.find("\"pierSizeBytes\": 1027"), std::string::npos) << saved;
}

TEST_F(PierSize, EdgesOfWhatAPierIs) {
  fs::create_directories(root_ / "empty");
  testing::write_file(root_ / "single", std::string(5, 'z'));
  const auto empty = add_ship(root_ / "empty");
  const auto single = add_ship(root_ / "single");
  const auto missing = add_ship(root_ / "missing", 9);
  fs::create_directories(root_ / "unknown");
  // This folder exists but has no record, so its refresh gets through the measurement and fails at
  // the lookup.
  const auto unknown = base::path_to_utf8(root_ / "unknown");

  EXPECT_EQ(refresh_ship_size(empty, *app_, *state_), 0u);
  EXPECT_EQ(stored(0), 0u);
  EXPECT_EQ(refresh_ship_size(single, *app_, *state_), 5u) << "a pier path that is a file";
  EXPECT_EQ(refresh_ship_size(missing, *app_, *state_).error(),
            "Pier path does not exist: " + missing);
  EXPECT_EQ(stored(2), 9u) << "a failed refresh keeps the old size";
  EXPECT_EQ(refresh_ship_size(unknown, *app_, *state_).error(), "No ship found at " + unknown);
  // Four refreshes ran, and only those of the empty folder and the single file emitted.
  EXPECT_EQ(size_events().size(), 2u);

  // Two records of one pier: the first gets the size.
  add_ship(root_ / "empty", 4);
  // The refresh must move record 0 from 0 to 2, while record 3, with the same path, keeps its 4.
  testing::write_file(root_ / "empty" / "f", "12");
  EXPECT_EQ(refresh_ship_size(empty, *app_, *state_), 2u);
  EXPECT_EQ(stored(0), 2u);
  EXPECT_EQ(stored(3), 4u);
}

TEST_F(PierSize, LinksBelowThePierAreNeitherCountedNorFollowed) {
  const auto big = root_ / "big";
  testing::write_file(big / "blob", std::string(4096, 'b'));
  const auto pier = root_ / "zod";
  testing::write_file(pier / "own", "1234");
  std::error_code ec;
  // Where the system refuses to create links, the test is skipped, not failed.
  fs::create_directory_symlink(big, pier / "to-big", ec);
  if (ec) GTEST_SKIP() << "links cannot be made here: " << ec.message();
  fs::create_symlink(big / "blob", pier / "to-blob", ec);
  // A walk that followed this link would come back to the pier again and again.
  fs::create_directory_symlink(pier, pier / "to-itself", ec);
  fs::create_directory_symlink(pier, root_ / "link-to-pier", ec);
  ASSERT_FALSE(ec) << ec.message();

  const auto path = add_ship(pier);
  // Only the 4 bytes of "own" count; following either link into the big folder would add 4096.
  EXPECT_EQ(refresh_ship_size(path, *app_, *state_), 4u);
  // Records are matched by path text, so the linked spelling needs a record of its own.
  const auto through = add_ship(root_ / "link-to-pier");
  EXPECT_EQ(refresh_ship_size(through, *app_, *state_), 4u) << "the pier path itself is followed";
}

TEST_F(PierSize, AnUnreadableFolderEndsTheRefreshWithTheSystemsText) {
  const auto pier = root_ / "zod";
  testing::write_file(pier / "locked" / "secret", "12345");
  testing::write_file(pier / "open", "1");
  fs::permissions(pier / "locked", fs::perms::none);
  std::error_code ec;
  // A failed opening sets the error code. If listing works, the file inside makes the iterator
  // differ from the end, which shows that the permissions do not bind this user.
  const bool listable = fs::directory_iterator(pier / "locked", ec) != fs::directory_iterator();
  if (!ec && listable) {
    fs::permissions(pier / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "this user reads folders whatever their permissions say";
  }
  const auto path = add_ship(pier, 3);
  auto refreshed = refresh_ship_size(path, *app_, *state_);
  // Permissions come back before the assertions, because a failing ASSERT leaves the test at once
  // and would keep the folder locked.
  fs::permissions(pier / "locked", fs::perms::owner_all);
  ASSERT_FALSE(refreshed);
  EXPECT_NE(refreshed.error().find("(os error "), std::string::npos) << refreshed.error();
  EXPECT_EQ(stored(), 3u);
  EXPECT_TRUE(size_events().empty());
}

TEST_F(PierSize, RefreshingAllGoesOnPastAFailedPier) {
  EXPECT_TRUE(refresh_all_ship_sizes(*app_, *state_)) << "no ships: nothing to do";
  EXPECT_TRUE(sink_->events().empty());
  testing::write_file(root_ / "a" / "f", "12");
  testing::write_file(root_ / "c" / "f", "123");
  add_ship(root_ / "a");
  // The missing pier sits between two good ones, so a size for the third record proves that the
  // loop went on.
  add_ship(root_ / "b-missing");
  add_ship(root_ / "c");
  EXPECT_TRUE(refresh_all_ship_sizes(*app_, *state_));
  EXPECT_EQ(stored(0), 2u);
  EXPECT_EQ(stored(1), std::nullopt);
  EXPECT_EQ(stored(2), 3u);
  // The two events belong to the first and third piers; the failed one emits nothing.
  EXPECT_EQ(size_events().size(), 2u);
}

}  // namespace
}  // namespace zorvek::ships

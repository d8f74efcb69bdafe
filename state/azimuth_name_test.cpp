/*
 * Drives set_azimuth_name against a state with one ship and a recording sink, then looks at the
 * three places a change reaches: the record in memory, the ships file and the emitted events. A
 * second round checks that calls without a change reach none of them.
 */
#include "state/azimuth_name.hpp"

#include <gtest/gtest.h>

#include "state/ship_state.hpp"
#include "state/ships_file.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::state {
namespace {

TEST(AzimuthName, StoresSavesAndAnnouncesOnlyAChange) {
  const auto dir = testing::scratch_dir("state-azimuth") / "data";
  ShipInfo zod;
  zod.name = "zod";
  zod.pier_path = "/ships/zod";
  zod.status = kStatusRunning;
  auto state = std::make_shared<ShipState>(dir, std::vector<ShipInfo>{zod});
  auto sink = std::make_shared<testing::RecordingSink>();
  AppHandle app(sink, state, dir, dir);

  set_azimuth_name(app, "/ships/zod", "~zod");
  // The temporary lock lasts to the end of the statement, so the record is read while still
  // locked.
  EXPECT_EQ(find_ship(*state->ship_records.lock(), "/ships/zod")->azimuth_name, "~zod");
  const auto saved = parse_ships_file(testing::read_file(dir / kShipsFileName));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)[0].azimuth_name, "~zod");
  auto events = sink->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "ship-log");
  // The dumped text also pins the order of the keys, which the ordered JSON type keeps as
  // inserted.
  EXPECT_EQ(events[0].payload.dump(),
            R"({"line":"[zorvek] Azimuth name ~zod","pier_path":"/ships/zod"})");
  EXPECT_EQ(events[1].name, "ship-azimuth-name");
  EXPECT_EQ(events[1].payload.dump(), R"({"pier_path":"/ships/zod","azimuth_name":"~zod"})");

  // The same name again, and a pier nobody knows: nothing is saved or sent.
  std::filesystem::remove(dir / kShipsFileName);
  // With the file removed first, any save would show by creating it again.
  set_azimuth_name(app, "/ships/zod", "~zod");
  set_azimuth_name(app, "/ships/nus", "~nus");
  EXPECT_EQ(sink->events().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / kShipsFileName));
  EXPECT_EQ(state->ship_records.lock()->size(), 1u);
}

}  // namespace
}  // namespace zorvek::state

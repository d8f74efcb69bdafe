/*
 * Drives the ending of a runtime with stub children that count kills, polls and waits, so no real
 * process is started. The first two tests cover the kill and its bounded wait alone. The other two
 * cover the list entry around it: when it may be seen, which one goes, and what a failed kill
 * changes.
 */
#include "ships/running_ships.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/eventually.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/stub_child.hpp"

namespace zorvek::ships {
namespace {

using testing::StubChild;

TEST(KillChildProcess, ReapsAfterTheKillAndReportsAFailedKill) {
  auto ok = std::make_shared<StubChild>();
  EXPECT_TRUE(kill_child_process(ok));
  EXPECT_EQ(ok->kills, 1);
  EXPECT_GE(ok->polls, 1) << "reaped after the kill";

  auto refused = std::make_shared<StubChild>();
  refused->kill_result = std::unexpected("Access is denied. (os error 5)");
  auto result = kill_child_process(refused);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to kill child process: Access is denied. (os error 5)");
  // The error is returned before the first poll, so neither the polling loop nor the background
  // wait touches the child.
  EXPECT_EQ(refused->polls, 0);
  EXPECT_EQ(refused->waits, 0);
}

TEST(KillChildProcess, AProcessThatOutlivesTheBoundedWaitIsReapedInTheBackground) {
  // The wait is measured on this clock, so the five seconds of `kReapWait` need not pass in real
  // time.
  testing::ScopedClock clock(std::make_shared<platform::ManualClock>());
  auto stubborn = std::make_shared<StubChild>();
  stubborn->survives_kill = true;
  stubborn->wait_result = std::unexpected("wait failed");
  const auto started = platform::steady_now();
  EXPECT_TRUE(kill_child_process(stubborn)) << "a failed wait is ignored";
  EXPECT_GE(platform::steady_now() - started, kReapWait);
  // The blocking wait runs on a detached thread, so its count may rise only after the call has
  // returned.
  EXPECT_TRUE(testing::eventually([&] { return stubborn->waits == 1; }, std::chrono::seconds(30)));
}

TEST(EndRunningShip, ThePierStaysRunningUntilItsProcessIsGoneButTheListIsNotHeld) {
  // Shared, as is the promise below, because the detached thread may outlive this test if the list
  // stays locked.
  auto state = std::make_shared<state::ShipState>("/nonexistent");
  auto other = std::make_shared<StubChild>();
  auto first = std::make_shared<StubChild>();
  auto second = std::make_shared<StubChild>();
  state->running_ships.lock()->push_back({"/a", other});
  state->running_ships.lock()->push_back({"/p", first});
  state->running_ships.lock()->push_back({"/p", second});

  // Looked at from another thread while the kill runs: a held list lock would keep it waiting.
  auto seen = std::make_shared<std::promise<bool>>();
  // Detached, not joined: joining here would hang the test for good if the caller held the lock
  // during the kill, while the timed wait below turns that into a failure.
  first->on_kill = [state, seen] {
    std::thread([state, seen] {
      auto running = state->running_ships.lock();
      bool listed = false;
      for (const auto& entry : *running) listed = listed || entry.pier_path == "/p";
      seen->set_value(listed);
    }).detach();
  };
  auto reserved = seen->get_future();

  EXPECT_TRUE(end_running_ship(*state, "/p"));
  ASSERT_EQ(reserved.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the running ships stayed locked during the kill";
  EXPECT_TRUE(reserved.get()) << "the pier counted as running while it was killed";

  auto running = state->running_ships.lock();
  // Of the three entries only `first` is gone, so `other` keeps index 0 and `second` moves up from
  // 2 to 1.
  ASSERT_EQ(running->size(), 2u) << "only the first entry of the pier goes";
  EXPECT_EQ((*running)[0].child, other);
  EXPECT_EQ((*running)[1].child, second);
  EXPECT_EQ(first->kills, 1);
  EXPECT_EQ(second->kills, 0);
  EXPECT_EQ(other->kills, 0);
}

TEST(EndRunningShip, AFailedKillStillTakesTheEntryOutAndAnUnknownPierIsNoEntry) {
  state::ShipState state("/nonexistent");
  auto refused = std::make_shared<StubChild>();
  refused->kill_result = std::unexpected("Access is denied. (os error 5)");
  state.running_ships.lock()->push_back({"/p", refused});
  // Paths are matched by exact text, so another letter case finds no entry. The kill count of 1 at
  // the end shows that this call killed nothing.
  EXPECT_FALSE(end_running_ship(state, "/P"));
  EXPECT_TRUE(end_running_ship(state, "/p"));
  EXPECT_TRUE(state.running_ships.lock()->empty());
  EXPECT_EQ(refused->kills, 1);
}

}  // namespace
}  // namespace zorvek::ships

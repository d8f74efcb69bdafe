/*
 * Plays the claims on a pier against one another: a start's reservation, maintenance's hold closed
 * or open, and a `RunningShip` entry. The cases work on a real `ships/zod` in a scratch folder,
 * take one claim and ask `reserve_pier`, `refuse_if_held` or `held_for_maintenance` what another
 * caller would be told. A claim ends when its object is destroyed, so the scopes and resets in the
 * bodies are steps of the tests.
 */
#include "ships/pier_owner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/path_text.hpp"
#include "ships/running_ships.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/stub_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::ships {
namespace {

namespace fs = std::filesystem;

// Asks `done` before it looks at the clock, so a condition that already holds passes whatever the
// limit.
template <typename Predicate>
bool within_seconds(int seconds, Predicate done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Owner : public ::testing::Test {
 protected:
  Owner() : state_(dir_.path() / "data") {
    fs::create_directories(dir_.path() / "ships" / "zod");
    pier_ = base::path_to_utf8(dir_.path() / "ships" / "zod");
  }
  // Declared first, so it is built before `state_`, which takes a path inside it, and is destroyed
  // after it.
  testing::TempDir dir_;
  state::ShipState state_;
  std::string pier_;
};

TEST_F(Owner, EverySpellingOfAReservedOrRunningPierIsRefused) {
  const std::string spellings[] = {pier_ + "/", pier_ + "//",
                                   base::path_to_utf8(dir_.path()) + "/ships/./zod"};
  {
    auto held = reserve_pier(state_, pier_, "zod", "");
    ASSERT_TRUE(held) << held.error();
    for (const auto& other : spellings) {
      SCOPED_TRACE(other);
      EXPECT_EQ(reserve_pier(state_, other, "zod", "").error(), "zod is already running");
    }
  }
  // The reservation made here is a temporary that is gone after this statement, so the refusals
  // below can only come from the `RunningShip` entry.
  EXPECT_TRUE(reserve_pier(state_, pier_ + "/", "zod", "")) << "free once the first start ended";
  state_.running_ships.lock()->push_back({pier_, std::make_shared<testing::StubChild>()});
  for (const auto& other : spellings) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(is_pier_running(state_, other));
    EXPECT_EQ(reserve_pier(state_, other, "zod", "").error(), "zod is already running");
  }
  // A name that merely begins with the pier's text is another pier.
  EXPECT_FALSE(is_pier_running(state_, pier_ + "-other"));
}

TEST_F(Owner, AHeldPierRefusesEveryStartButThoseThroughItsHold) {
  EXPECT_FALSE(held_for_maintenance(pier_));
  auto hold = hold_for_maintenance(pier_ + "/");
  EXPECT_TRUE(held_for_maintenance(pier_));
  // The hold was taken with a trailing slash, yet the refusal carries the text of the pier that
  // asks.
  const std::string refusal = "Maintenance already running for " + pier_;
  EXPECT_EQ(refuse_if_held(pier_).error(), refusal);
  EXPECT_EQ(reserve_pier(state_, pier_, "zod", "").error(), refusal);
  EXPECT_TRUE(refuse_if_held(pier_, hold.get()));
  auto through = reserve_pier(state_, pier_, "zod", "", hold.get());
  ASSERT_TRUE(through) << through.error();
  // The hold lifts only maintenance's own refusal; two starts through it still exclude each other.
  EXPECT_EQ(reserve_pier(state_, pier_, "zod", "", hold.get()).error(), "zod is already running");
  // Resets the pointer inside the `expected`, which ends the reservation; the last check needs the
  // pier free of it.
  through->reset();
  hold.reset();
  EXPECT_TRUE(refuse_if_held(pier_)) << "the end of the run frees the pier";
  EXPECT_FALSE(held_for_maintenance(pier_));
  EXPECT_TRUE(reserve_pier(state_, pier_, "zod", ""));
}

TEST_F(Owner, AnOpenHoldLetsStartsThroughAndClosesOnlyOnAFreePier) {
  auto hold = hold_for_maintenance(pier_);
  hold->open();
  EXPECT_TRUE(refuse_if_held(pier_));
  EXPECT_TRUE(held_for_maintenance(pier_)) << "open, between two attempts of its run";
  {
    auto start = reserve_pier(state_, pier_, "zod", "");
    ASSERT_TRUE(start);
    EXPECT_FALSE(hold->close_if_free(state_, "")) << "a start is under way";
    EXPECT_TRUE(refuse_if_held(pier_)) << "and the hold stays open for it";
  }
  state_.running_ships.lock()->push_back({pier_ + "/", std::make_shared<testing::StubChild>()});
  EXPECT_FALSE(hold->close_if_free(state_, "")) << "the started ship runs";
  state_.running_ships.lock()->clear();
  EXPECT_TRUE(hold->close_if_free(state_, ""));
  EXPECT_FALSE(refuse_if_held(pier_));
}

TEST_F(Owner, TheHoldWaitsForAStartThatIsUnderWay) {
  // The `optional` lets the start be ended in mid-test by `reset`, without a scope.
  auto start = std::make_optional(reserve_pier(state_, pier_, "zod", ""));
  ASSERT_TRUE(*start);
  std::atomic<bool> held{false};
  std::unique_ptr<MaintenanceHold> hold;
  std::thread taker([&] {
    // `hold` is written before `held` is set, and the test reads it only after the join.
    hold = hold_for_maintenance(pier_);
    held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(held) << "the start registers its runtime first";
  start.reset();
  EXPECT_TRUE(within_seconds(10, [&] { return held.load(); }));
  taker.join();
  EXPECT_FALSE(refuse_if_held(pier_));
}

TEST_F(Owner, PiersOfOneNameInTwoFoldersAreTwoPiers) {
  fs::create_directories(dir_.path() / "elsewhere" / "zod");
  auto hold = hold_for_maintenance(pier_);
  EXPECT_TRUE(refuse_if_held(base::path_to_utf8(dir_.path() / "elsewhere" / "zod")));
  EXPECT_TRUE(
      reserve_pier(state_, base::path_to_utf8(dir_.path() / "elsewhere" / "zod"), "zod", ""));
  // Maintenance holds the pier alone, not the folders inside it, unlike a deletion's hold.
  EXPECT_TRUE(refuse_if_held(pier_ + "/inner"));
}

}  // namespace
}  // namespace zorvek::ships

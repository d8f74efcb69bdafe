/*
 * Sends calls through dispatch_command and checks the replies, their order and the thread they
 * come from. Tests that expect replies record them in Answers and wait for the full count before
 * reading them. The commands dispatched here all run in call, so they share the process-wide
 * command thread and finish in posting order.
 */
#include "app/dispatch.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "state/json_read.hpp"
#include "state/ship_state.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/stub_child.hpp"

namespace zorvek::app {
namespace {

// Collects the answers of many calls, with the thread each came from.
class Answers {
 public:
  // The callback keeps a pointer to this object and runs on another thread, so Answers must stay
  // alive until its replies have arrived.
  Responder responder(int index) {
    return [this, index](Reply reply) {
      // One lock covers the three vectors, so entry i in each belongs to the same reply.
      std::lock_guard lock(mutex_);
      order_.push_back(index);
      threads_.push_back(std::this_thread::get_id());
      replies_.push_back(std::move(reply));
      changed_.notify_all();
    };
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate covers replies that came in before the wait began, and the timeout turns a
    // lost reply into a failure instead of a hang.
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return replies_.size() >= count; }));
  }
  // Read by tests without the lock, which works once wait_for has seen the last expected reply.
  std::vector<int> order_;
  std::vector<std::thread::id> threads_;
  std::vector<Reply> replies_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

struct Fixture {
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state =
      std::make_shared<state::ShipState>(testing::scratch_dir("dispatch-test"));
  // Declared last, since members are initialised in order and this one is built from sink and
  // state.
  state::AppHandle app{sink, state, {}, {}};
};

CallRecord call(std::string name, std::string args = "{}") {
  CallRecord record;
  record.name = std::move(name);
  record.args = state::parse_json_keeping_duplicates(args).value();
  return record;
}

TEST(DispatchCommand, InCallCommandsAnswerInArrivalOrderOnOneOtherThread) {
  Fixture f;
  Answers answers;
  constexpr int kCalls = 60;
  for (int i = 0; i < kCalls; ++i) {
    // Odd calls carry their index as the one byte, so i = 59 sends {"data":[59]}; alternating two
    // commands shows that the order holds across different handlers.
    auto record = i % 2 ? call("jam_atom", R"({"data":[)" + std::to_string(i) + "]}")
                        : call("get_platform_info");
    ASSERT_TRUE(dispatch_command(f.app, std::move(record), answers.responder(i)));
  }
  answers.wait_for(kCalls);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(answers.order_[i], i);
  for (const auto& id : answers.threads_) {
    EXPECT_EQ(id, answers.threads_.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(DispatchCommand, UnknownNamesAreDeclinedWithoutAnAnswer) {
  Fixture f;
  bool answered = false;
  EXPECT_FALSE(dispatch_command(f.app, call("boot_Comet"), [&](Reply) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST(DispatchCommand, MissingStateIsReportedForCommandsThatTakeIt) {
  auto sink = std::make_shared<testing::RecordingSink>();
  state::AppHandle app(sink, nullptr, {}, {});
  Answers answers;
  ASSERT_TRUE(dispatch_command(app, call("get_running_ships"), answers.responder(0)));
  ASSERT_TRUE(dispatch_command(app, call("remove_ship", "{}"), answers.responder(1)));
  ASSERT_TRUE(dispatch_command(app, call("get_platform_info"), answers.responder(2)));
  answers.wait_for(3);
  EXPECT_EQ(answers.replies_[0].error(),
            "invalid args `state` for command `get_running_ships`: the ship state was not "
            "registered");
  EXPECT_EQ(answers.replies_[1].error(),
            "invalid args `pierPath` for command `remove_ship`: command remove_ship missing "
            "required key pierPath")
      << "keyed arguments are read before the state is looked up";
  EXPECT_TRUE(answers.replies_[2].has_value());
}

TEST(DispatchCommand, RunningShipsAnswerSendDojoAndGoAwayWithRemove) {
  Fixture f;
  auto child = std::make_shared<testing::StubChild>();
  auto [tx, rx] = base::make_channel<std::string>();
  f.state->running_ships.lock()->push_back({"/p", child});
  f.state->stdin_channels.lock()->push_back({"/p", std::move(tx)});
  // The receiver of this channel is dropped before the calls run, so /closed is found but its send
  // fails, unlike /P, which is not found at all.
  auto [closed_tx, closed_rx] = base::make_channel<std::string>();
  f.state->stdin_channels.lock()->push_back({"/closed", std::move(closed_tx)});
  { auto drop = std::move(closed_rx); }

  Answers answers;
  const std::pair<const char*, std::string> calls[] = {
      {"is_ship_running", R"({"pierPath":"/p"})"},
      {"send_dojo", R"({"pierPath":"/p","command":"  |hi  "})"},
      {"send_dojo", R"({"pierPath":"/closed","command":"x"})"},
      {"send_dojo", R"({"pierPath":"/P","command":"x"})"},
      {"remove_ship", R"({"pierPath":"/p"})"},
      {"is_ship_running", R"({"pierPath":"/p"})"},
  };
  // Posted without waiting in between: the single command thread keeps the second is_ship_running
  // behind remove_ship, which is why it answers false.
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    ASSERT_TRUE(dispatch_command(f.app, call(calls[i].first, calls[i].second),
                                 answers.responder(static_cast<int>(i))));
  }
  answers.wait_for(std::size(calls));
  EXPECT_EQ(answers.replies_[0].value(), "true");
  EXPECT_EQ(answers.replies_[1].value(), "null");
  EXPECT_EQ(answers.replies_[2].error(), "sending on a closed channel");
  EXPECT_EQ(answers.replies_[3].error(), "No ship running at that path");
  EXPECT_EQ(answers.replies_[4].value(), "null");
  EXPECT_EQ(answers.replies_[5].value(), "false");
  EXPECT_EQ(child->kills, 1);
  // The queued text is taken first; the recv after it would wait if a sender were left, so its
  // nullopt shows the channel has closed.
  EXPECT_EQ(rx.try_recv(), "  |hi  ") << "queued unchanged";
  EXPECT_EQ(rx.recv(), std::nullopt) << "removing the ship dropped its sender";
}

TEST(DispatchCommand, NicknameEventReachesTheHostsSink) {
  Fixture f;
  state::ShipInfo ship;
  ship.name = "~zod";
  ship.pier_path = "/p";
  f.state->ship_records.lock()->push_back(ship);
  Answers answers;
  ASSERT_TRUE(dispatch_command(
      f.app, call("set_server_nickname", R"({"pierPath":"/p","nickname":" home "})"),
      answers.responder(0)));
  auto event = f.sink->wait_for("ship-nickname-updated", std::chrono::seconds(10));
  ASSERT_TRUE(event);
  // The nickname was sent as " home " and is announced trimmed.
  EXPECT_EQ(event->payload.dump(), R"({"pier_path":"/p","nickname":"home"})");
  // The event can arrive before the reply, and the responder still points at answers until then.
  answers.wait_for(1);
}

}  // namespace
}  // namespace zorvek::app

/*
 * Exercises the queue's shutdown from both ends, and its ordering when several threads send at
 * once.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zorvek::base {
namespace {

TEST(Channel, ReceiverDrainsThenLearnsSendersAreGone) {
  auto [tx, rx] = make_channel<std::string>();
  {
    auto copy = tx;
    EXPECT_TRUE(copy.send("a"));
    EXPECT_TRUE(tx.send("b"));
    // Moving leaves `tx` without a core, so it no longer counts as a sender. The block's end then
    // destroys `copy` and `moved`, bringing the count to zero; otherwise the third `recv` below
    // would wait forever.
    auto moved = std::move(tx);
  }
  EXPECT_EQ(rx.recv(), "a");
  EXPECT_EQ(rx.recv(), "b");
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, ManyProducersKeepEachOnesOrder) {
  auto [tx, rx] = make_channel<int>();
  constexpr int kThreads = 4, kItems = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([sender = tx, t] {
      for (int i = 0; i < kItems; ++i) sender.send(t * kItems + i);
    });
  }
  { auto drop = std::move(tx); }
  std::vector<int> last(kThreads, -1);
  int count = 0;
  while (auto item = rx.recv()) {
    // Each value encodes its producer: 12345 / 5000 is thread 2, whose values must keep rising.
    const int t = *item / kItems;
    EXPECT_GT(*item, last[t]);
    last[t] = *item;
    ++count;
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(count, kThreads * kItems);
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
}  // namespace zorvek::base

// Waiting in a test for a state that threads or processes reach in their own time.
//
//   ASSERT_TRUE(testing::eventually([&] { return !records_of(record, "exit").empty(); }));
#pragma once

#include <chrono>
#include <thread>

namespace zorvek::testing {

// Asks `done` every 10 ms (real time) until it holds or `limit` has passed, and gives its last
// answer. The default limit leaves room for a slow, busy machine; a state that is reached at all
// is reached long before it.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace zorvek::testing

#include "shell/script_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::shell {
namespace {

// Splits a joined turn back into the scripts it carries.
std::vector<std::string> scripts_of(const std::string& turn) {
  std::vector<std::string> out;
  const std::string open = "try{", close = "\n}catch(e){console.error(e)}\n";
  std::size_t at = 0;
  while (at < turn.size()) {
    EXPECT_EQ(turn.compare(at, open.size(), open), 0) << turn;
    const std::size_t end = turn.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(turn.substr(at + open.size(), end - at - open.size()));
    at = end + close.size();
  }
  return out;
}

TEST(ScriptBatch, HandsOverEveryScriptOnceInSendingOrderSpreadOverBoundedTurns) {
  ScriptBatch batch(128);
  EXPECT_TRUE(batch.take().empty()) << "nothing waits";
  std::vector<std::string> sent;
  for (int i = 0; i < 40; ++i) {
    sent.push_back("e(" + std::to_string(i) + ")");
    EXPECT_EQ(batch.add(sent.back()), i == 0) << "only the first script asks for a turn";
  }
  const std::string oversized(300, 'x');
  sent.push_back(oversized);
  batch.add(oversized);
  sent.push_back("r(1)");
  batch.add("r(1)");

  std::vector<std::string> received;
  int turns = 0;
  while (!batch.empty()) {
    const std::string turn = batch.take();
    ++turns;
    const auto scripts = scripts_of(turn);
    ASSERT_FALSE(scripts.empty()) << "a turn takes at least one script";
    if (scripts.size() > 1) {
      EXPECT_LE(turn.size(), 128u) << "a turn keeps to its limit";
    }
    received.insert(received.end(), scripts.begin(), scripts.end());
  }
  EXPECT_EQ(received, sent);
  EXPECT_GT(turns, 1) << "a backlog is spread over turns";
  EXPECT_LT(turns, static_cast<int>(sent.size())) << "small scripts share a turn";
  EXPECT_TRUE(batch.add("again")) << "an emptied batch asks for a turn again";
}

}  // namespace
}  // namespace zorvek::shell

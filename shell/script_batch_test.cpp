/*
 * Round-trip tests: items made by event_item and answer_item are queued with add, taken out as
 * scripts, and decoded by items_of for comparison with what was sent. The first test covers order
 * and the size limit, the second the escaping of awkward text.
 */
#include "shell/script_batch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zorvek::shell {
namespace {

using nlohmann::json;

// Reads a delivery back as the page does: the script's one string argument, then its JSON.
json items_of(const std::string& script) {
  const std::string open = "window.__ZORVEK_NATIVE__.deliver(\"", close = "\")";
  EXPECT_TRUE(script.starts_with(open) && script.ends_with(close)) << script;
  // Starts on the opening quote, the last character of `open`, and stops after the closing one,
  // dropping only the ")". A body of 3 characters gives a literal of 5.
  const std::string literal = script.substr(open.size() - 1, script.size() - open.size());
  EXPECT_EQ(literal.find_first_of("\n\r\t"), std::string::npos) << "no raw control character";
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos) << "no raw line separator";
  // The inner parse undoes the string escaping, which uses only escapes JSON also knows; the outer
  // one reads the resulting array.
  return json::parse(json::parse(literal).get<std::string>());
}

TEST(ScriptBatch, HandsOverEveryItemOnceInSendingOrderSpreadOverBoundedDeliveries) {
  // An event item here is 53 or 54 bytes, so two fit into 128 and a third does not: after two the
  // text has 108 bytes, and 108 + 53 + 1 is 162.
  ScriptBatch batch(128);
  EXPECT_TRUE(batch.take().empty()) << "nothing waits";
  std::vector<json> sent;
  for (int i = 0; i < 40; ++i) {
    const json payload = {{"line", "ship " + std::to_string(i)}, {"pier_path", "/p/zod"}};
    sent.push_back(json::array({0, "ship-log", payload}));
    batch.add(event_item(json("ship-log").dump(), payload.dump()));
  }
  // Longer than the whole limit, so it travels alone; take() lets the first item through whatever
  // its size, or the queue would never empty.
  const std::string oversized(300, 'x');
  sent.push_back(json::array({1, 9, false, oversized}));
  batch.add(answer_item(9, false, json(oversized).dump()));
  sent.push_back(json::array({1, 10, true, nullptr}));
  batch.add(answer_item(10, true, "null"));

  std::vector<json> received;
  int deliveries = 0;
  while (!batch.empty()) {
    const json items = items_of(batch.take());
    ++deliveries;
    ASSERT_TRUE(items.is_array());
    // ASSERT rather than EXPECT: a delivery that took nothing would leave the queue as it was and
    // this loop would not end.
    ASSERT_FALSE(items.empty()) << "a delivery takes at least one item";
    if (items.size() > 1) {
      EXPECT_LE(items.dump().size(), 128u) << "a delivery keeps to its limit";
    }
    received.insert(received.end(), items.begin(), items.end());
  }
  EXPECT_EQ(received, sent);
  EXPECT_GT(deliveries, 1) << "a backlog is spread over deliveries";
  EXPECT_LT(deliveries, static_cast<int>(sent.size())) << "small items share a delivery";
}

// Whatever a ship prints reaches the page as it was printed: quotes, backslashes, control
// characters, line separators and text that looks like script cannot end the string early.
TEST(ScriptBatch, CarriesAnyLineUnchanged) {
  // The length 24 is spelled out because the text holds a nul, where a plain C string would stop
  // after 20 characters. The euro and the ellipsis share leading bytes with the line separators
  // but must pass as they are.
  const std::vector<std::string> lines = {
      R"(say "hi" \n \\ \")",
      std::string("tab\there, bell\a, nul\0end", 24),
      "separators \xE2\x80\xA8 and \xE2\x80\xA9, euro \xE2\x82\xAC, ellipsis \xE2\x80\xA6",
      "\"); alert(1); (\"",
      "</script><script>alert(1)</script>",
  };
  ScriptBatch batch;
  for (const auto& line : lines) {
    batch.add(event_item(json("ship-log").dump(), json({{"line", line}}).dump()));
  }
  // The default limit of 256 KiB holds all five lines, so one delivery carries them.
  const json items = items_of(batch.take());
  ASSERT_EQ(items.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(items[i][2]["line"], lines[i]);
}

}  // namespace
}  // namespace zorvek::shell

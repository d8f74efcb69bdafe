/*
 * These tests drive the queue from a single thread and read its scripts back as the page would.
 * The helpers build an item as JSON, add it through the public calls, and decode each delivery
 * into the same JSON shape, so what was sent and what was received compare directly. Limits are
 * chosen per test so that either the delivery size or the pending log bytes is what takes effect.
 */
#include "shell/page_delivery.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/script_batch.hpp"

namespace zorvek::shell {
namespace {

using nlohmann::json;

// The listener check for tests in which no event is to be left out.
const auto kEveryone = [](std::string_view) { return true; };

// A delivery's items as the page reads them.
json items_of(const std::string& script) {
  const std::string open = "window.__ZORVEK_NATIVE__.deliver(\"", close = "\")";
  EXPECT_TRUE(script.starts_with(open) && script.ends_with(close)) << script;
  // The opening text ends with a quote and the closing one starts with one, and both belong to the
  // literal. For a body of 4 characters the script is `open.size()` + 6 long, so 6 characters are
  // cut out, from the first quote to the last.
  const std::string literal = script.substr(open.size() - 1, script.size() - open.size());
  // Two parses are needed: the first undoes the string escaping, the second reads the array of
  // items inside.
  return json::parse(json::parse(literal).get<std::string>());
}

// The leading 0 marks an event, followed by its name and payload; answers start with 1.
json log_item(const std::string& pier, const std::string& line) {
  return json::array({0, "ship-log", {{"line", line}, {"pier_path", pier}}});
}

void add_log(PageDelivery& delivery, const std::string& pier, const std::string& line) {
  const json item = log_item(pier, line);
  (void)delivery.add_event(event_item(item[1].dump(), item[2].dump()), "ship-log", pier);
}

void add_other(PageDelivery& delivery, const json& item) {
  (void)delivery.add_event(event_item(item[1].dump(), item[2].dump()), item[1].get<std::string>());
}

// Every item the page receives until nothing waits.
std::vector<json> drain(PageDelivery& delivery,
                        const std::function<bool(std::string_view)>& listens = kEveryone) {
  std::vector<json> received;
  // An empty script is the queue's sign that it has gone idle, so the loop must run up to it.
  for (std::string script; !(script = delivery.next_delivery(listens)).empty();) {
    for (const auto& item : items_of(script)) received.push_back(item);
  }
  return received;
}

TEST(PageDelivery, DeliversEveryItemOnceInSendingOrderInBoundedDeliveries) {
  // The log limit is far above what 30 lines need, so nothing gives way; 200 bytes per delivery
  // forces many small ones.
  PageDelivery delivery({.log_bytes = 1 << 20, .delivery_bytes = 200});
  std::vector<json> sent;
  EXPECT_TRUE(delivery.add_answer(answer_item(1, true, "null"))) << "the first item starts one";
  sent.push_back(json::array({1, 1, true, nullptr}));
  for (int i = 0; i < 30; ++i) {
    sent.push_back(log_item("/p/zod", "line " + std::to_string(i)));
    add_log(delivery, "/p/zod", "line " + std::to_string(i));
    // True for 0, 10 and 20, so with the first answer and 30 lines there are 1 + 30 + 3 * 2 = 37
    // items.
    if (i % 10 == 0) {
      const json ready = json::array({0, "ship-ready", {{"pier_path", "/p/zod"}, {"n", i}}});
      sent.push_back(ready);
      add_other(delivery, ready);
      EXPECT_FALSE(delivery.add_answer(answer_item(100 + i, false, "\"no\"")))
          << "one delivery on its way is enough";
      sent.push_back(json::array({1, 100 + i, false, "no"}));
    }
  }
  int deliveries = 0;
  std::vector<json> received;
  for (std::string script; !(script = delivery.next_delivery(kEveryone)).empty(); ++deliveries) {
    const json items = items_of(script);
    ASSERT_FALSE(items.empty());
    // A lone item may exceed the limit, since a delivery carries at least one whatever its size.
    if (items.size() > 1) {
      EXPECT_LE(items.dump().size(), 200u);
    }
    received.insert(received.end(), items.begin(), items.end());
  }
  EXPECT_EQ(received, sent);
  EXPECT_GT(deliveries, 1);
  EXPECT_TRUE(delivery.add_answer(answer_item(2, true, "null"))) << "idle again once drained";
}

// A flooding ship's oldest pending lines give way, and one line in their place says how many;
// the other ship's lines, every other event and every answer arrive, in order.
TEST(PageDelivery, AFloodingShipsOldestLinesGiveWayToOneSkipLine) {
  const std::size_t limit = 4096;
  PageDelivery delivery({.log_bytes = limit, .delivery_bytes = 1 << 20});
  std::vector<json> kept;  // what must arrive, in order
  for (int i = 0; i < 20000; ++i) {
    add_log(delivery, "/p/flood", "flood " + std::to_string(i));
    ASSERT_LE(delivery.pending_log_bytes(), limit);
    // What waits is bounded by the lines that may wait, not by the lines that gave way.
    ASSERT_LE(delivery.pending_items(), 1200u) << "after line " << i;
    // Five times, from 0 to 16000, one quiet line, one event and one answer are mixed into the
    // flood. The quiet pier holds far fewer bytes than the flooding one, so its lines are not
    // chosen to give way.
    if (i % 4000 == 0) {
      const json quiet = log_item("/p/quiet", "quiet " + std::to_string(i));
      add_log(delivery, "/p/quiet", quiet[2]["line"].get<std::string>());
      kept.push_back(quiet);
      const json exited = json::array({0, "ship-exited", {{"pier_path", "/p/other"}}});
      add_other(delivery, exited);
      kept.push_back(exited);
      (void)delivery.add_answer(answer_item(i, true, "null"));
      kept.push_back(json::array({1, i, true, nullptr}));
    }
  }
  const std::vector<json> received = drain(delivery);
  std::vector<json> others;
  std::vector<std::string> flood;
  for (const auto& item : received) {
    if (item[0] == 0 && item[1] == "ship-log" && item[2]["pier_path"] == "/p/flood") {
      flood.push_back(item[2]["line"].get<std::string>());
    } else {
      others.push_back(item);
    }
  }
  EXPECT_EQ(others, kept);
  ASSERT_GE(flood.size(), 2u);
  const std::string skip_prefix = "[zorvek] Skipped ";
  // The very first flood line was the first to go, so its place, ahead of the other flood lines,
  // holds the skip line.
  ASSERT_TRUE(flood.front().starts_with(skip_prefix)) << flood.front();
  const std::size_t skipped = std::stoul(flood.front().substr(skip_prefix.size()));
  EXPECT_EQ(flood.front(), skipped_lines_text(skipped));
  // One of the received flood lines is the skip line itself, hence the minus one.
  EXPECT_EQ(skipped + flood.size() - 1, 20000u) << "every line arrived or was counted";
  for (std::size_t i = 1; i < flood.size(); ++i) {
    // If 19930 lines were skipped, the line after the skip line is "flood 19930", as numbering
    // starts at 0.
    EXPECT_EQ(flood[i], "flood " + std::to_string(skipped + i - 1)) << "the newest lines remain";
  }
  EXPECT_EQ(delivery.pending_items(), 0u);
  EXPECT_EQ(delivery.pending_log_bytes(), 0u);
}

// Once a skip line has gone to the page, a later flood gets a skip line of its own, in its place.
TEST(PageDelivery, EachGapGetsItsOwnSkipLine) {
  // A hundred lines are several times 1000 bytes, so each flood overruns the limit on its own.
  PageDelivery delivery({.log_bytes = 1000, .delivery_bytes = 1 << 20});
  const auto flood = [&](int from) {
    for (int i = from; i < from + 100; ++i)
      add_log(delivery, "/p/zod", "line " + std::to_string(i));
  };
  flood(0);
  const auto first = drain(delivery);
  flood(100);
  // The first drain delivered the earlier skip line, so this flood cannot add to its count and
  // must begin with another.
  const auto second = drain(delivery);
  for (const auto* part : {&first, &second}) {
    ASSERT_FALSE(part->empty());
    const std::string head = (*part)[0][2]["line"].get<std::string>();
    EXPECT_TRUE(head.starts_with("[zorvek] Skipped ")) << head;
    EXPECT_EQ((*part)[0][2]["pier_path"], "/p/zod");
    EXPECT_EQ((*part).back()[2]["line"], part == &first ? "line 99" : "line 199");
  }
  // A count of one takes the singular.
  EXPECT_EQ(skipped_lines_text(1),
            "[zorvek] Skipped 1 line of output: the window could not keep up");
}

TEST(PageDelivery, EventsNobodyListensToAreLeftOutButAnswersAlwaysGo) {
  PageDelivery delivery;
  add_log(delivery, "/p/zod", "unheard");
  add_other(delivery, json::array({0, "ship-ready", {{"pier_path", "/p/zod"}}}));
  (void)delivery.add_answer(answer_item(3, true, "null"));
  // Only "ship-ready" has a listener: the output line is consumed without being sent, while the
  // answer passes because it has no event name to ask about.
  const auto received =
      drain(delivery, [](std::string_view event) { return event == "ship-ready"; });
  EXPECT_EQ(received, (std::vector<json>{json::array({0, "ship-ready", {{"pier_path", "/p/zod"}}}),
                                         json::array({1, 3, true, nullptr})}));
  add_log(delivery, "/p/zod", "gone");
  delivery.clear();
  // The line added before `clear` is gone even for a listener to everything, and the next add
  // again reports that a delivery must be started.
  EXPECT_TRUE(drain(delivery).empty());
  EXPECT_TRUE(delivery.add_answer(answer_item(4, true, "null")));
}

}  // namespace
}  // namespace zorvek::shell

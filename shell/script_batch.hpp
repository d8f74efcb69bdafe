// What the window sends its page (events, and the answers to page calls), gathered in the order
// it was sent and handed over as one script per delivery.
//
// Ten ships printing a thousand lines a second each mean tens of thousands of events and answers
// a second. Sent one script each, every one is its own message to the web process, its own task
// and its own program to compile there, and the page stops answering clicks. So each is one item
// of JSON, and a delivery is one call that carries its items as one JSON text, which the page
// reads with its JSON parser and hands out one by one:
//
//   [0,"ship-log",{"line":"~zod:dojo> ","pier_path":"/p/zod"}]      an event
//   [1,7,true,null]                 the answer to call 7 (false and an error text when it failed)
//   window.__ZORVEK_NATIVE__.deliver("[[0,\"ship-log\",{…}],[1,7,true,null]]")
//
// A delivery takes whole items up to `limit` bytes (at least one), so a backlog is spread over
// deliveries and the page paints and takes input between them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zorvek::shell {

// The item of an event; both arguments are JSON texts.
[[nodiscard]] std::string event_item(std::string_view name, std::string_view payload);
// The item of an answer; `value` is the reply's JSON text, or the error text as a JSON string.
[[nodiscard]] std::string answer_item(std::uint64_t id, bool ok, std::string_view value);

class ScriptBatch {
 public:
  explicit ScriptBatch(std::size_t limit = 256 * 1024) : limit_(limit) {}

  void add(std::string item) { items_.push_back(std::move(item)); }
  // The next delivery's script: whole items in sending order; empty when nothing waits.
  [[nodiscard]] std::string take();
  [[nodiscard]] bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

 private:
  std::size_t limit_;
  std::deque<std::string> items_;
};

}  // namespace zorvek::shell

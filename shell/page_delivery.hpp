// The window's queue toward its page: every event and every answer, in the order they were sent,
// waiting until the page takes them.
//
// The page takes one delivery at a time (script_batch.hpp), and while it runs one, or is busy
// with anything else, what comes meanwhile waits here. A flood of ten ships' output can come far
// faster than a busy or hidden page takes it, so what waits is bounded: when the pending output
// lines pass `Limits::log_bytes`, the oldest pending lines of the ship with the most of them
// give way, and in their place the ship's terminal gets one line saying how many were skipped.
// That line carries the ship's pier path like every output line, so the ship's log file, which
// the page fills from the lines it receives, marks the gap too. Every other event, the program's
// own lines and every answer are always delivered, in order.
//
// Thread-safe: `add_event` and `add_answer` from any thread, `next_delivery` from the one thread
// that runs deliveries. No window is needed, so all of it is tested without one.
//
//   if (delivery.add_event(item, "ship-log", "/p/zod")) post_to_main_thread(send_next);
//   ...
//   const std::string script = delivery.next_delivery(listens);   // empty: nothing waits
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::shell {

// "[zorvek] Skipped 12 lines of output: the window could not keep up".
[[nodiscard]] std::string skipped_lines_text(std::size_t skipped);

class PageDelivery {
 public:
  struct Limits {
    // Pending output lines beyond this many bytes give way.
    std::size_t log_bytes = 2u << 20;
    // The most one delivery carries (at least one item).
    std::size_t delivery_bytes = 256u << 10;
  };

  PageDelivery() : PageDelivery(Limits{}) {}
  explicit PageDelivery(Limits limits) : limits_(limits) {}

  // An event's item (script_batch.hpp). `log_pier` names the pier of a ship's output line,
  // which may give way; an event without it always goes. True when no delivery is on its way:
  // the caller then has `next_delivery` called on the delivering thread.
  [[nodiscard]] bool add_event(std::string item, std::string name,
                               std::optional<std::string> log_pier = std::nullopt);
  // An answer's item, which always goes; true as for `add_event`.
  [[nodiscard]] bool add_answer(std::string item);

  // The next delivery's script, leaving out the events that `listens` says nobody listens to.
  // Empty when nothing waits: the queue is then idle, and the next add says so.
  [[nodiscard]] std::string next_delivery(const std::function<bool(std::string_view)>& listens);

  // Drops everything (the page is gone); the queue is idle afterwards.
  void clear();

  // What waits now, for tests and benchmarks: items, and the bytes of pending output lines.
  [[nodiscard]] std::size_t pending_items() const;
  [[nodiscard]] std::size_t pending_log_bytes() const;

 private:
  struct Entry {
    std::string item;                   // empty for a line that gave way
    std::string name;                   // the event's name; empty for an answer
    const std::string* pier = nullptr;  // a ship's output line: its pier, the key in `piers_`
    bool droppable = false;
    std::size_t skipped = 0;  // a skip line: how many lines it stands for
  };
  struct Pier {
    std::deque<std::uint64_t> lines;      // its pending output lines, oldest first
    std::size_t bytes = 0;                // their bytes
    std::optional<std::uint64_t> marker;  // its pending skip line, when there is one
  };

  bool add(Entry entry, std::optional<std::string> log_pier);
  void make_room();
  void compact();
  Entry& at(std::uint64_t seq) { return entries_[static_cast<std::size_t>(seq - first_)]; }

  Limits limits_;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  std::uint64_t first_ = 0;  // the sequence number of entries_.front()
  std::map<std::string, Pier, std::less<>> piers_;
  std::size_t log_bytes_ = 0;
  std::size_t gone_ = 0;  // places of lines that gave way, still in `entries_`
  bool delivering_ = false;
};

}  // namespace zorvek::shell

/*
 * Entries wait in one deque in sending order, and each has a sequence number, `first_` plus its
 * index, that stays valid while the front is popped. Output lines are also indexed per pier, so
 * the oldest line of the largest pier can be emptied where it stands without moving anything else.
 * An add returns true only when it turns the queue from idle to delivering; the caller then keeps
 * calling `next_delivery` until it returns an empty script, which makes the queue idle again. One
 * mutex guards all of this state.
 */
#include "shell/page_delivery.hpp"

#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/json_text.hpp"
#include "shell/script_batch.hpp"

namespace zorvek::shell {

namespace {

constexpr std::string_view kShipLog = "ship-log";

std::string skip_item(const std::string& pier, std::size_t skipped) {
  nlohmann::ordered_json payload;
  payload["line"] = skipped_lines_text(skipped);
  payload["pier_path"] = pier;
  return event_item(base::compact_json(nlohmann::ordered_json(std::string(kShipLog))),
                    base::compact_json(payload));
}

}  // namespace

std::string skipped_lines_text(std::size_t skipped) {
  return fmt::format("[zorvek] Skipped {} line{} of output: the window could not keep up", skipped,
                     skipped == 1 ? "" : "s");
}

bool PageDelivery::add_event(std::string item, std::string name,
                             std::optional<std::string> log_pier) {
  return add(Entry{std::move(item), std::move(name), nullptr, log_pier.has_value(), 0},
             std::move(log_pier));
}

bool PageDelivery::add_answer(std::string item) {
  return add(Entry{std::move(item), {}, nullptr, false, 0}, std::nullopt);
}

bool PageDelivery::add(Entry entry, std::optional<std::string> log_pier) {
  std::lock_guard lock(mutex_);
  if (log_pier) {
    // Every line of a pier shares the pier's key; the pier stays while any of its lines waits.
    const auto found = piers_.try_emplace(std::move(*log_pier)).first;
    // Map nodes do not move, so this pointer to the key holds until the pier is erased, which
    // happens only once none of its lines or skip lines wait.
    entry.pier = &found->first;
    Pier& pier = found->second;
    // Taken before the push below, so the deque's size is the index the new entry is about to get.
    pier.lines.push_back(first_ + entries_.size());
    pier.bytes += entry.item.size();
    log_bytes_ += entry.item.size();
  }
  entries_.push_back(std::move(entry));
  if (log_bytes_ > limits_.log_bytes) make_room();
  const bool start = !delivering_;
  delivering_ = true;
  return start;
}

void PageDelivery::make_room() {
  while (log_bytes_ > limits_.log_bytes) {
    // The ship that floods the most gives way; the others keep their lines.
    Pier* flooding = nullptr;
    for (auto& [path, pier] : piers_) {
      // The largest pier is measured by bytes, not by number of lines; on a tie the first path in
      // map order gives way.
      if (!pier.lines.empty() && (!flooding || pier.bytes > flooding->bytes)) flooding = &pier;
    }
    if (!flooding) return;
    const std::uint64_t seq = flooding->lines.front();
    flooding->lines.pop_front();
    Entry& line = at(seq);
    flooding->bytes -= line.item.size();
    log_bytes_ -= line.item.size();
    // Swapping with an empty string frees the buffer, which `clear()` would keep allocated.
    std::string().swap(line.item);
    line.droppable = false;
    if (flooding->marker) {
      ++at(*flooding->marker).skipped;
      // Nothing of the line is left but its place, which the next compaction takes away.
      line.pier = nullptr;
      std::string().swap(line.name);
      ++gone_;
    } else {
      // The first line to go becomes the skip line: it stands where the gap begins.
      line.skipped = 1;
      flooding->marker = seq;
    }
  }
  // The places of lines that gave way would grow with the flood; once they outnumber the rest
  // they are taken out, so what waits stays bounded by the lines that wait.
  if (gone_ > 1024 && gone_ * 2 > entries_.size()) compact();
}

void PageDelivery::compact() {
  for (auto& [path, pier] : piers_) {
    pier.lines.clear();
    pier.marker.reset();
  }
  std::deque<Entry> kept;
  // Survivors are renumbered without holes from `first_`, so the piers' line numbers and markers
  // are rebuilt along the way. Byte counts stay, since no waiting line is removed.
  std::uint64_t seq = first_;
  for (Entry& entry : entries_) {
    if (entry.item.empty() && entry.skipped == 0) continue;
    if (entry.pier) {
      Pier& pier = piers_.find(*entry.pier)->second;
      if (entry.droppable) pier.lines.push_back(seq);
      if (entry.skipped > 0) pier.marker = seq;
    }
    kept.push_back(std::move(entry));
    ++seq;
  }
  entries_.swap(kept);
  gone_ = 0;
  std::erase_if(piers_,
                [](const auto& pier) { return pier.second.lines.empty() && !pier.second.marker; });
}

std::string PageDelivery::next_delivery(const std::function<bool(std::string_view)>& listens) {
  ScriptBatch batch(std::numeric_limits<std::size_t>::max());
  {
    std::lock_guard lock(mutex_);
    // One byte plus one per item matches the brackets and commas of a JSON array: items of 100 and
    // 97 bytes make 1 + 101 + 98 = 200.
    std::size_t bytes = 1;
    bool any = false;
    while (!entries_.empty()) {
      Entry& next = entries_.front();
      std::string item;
      if (next.skipped > 0) {
        item = skip_item(*next.pier, next.skipped);
      } else {
        item = std::move(next.item);
      }
      // `listens` runs with the mutex held, so it must not call back into this object.
      const bool wanted = !item.empty() && (next.name.empty() || listens(next.name));
      if (wanted && any && bytes + item.size() + 1 > limits_.delivery_bytes) {
        // The text was moved out above and must go back, as this entry opens the next delivery; a
        // skip line is simply built again.
        if (next.skipped == 0) next.item = std::move(item);
        break;
      }
      if (next.pier) {
        const auto found = piers_.find(*next.pier);
        Pier& pier = found->second;
        if (next.droppable) {
          pier.lines.pop_front();
          pier.bytes -= item.size();
          log_bytes_ -= item.size();
        }
        // With its marker reset, the pier's next dropped line starts a new skip line instead of
        // adding to one already sent.
        if (pier.marker == first_) pier.marker.reset();
        if (pier.lines.empty() && !pier.marker) piers_.erase(found);
      }
      if (next.item.empty() && next.skipped == 0 && item.empty() && gone_ > 0) --gone_;
      entries_.pop_front();
      ++first_;
      if (!wanted) continue;
      bytes += item.size() + 1;
      batch.add(std::move(item));
      any = true;
    }
    if (!any) {
      delivering_ = false;
      return {};
    }
  }
  return batch.take();
}

void PageDelivery::clear() {
  std::lock_guard lock(mutex_);
  // Numbering moves past the dropped entries, so a sequence number is not used twice.
  first_ += entries_.size();
  entries_.clear();
  piers_.clear();
  log_bytes_ = 0;
  gone_ = 0;
  delivering_ = false;
}

std::size_t PageDelivery::pending_items() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t PageDelivery::pending_log_bytes() const {
  std::lock_guard lock(mutex_);
  return log_bytes_;
}

}  // namespace zorvek::shell

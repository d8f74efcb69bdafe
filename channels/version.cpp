/*
 * Asks a ship for its version record over the conn pipe, walks the noun that comes back into a
 * name, a revision and a kelvin list, and stores the outcome in the ship's record. The walkers
 * pass around pointers into the reply, so the reply must outlive them, while the
 * RuntimeVersionInfo they fill holds its own copies. The record is changed only after the reply
 * has been read in full, and the boot refresher repeats the same command on its own thread.
 */
#include "channels/version.hpp"

#include <chrono>
#include <unordered_set>

#include "base/text.hpp"
#include "channels/conn.hpp"
#include "channels/latest_runtime.hpp"
#include "channels/threads.hpp"
#include "platform/clock.hpp"
#include "platform/thread.hpp"

namespace zorvek::channels {

namespace {

using noun::Atom;
using noun::Cell;
using noun::Noun;

// The text of an atom: its bytes, when it is not 0 and they are valid UTF-8.
std::optional<std::string> text_of(const Noun& noun) {
  const Atom* atom = noun.as_atom();
  if (!atom || atom->is_zero()) return std::nullopt;
  std::string text(atom->bytes().begin(), atom->bytes().end());
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool is_tag(const Noun& head) {
  const Atom* atom = head.as_atom();
  if (!atom) return false;
  if (atom->is_zero()) return true;
  auto text = text_of(head);
  if (!text) return false;
  for (char c : *text) {
    // The cast matters where char is signed: bytes of multi-byte characters would be negative
    // there and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

state::Json to_json(const RuntimeVersionInfo& info) {
  state::Json kel = state::Json::array();
  for (const auto& entry : info.kel) kel.push_back({{"lal", entry.lal}, {"num", entry.num}});
  state::Json json;
  json["non"] = info.non;
  json["rev"] = info.rev;
  json["kel"] = std::move(kel);
  json["next_rev"] = info.next_rev ? state::Json(*info.next_rev) : state::Json(nullptr);
  return json;
}

// For [0 %avow 0 %noun value] four cells are passed and the walk goes on inside the value. It
// stops at the version pair because that cell's head is itself a cell. The result points into
// `reply`.
const Cell* strip_reply_tags(const Noun& reply) {
  const Noun* at = &reply;
  while (const Cell* cell = at->as_cell()) {
    if (!is_tag(cell->head())) return cell;
    at = &cell->tail();
  }
  return nullptr;
}

std::optional<std::string> find_tilde_dot_text(const Noun& noun) {
  // A cued reply shares boxes: a box already searched holds no "~." text, so it is not searched
  // again, and a few bytes that spell a tree of 2^64 nodes are searched box by box.
  std::unordered_set<const Noun*> seen;
  std::vector<const Noun*> pending{&noun};
  while (!pending.empty()) {
    const Noun* at = pending.back();
    pending.pop_back();
    if (!seen.insert(at).second) continue;
    if (const Cell* cell = at->as_cell()) {
      // The tail goes on the stack first, so the head is popped first and the search stays head
      // before tail.
      pending.push_back(&cell->tail());
      pending.push_back(&cell->head());
      continue;
    }
    auto text = text_of(*at);
    if (text && text->size() >= 2 && text->starts_with("~.")) return text->substr(2);
  }
  return std::nullopt;
}

std::string strip_tilde_dot(std::string_view text) {
  if (text.size() >= 2 && text.starts_with("~.")) text.remove_prefix(2);
  return std::string(text);
}

std::vector<KelvinVersion> parse_kelvin_list(const Noun& list) {
  std::vector<KelvinVersion> versions;
  const Noun* at = &list;
  while (const Cell* cell = at->as_cell()) {
    if (const Cell* entry = cell->head().as_cell()) {
      KelvinVersion version;
      version.lal = text_of(entry->head()).value_or("");
      // A name paired with a cell or an oversized atom keeps its entry with the number 0; only
      // elements that are not cells are dropped.
      if (const Atom* number = entry->tail().as_atom()) version.num = number->as_u64().value_or(0);
      versions.push_back(std::move(version));
    }
    at = &cell->tail();
  }
  return versions;
}

std::optional<RuntimeVersionInfo> read_version_reply(const Noun& reply) {
  const Cell* stripped = strip_reply_tags(reply);
  if (!stripped) return std::nullopt;
  const Cell* head = stripped->head().as_cell();
  if (!head) return std::nullopt;
  const Noun* version = nullptr;
  const Noun* kelvins = nullptr;
  RuntimeVersionInfo info;
  // Two shapes are told apart here. In [[version kelvins] 0 next] the head's own head is the
  // version cell; in [version kelvins] it is the name atom, such as %vere, and no next revision is
  // read.
  if (head->head().is_cell()) {
    version = &head->head();
    kelvins = &head->tail();
    const Cell* rest = stripped->tail().as_cell();
    const Atom* marker = rest ? rest->head().as_atom() : nullptr;
    if (marker && marker->is_zero()) {
      const Noun& next = rest->tail();
      if (next.is_cell()) {
        info.next_rev = find_tilde_dot_text(next);
      } else if (auto text = text_of(next)) {
        info.next_rev = strip_tilde_dot(*text);
      }
    }
  } else {
    version = &stripped->head();
    kelvins = &stripped->tail();
  }
  // Safe to dereference: the first branch tested this noun with is_cell, and in the second it is
  // the cell already found as `head`.
  const Cell& version_cell = *version->as_cell();
  info.non = text_of(version_cell.head()).value_or("");
  // A revision inside a cell is found only by its "~." prefix, otherwise it stays empty; a bare
  // atom is taken with or without the prefix.
  if (version_cell.tail().is_cell()) {
    info.rev = find_tilde_dot_text(version_cell.tail()).value_or("");
  } else if (auto text = text_of(version_cell.tail())) {
    info.rev = strip_tilde_dot(*text);
  }
  info.kel = parse_kelvin_list(*kelvins);
  return info;
}

std::expected<RuntimeVersionInfo, std::string> conn_get_version(const std::string& pier_path,
                                                                state::ShipState& state) {
  auto pipe = usable_conn_pipe(state, pier_path);
  if (!pipe) return std::unexpected(std::string(kConnNotAvailable));
  auto reply = conn_request(*pipe, khan_thread_request(kVersionThread));
  if (!reply) return std::unexpected(reply.error());
  auto info = read_version_reply(*reply);
  if (!info) return std::unexpected(std::string("Could not extract version info from response"));

  // Looked up before the records are locked, so the lock is not held meanwhile. The result stays
  // out of `info`, whose next_rev reports only what the ship said.
  const std::optional<std::string> latest =
      info->next_rev ? info->next_rev : latest_runtime_revision(info->rev);
  {
    // The inner block ends the lock before the save. If the pier has no record, nothing is stored,
    // yet the save and the answer still follow.
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) {
      ship->runtime_version = info->rev;
      // The first zuse entry wins; without one the record keeps its earlier version.
      for (const auto& entry : info->kel) {
        if (entry.lal == "zuse") {
          ship->zuse_version = std::to_string(entry.num);
          break;
        }
      }
      ship->next_rev = latest;
    }
  }
  state::save_ships_or_report(state);
  return std::move(*info);
}

void refresh_version_after_boot(state::AppHandle app, std::string pier_path) {
  using std::chrono::seconds;
  // Each pause comes before its try, so without counting the requests' own time the tries fall at
  // 3, 33 and 63 seconds.
  for (seconds pause : {seconds(3), seconds(30), seconds(30)}) {
    platform::sleep_for(pause);
    if (conn_get_version(pier_path, app.state())) return;
  }
}

void start_version_refresher(const state::AppHandle& app, const std::string& pier_path) {
  // Without the refresher the versions arrive when the page asks for them.
  (void)platform::start_detached("version refresher",
                                 [app, pier_path] { refresh_version_after_boot(app, pier_path); });
}

}  // namespace zorvek::channels

/*
 * Runs a thread on a ship over its conn pipe, pulls the access code out of the reply, stores it in
 * the ship's record and saves the records. The two public entry points share one helper and differ
 * only in the thread they pass. Any failure returns an error string before the stored code is
 * touched.
 */
#include "channels/access_code.hpp"

#include "channels/conn.hpp"
#include "channels/threads.hpp"

namespace zorvek::channels {

namespace {

std::expected<std::string, std::string> code_over_conn(const std::string& pier_path,
                                                       state::ShipState& state,
                                                       std::string_view thread) {
  auto pipe = usable_conn_pipe(state, pier_path);
  if (!pipe) return std::unexpected(std::string(kConnNotAvailable));
  auto reply = conn_request(*pipe, khan_thread_request(thread));
  if (!reply) return std::unexpected(reply.error());
  auto code = extract_access_code(*reply);
  if (!code) return std::unexpected(std::string("Could not extract access code from response"));
  // Passes a copy, because the code is still moved out to the caller below.
  store_access_code(state, pier_path, *code);
  return std::move(*code);
}

}  // namespace

bool is_plausible_access_code(std::string_view text) {
  if (text.empty() || text.size() > kMaxAccessCodeChars) return false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Accepts printable ASCII without the space, so "ab cd" fails on byte 32.
    if (byte < 33 || byte > 126) return false;
  }
  return true;
}

std::optional<std::string> extract_access_code(const noun::Noun& reply) {
  // Follows tails to the last atom: [a [b c]] yields c.
  const noun::Noun* at = &reply;
  while (const noun::Cell* cell = at->as_cell()) at = &cell->tail();
  const auto& bytes = at->as_atom()->bytes();
  // Checked before the copy, so an oversized atom is never duplicated.
  if (bytes.size() > kMaxAccessCodeChars) return std::nullopt;
  std::string text(bytes.begin(), bytes.end());
  if (!is_plausible_access_code(text)) return std::nullopt;
  return text;
}

void store_access_code(state::ShipState& state, std::string_view pier_path, std::string code) {
  {
    // The inner block releases this lock before the save. An unknown pier path changes no record,
    // yet the save still runs.
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) {
      ship->access_code = std::move(code);
    }
  }
  state::save_ships_or_report(state);
}

std::expected<std::string, std::string> conn_get_access_code(const std::string& pier_path,
                                                             state::ShipState& state) {
  return code_over_conn(pier_path, state, kAccessCodeThread);
}

std::expected<std::string, std::string> recode(const std::string& pier_path,
                                               state::ShipState& state) {
  return code_over_conn(pier_path, state, kRecodeThread);
}

}  // namespace zorvek::channels

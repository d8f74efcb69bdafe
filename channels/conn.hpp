// The conn pipe: one jammed request noun to a running ship and one jammed reply noun back, over
// a fresh connection to the endpoint that the runtime announced ("conn: listening on ...") and
// the watcher stored as the record's `connPort`.
//
// Both directions use one frame: a first byte (0x00 from us, not examined in a reply), the
// length of the jam as an unsigned 32-bit little-endian number, and the jam's little-endian
// bytes. A reply announcing more than `kMaxReplyBytes` is refused before anything is allocated.
//
//   auto reply = channels::conn_request(*pipe, channels::khan_thread_request(kVersionThread));
//   if (!reply) return std::unexpected(reply.error());   // the step's text, as below
//
// Failures, each "{}" holding the system's text (or the no-answer text of call_bound.hpp when
// the ship went quiet for the whole call bound at that step):
//   "Failed to connect to conn pipe {path}: {}", "Failed to write to conn pipe: {}",
//   "Failed to read response header: {}", "Failed to read response body: {}",
//   "Failed to cue response: {}" (the cue error's text, or "the reply decodes to more than
//   64 MiB of nouns" past the budget below).
//
// Together the frame and its decoding keep the program within about 100 MiB of what it took
// before, whatever the ship sends: the reply's bytes are let go once they are an atom, and after
// a large reply the memory freed is handed back to the system (platform/free_memory.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "noun/noun.hpp"
#include "state/ship_state.hpp"

namespace zorvek::channels {

// The largest reply body read into memory (16 MiB). A version, a code or a pack result is a few
// hundred bytes; a header announcing more is a broken or hostile peer.
inline constexpr std::size_t kMaxReplyBytes = 16u << 20;

// The most memory the decoding of a reply may take (64 MiB, as cue counts it). A reply within
// `kMaxReplyBytes` can still spell far more: every two bits may open another 32-byte cell.
inline constexpr std::uint64_t kMaxReplyNounBytes = std::uint64_t{64} << 20;

// The budget in use: `kMaxReplyNounBytes` unless a test replaced it.
[[nodiscard]] std::uint64_t reply_noun_budget();

// Replaces the budget for the rest of the run (passing nothing restores it). Only tests call
// this, so a reply past the budget costs them kilobytes.
void set_reply_noun_budget(std::optional<std::uint64_t> bytes);

// [0 %fyrd %base %khan-eval %noun %ted-eval thread 0]: runs `thread` (a cord) in the ship.
[[nodiscard]] noun::Noun khan_thread_request(std::string_view thread);

// The request frame of `request`: 0x00, the jam's byte count (32-bit little-endian), the jam.
[[nodiscard]] std::string conn_frame(const noun::Noun& request);

// Writes `frame` to the endpoint at `pipe_path` (used exactly as given) and reads the reply
// frame; the reply body as sent, trailing zero bytes and all. The connection is closed on every
// path. For callers that judge the reply bytes themselves.
[[nodiscard]] std::expected<std::string, std::string> conn_exchange(const std::string& pipe_path,
                                                                    std::string frame);

// One request and its decoded reply over a fresh connection.
[[nodiscard]] std::expected<noun::Noun, std::string> conn_request(const std::string& pipe_path,
                                                                  const noun::Noun& request);

// The record's conn pipe path as stored (untrimmed), when the first record with exactly this
// pier path has one that is not blank. Takes the ships lock only to copy it.
[[nodiscard]] std::optional<std::string> usable_conn_pipe(state::ShipState& state,
                                                          std::string_view pier_path);

// "Conn pipe is not available for this ship yet".
inline constexpr std::string_view kConnNotAvailable =
    "Conn pipe is not available for this ship yet";

}  // namespace zorvek::channels

/*
 * Talks to a ship over its conn pipe: a request noun is jammed, framed and written, and the reply
 * frame is read and cued back into a noun. `conn_request` does the whole round on top of
 * `conn_exchange`, which moves only bytes and bounds the wait. Two limits apply to a reply in
 * turn: the length it announces, before its body is read, and the memory its nouns may take, while
 * it is decoded. The noun budget is a process-wide atomic.
 */
#include "channels/conn.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/text.hpp"
#include "channels/call_bound.hpp"
#include "channels/internal/bounded.hpp"
#include "noun/cue.hpp"
#include "noun/cue_error.hpp"
#include "noun/jam.hpp"
#include "platform/conn_transport.hpp"
#include "platform/free_memory.hpp"

namespace zorvek::channels {

namespace {

using noun::Atom;
using noun::Noun;

enum class Step { Connect, Write, Header, Body };

std::string step_failure(Step step, const std::string& pipe_path, const std::string& why) {
  switch (step) {
    case Step::Connect:
      return fmt::format("Failed to connect to conn pipe {}: {}", pipe_path, why);
    case Step::Write:
      return fmt::format("Failed to write to conn pipe: {}", why);
    case Step::Header:
      return fmt::format("Failed to read response header: {}", why);
    case Step::Body:
      break;
  }
  return fmt::format("Failed to read response body: {}", why);
}

std::atomic<std::uint64_t> g_reply_noun_budget{kMaxReplyNounBytes};

// A reply this large leaves enough freed memory behind to hand back.
constexpr std::size_t kLargeReplyBytes = 1u << 20;

// "1 GiB", "64 KiB", "300 bytes": the budget as a person reads it.
std::string size_text(std::uint64_t bytes) {
  // Picks the largest unit that divides the count evenly, so the text is exact: 65536 is "64 KiB",
  // while 1536 stays "1536 bytes".
  for (const auto& [shift, unit] :
       {std::pair{30, "GiB"}, std::pair{20, "MiB"}, std::pair{10, "KiB"}}) {
    const std::uint64_t size = std::uint64_t{1} << shift;
    if (bytes >= size && bytes % size == 0) return fmt::format("{} {}", bytes / size, unit);
  }
  return fmt::format("{} bytes", bytes);
}

// Needs at least four bytes. The cast to `unsigned char` keeps a byte of 0x80 or more from
// spreading its sign over the higher bits. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
std::uint32_t little_endian_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |=
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]))
        << (8 * i);
  }
  return value;
}

}  // namespace

// Builds the chain from its inner end, which is why the terms are listed backwards. The result is
// [0 %fyrd %base %khan-eval %noun %ted-eval thread 0].
Noun khan_thread_request(std::string_view thread) {
  Noun chain = Noun::cell(Atom::from_bytes(thread), Atom::from_u64(0));
  for (std::string_view term : {"ted-eval", "noun", "khan-eval", "base", "fyrd"}) {
    chain = Noun::cell(Atom::from_bytes(term), std::move(chain));
  }
  return Noun::cell(Atom::from_u64(0), std::move(chain));
}

// The frame is a zero byte, the length of the jammed noun in four bytes with the lowest first,
// then the noun. For 300 bytes it starts 00 2C 01 00 00.
std::string conn_frame(const Noun& request) {
  const Atom jammed = noun::jam(request);
  const auto& bytes = jammed.bytes();
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::string frame(1, '\0');
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  frame.append(bytes.begin(), bytes.end());
  return frame;
}

std::expected<std::string, std::string> conn_exchange(const std::string& pipe_path,
                                                      std::string frame) {
  // The step the exchange has reached, so a ship that goes quiet is reported at that step.
  auto step = std::make_shared<std::atomic<Step>>(Step::Connect);
  // The work may still be running after this call has given up on it. It therefore owns its path
  // and frame and shares `step`; a reference to a local would dangle.
  auto result = internal::wait_bounded<std::string>(
      "conn pipe",
      [pipe_path, step, frame = std::move(frame)]() -> std::expected<std::string, std::string> {
        auto stream = platform::connect_conn(pipe_path);
        if (!stream) return std::unexpected(step_failure(Step::Connect, pipe_path, stream.error()));
        *step = Step::Write;
        if (auto written = (*stream)->write_all(frame); !written) {
          return std::unexpected(step_failure(Step::Write, pipe_path, written.error()));
        }
        *step = Step::Header;
        // One leading byte, which is not looked at, and the four bytes of the body's length.
        auto header = platform::read_exact(**stream, 5);
        if (!header) return std::unexpected(step_failure(Step::Header, pipe_path, header.error()));
        const std::uint32_t length = little_endian_u32(std::string_view(*header).substr(1));
        *step = Step::Body;
        // Refused before anything of the body is read, so a reply cannot ask for an unlimited
        // read. A length of exactly `kMaxReplyBytes` is accepted.
        if (length > kMaxReplyBytes) {
          return std::unexpected(
              step_failure(Step::Body, pipe_path,
                           fmt::format("the reply announces {} bytes, more than the {} accepted",
                                       length, kMaxReplyBytes)));
        }
        auto body = platform::read_exact(**stream, length);
        if (!body) return std::unexpected(step_failure(Step::Body, pipe_path, body.error()));
        (*stream)->close();
        return std::move(*body);
      },
      call_bound());
  // Without any result, the step last reached names the failure. A step that failed by itself has
  // put its own text inside the result, which is passed on below.
  if (!result) return std::unexpected(step_failure(step->load(), pipe_path, no_answer_text()));
  return std::move(*result);
}

std::uint64_t reply_noun_budget() {
  return g_reply_noun_budget.load();
}

void set_reply_noun_budget(std::optional<std::uint64_t> bytes) {
  g_reply_noun_budget = bytes.value_or(kMaxReplyNounBytes);
}

std::expected<Noun, std::string> conn_request(const std::string& pipe_path, const Noun& request) {
  auto body = conn_exchange(pipe_path, conn_frame(request));
  if (!body) return std::unexpected(body.error());
  // Read once, so the error text names the same limit the decoding ran with even if the budget is
  // replaced meanwhile.
  const std::uint64_t budget = reply_noun_budget();
  // Has to be noted now, because the body is emptied before the decoding starts.
  const bool large = body->size() >= kLargeReplyBytes;
  // The lambda's scope destroys `input` before the memory is handed back; declared outside, the
  // atom would still hold its bytes then.
  auto reply = [&] {
    const Atom input = Atom::from_bytes(std::string_view(*body));
    // The frame's bytes are not needed beside their atom while the decoding runs.
    std::string().swap(*body);
    return noun::cue(input, budget);
  }();
  // A large reply's frame, its atom and whatever a failed decoding built are gone now; the
  // allocator would otherwise keep their pages for a reply that seldom comes.
  if (large) platform::release_free_memory();
  if (!reply && reply.error() == noun::CueError::OverBudget) {
    return std::unexpected(fmt::format(
        "Failed to cue response: the reply decodes to more than {} of nouns", size_text(budget)));
  }
  if (!reply)
    return std::unexpected(
        fmt::format("Failed to cue response: {}", noun::to_string(reply.error())));
  return std::move(*reply);
}

// The name is copied while the records are locked, and the lock ends with this call, so a caller
// can start a long exchange without holding it. An unknown ship, a missing pipe and a blank name
// all give nothing. Trimming serves only the test; the name is answered as stored.
std::optional<std::string> usable_conn_pipe(state::ShipState& state, std::string_view pier_path) {
  auto ships = state.ship_records.lock();
  const state::ShipInfo* ship = state::find_ship(*ships, pier_path);
  if (!ship || !ship->conn_port || base::trim(*ship->conn_port).empty()) return std::nullopt;
  return *ship->conn_port;
}

}  // namespace zorvek::channels

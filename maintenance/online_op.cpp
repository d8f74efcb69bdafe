/*
 * Runs a pack or meld as one request and one reply over a pier's conn pipe. The request builders
 * supply the noun, the frame is written whole, and the reply's five-byte header says how many
 * bytes to drain before success is returned. Each failure ends the run at once with a text naming
 * the step that failed.
 */
#include "maintenance/online_op.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "channels/conn.hpp"
#include "channels/threads.hpp"
#include "maintenance/bookkeeping.hpp"
#include "platform/conn_transport.hpp"
#include "state/events.hpp"

namespace zorvek::maintenance {

using noun::Atom;
using noun::Noun;

Noun pack_request() {
  return Noun::cell(Atom::from_u64(0),
                    Noun::cell(Atom::from_bytes("urth"), Atom::from_bytes("pack")));
}

Noun meld_request() {
  return channels::khan_thread_request(channels::kMeldThread);
}

std::expected<void, std::string> run_online_op(std::string_view op, std::string_view pier_path,
                                               const state::AppHandle& app) {
  // Checked before the pipe lookup, so "roll" gets this text even when the ship has no pipe.
  if (op != "pack" && op != "meld") {
    return std::unexpected(
        fmt::format("online `{}` is only supported for pack and meld on Windows", op));
  }
  auto pipe_path = channels::usable_conn_pipe(app.state(), pier_path);
  if (!pipe_path) return std::unexpected(std::string(channels::kConnNotAvailable));
  if (op == "pack") {
    state::events::emit_ship_log(
        app, pier_path, fmt::format("[zorvek] Running online pack via conn pipe {}", *pipe_path));
  }
  const std::string frame = channels::conn_frame(op == "pack" ? pack_request() : meld_request());

  // A pack or meld of a large pier takes as long as it takes: the reply is waited for without a
  // bound, on the operation's own worker.
  auto stream = platform::connect_conn(*pipe_path);
  if (!stream) {
    return std::unexpected(
        fmt::format("Failed to connect to conn pipe {}: {}", *pipe_path, stream.error()));
  }
  if (auto written = (*stream)->write_all(frame); !written) {
    return std::unexpected(
        fmt::format("Failed to write {} noun to conn pipe: {}", op, written.error()));
  }
  auto header = platform::read_exact(**stream, 5);
  if (!header) {
    return std::unexpected(
        fmt::format("Failed to read {} response header: {}", op, header.error()));
  }
  // Byte 0 of the header is skipped and bytes 1 to 4 are the length, lowest byte first: 77 00 00
  // 00 in hex gives 119. The cast to unsigned char keeps a byte of 0x80 or more from being
  // sign-extended over the higher bits.
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
  }
  // The body is only drained, never kept, so a long one costs no memory.
  char buffer[8192];
  // Reads may come back short, so the remainder is counted down: 10000 bytes take at least two
  // reads, of up to 8192 and then 1808.
  for (std::uint64_t left = length; left > 0;) {
    const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
    auto got = (*stream)->read(std::span<char>(buffer, want));
    if (!got) {
      return std::unexpected(fmt::format("Failed to read {} response body: {}", op, got.error()));
    }
    // A read of zero bytes is the end of the data. Without this check left would stop shrinking
    // and the loop would not end.
    if (*got == 0) {
      return std::unexpected(
          fmt::format("Failed to read {} response body: end of data after {} of {} bytes", op,
                      length - left, length));
    }
    left -= *got;
  }
  (*stream)->close();
  return {};
}

}  // namespace zorvek::maintenance

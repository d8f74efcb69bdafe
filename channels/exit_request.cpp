/*
 * Sends the drum-exit thread to a ship over the conn pipe or through the click script, waiting no
 * longer than the caller's bound allows. Both ways leave the blocking work to another thread and
 * collect its outcome through `Pending::wait`. When that yields nothing, the conn way judges by
 * the last step the thread recorded, and the click way returns a `ClickExit` through which the
 * script can still be stopped.
 */
#include "channels/exit_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "base/text.hpp"
#include "channels/click.hpp"
#include "channels/conn.hpp"
#include "channels/internal/bounded_run.hpp"
#include "channels/internal/pending.hpp"
#include "channels/threads.hpp"
#include "platform/conn_transport.hpp"

namespace zorvek::channels {

namespace {

// Whole seconds are written as seconds: 8000 ms gives "8 seconds", 1500 ms stays "1500 ms".
std::string no_answer_within(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0)
    return fmt::format("no answer within {} seconds", bound.count() / 1000);
  return fmt::format("no answer within {} ms", bound.count());
}

// Reads and drops a reply frame: its header, then the bytes it announces, a piece at a time.
void drop_reply(platform::ConnStream& stream) {
  auto header = platform::read_exact(stream, 5);
  if (!header) return;
  std::uint64_t left = 0;
  for (int i = 0; i < 4; ++i) {
    // Little-endian, least significant byte first: 2c 01 00 00 gives 44 + 256 = 300. The first
    // header byte is skipped.
    left |= static_cast<std::uint64_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
  }
  std::array<char, 4096> buffer;
  while (left > 0) {
    auto got = stream.read(buffer);
    if (!got || *got == 0) return;
    // `min` keeps the unsigned count from wrapping when a read brings more than was announced: 10
    // left and 4096 read gives 0.
    left -= std::min<std::uint64_t>(left, *got);
  }
}

}  // namespace

std::expected<void, std::string> send_drum_exit_within(const std::string& conn_path,
                                                       std::chrono::milliseconds bound) {
  enum class Step { Connect, Write, Sent };
  // Shared with the work because the thread may outlive this call once the bound has passed; a
  // local variable would be gone by then.
  auto step = std::make_shared<std::atomic<Step>>(Step::Connect);
  const auto connect_failed = [conn_path](const std::string& why) {
    return fmt::format("Failed to connect to conn pipe {}: {}", conn_path, why);
  };
  // The frame is made here, on the caller's thread, so only bytes and texts cross over and no noun
  // is shared.
  auto pending = internal::Pending<bool>::start(
      "jam shutdown",
      [conn_path, step, connect_failed, frame = conn_frame(khan_thread_request(kDrumExitThread))]()
          -> std::expected<bool, std::string> {
        auto stream = platform::connect_conn(conn_path);
        if (!stream) return std::unexpected(connect_failed(stream.error()));
        *step = Step::Write;
        if (auto written = (*stream)->write_all(frame); !written) {
          return std::unexpected(fmt::format("Failed to write to conn pipe: {}", written.error()));
        }
        *step = Step::Sent;
        drop_reply(**stream);
        (*stream)->close();
        return true;
      });
  if (!pending) return std::unexpected(connect_failed(pending.error()));
  if (auto done = pending->wait(bound)) {
    if (!*done) return std::unexpected(done->error());
    return {};
  }
  // The thread may still advance between the timeout and this load; the later step then counts, so
  // a write that finishes just now is a success.
  switch (step->load()) {
    case Step::Connect:
      return std::unexpected(connect_failed(no_answer_within(bound)));
    case Step::Write:
      return std::unexpected(
          fmt::format("Failed to write to conn pipe: {}", no_answer_within(bound)));
    case Step::Sent:
      break;
  }
  return {};
}

void ClickExit::end() {
  // Dropping the stop source alone would not stop the script; the request has to be made first.
  // After the reset a second call does nothing.
  if (still_running_) still_running_->request_stop();
  still_running_.reset();
}

std::expected<ClickExit, std::string> send_drum_exit_via_click_within(
    const std::string& pier_path, const state::AppHandle& app, std::chrono::milliseconds bound) {
  auto script = locate_click_script(app);
  if (!script) return std::unexpected(script.error());
  auto started = internal::start_bounded(
      click_argv(*script, {"-kp", pier_path, std::string(kDrumExitThread)}));
  if (!started) return std::unexpected("failed to launch click: " + started.error());
  auto run = started->result.wait(bound);
  // The stop source moves to the caller, which now holds the means to end the script.
  if (!run) return ClickExit(std::move(started->stop));
  if (!*run) return std::unexpected("failed to launch click: " + run->error());
  if ((*run)->exit_code != 0) {
    return std::unexpected("click failed: " + base::decode_utf8_lossy((*run)->err));
  }
  return ClickExit();
}

}  // namespace zorvek::channels

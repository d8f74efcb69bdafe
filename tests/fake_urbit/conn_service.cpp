/*
 * Answers framed, jammed nouns on a socket or named pipe the way the run's script tells it to,
 * which can also mean silence, a hang-up or a broken frame. Starting the endpoint picks a path,
 * listens there and hands the listener to the client loop together with the request handler. The
 * handler reads one frame, classifies the noun, records it, then applies the shutdown or reply
 * settings before it frames an answer. The shared run state supplies the script and the access
 * code, which a recode request replaces.
 */
#include "tests/fake_urbit/conn_service.hpp"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "channels/threads.hpp"
#include "noun/cue.hpp"
#include "noun/jam.hpp"
#include "platform/clock.hpp"
#include "platform/conn_transport.hpp"
#include "platform/current_process.hpp"
#include "platform/process_alive.hpp"
#include "tests/fake_urbit/record.hpp"
#include "tests/fake_urbit/serve_clients.hpp"
#include "tests/support/system.hpp"

namespace zorvek::fake_urbit {

namespace {

using noun::Atom;
using noun::Noun;

// Matched byte for byte against the request's thread text, double spaces included; any difference
// makes the request a plain "thread".
constexpr std::string_view kMeld =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (flog [%meld ~])  (pure:m !>('success'))";

// A cell has no text and gives nullopt, so callers reject a noun of the wrong shape without a
// separate check.
std::optional<std::string> text_of(const Noun& noun) {
  const Atom* atom = noun.as_atom();
  if (!atom) return std::nullopt;
  return std::string(atom->bytes().begin(), atom->bytes().end());
}

bool is_term(const Noun& noun, std::string_view term) {
  auto text = text_of(noun);
  return text && *text == term;
}

Noun term(std::string_view text) {
  return Atom::from_bytes(text);
}

// A khan thread's result as the ship frames it: [0 %avow 0 %noun value].
Noun avow(Noun value) {
  return Noun::cell(
      Atom::from_u64(0),
      Noun::cell(term("avow"),
                 Noun::cell(Atom::from_u64(0), Noun::cell(term("noun"), std::move(value)))));
}

// With default settings the value is [[%vere '~.3.1' 0] [%zuse 409] [%lull 321] 0]. A `next-rev`
// of 3.2 pairs that whole value with [0 '~.3.2'], while a `version-reply` of "bare" sends a single
// term instead.
Noun version_reply(const Script& script) {
  if (script.setting("version-reply", "") == "bare") return avow(term("vere"));
  const std::string rev = script.setting("version-rev", "3.1");
  Noun version = Noun::cell(term(script.setting("version-non", "vere")),
                            Noun::cell(term("~." + rev), Atom::from_u64(0)));
  Noun kelvins = Noun::cell(
      Noun::cell(term("zuse"),
                 Atom::from_u64(static_cast<std::uint64_t>(script.int_setting("zuse", 409)))),
      Noun::cell(Noun::cell(term("lull"), Atom::from_u64(static_cast<std::uint64_t>(
                                              script.int_setting("lull", 321)))),
                 Atom::from_u64(0)));
  const std::string next = script.setting("next-rev", "");
  if (next.empty()) return avow(Noun::cell(version, kelvins));
  return avow(
      Noun::cell(Noun::cell(version, kelvins), Noun::cell(Atom::from_u64(0), term("~." + next))));
}

// The kelvin report as the kelvin thread renders it: one text.
Noun kelvin_reply(const Script& script) {
  return avow(term("%base  /sys/kelvin: [%zuse " + std::to_string(script.int_setting("zuse", 409)) +
                   "] [%lull " + std::to_string(script.int_setting("lull", 321)) + "]"));
}

// Least significant byte first, whatever the host's byte order: 258 becomes 02 01 00 00.
std::string length_bytes(std::uint32_t size) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  return out;
}

// The reply frame; `replies padded` adds zero bytes after the jam (counted in the length), and
// `reply-first-byte N` sets the byte that a reader never examines.
std::string frame(const Noun& reply, const Script& script) {
  // The frame is one leading byte, four length bytes, the jam, then the padding. A 20-byte jam
  // with 3 bytes of padding announces 23 and makes a frame of 28 bytes.
  const Atom jammed = noun::jam(reply);
  const auto& bytes = jammed.bytes();
  std::string out(1, static_cast<char>(script.int_setting("reply-first-byte", 0)));
  const std::size_t padding = script.setting("replies", "answer") == "padded" ? 3 : 0;
  const auto size = static_cast<std::uint32_t>(bytes.size() + padding);
  out += length_bytes(size);
  out.append(bytes.begin(), bytes.end());
  out.append(padding, '\0');
  return out;
}

// Takes one request per stream and owns that stream, so a bare return lets go of it without an
// answer.
void serve(Fake& fake, std::unique_ptr<platform::ConnStream> stream) {
  auto header = platform::read_exact(*stream, 5);
  if (!header) return;
  std::uint32_t size = 0;
  // The length starts at index 1, after a leading byte that is not checked. Going through unsigned
  // char keeps bytes of 0x80 and above from sign-extending over the higher bits.
  for (int i = 0; i < 4; ++i)
    size |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
  auto body = platform::read_exact(*stream, size);
  if (!body) return;
  auto request = noun::cue(Atom::from_bytes(*body));
  // A body that does not decode still counts as a request: it is recorded as "unknown" and goes
  // through the reply settings below.
  Request what = request ? classify_request(*request) : Request{"unknown", std::nullopt};
  nlohmann::ordered_json entry{{"event", "conn"}, {"kind", what.kind}};
  if (what.thread) entry["thread"] = *what.thread;
  // Recorded before any reply, hang or exit, so a test can see the request arrive even when the
  // script leaves it unanswered.
  record(entry);

  const Script& script = fake.script;
  if (what.kind == "drum-exit") {
    // "close" hangs up unanswered and ends the run, "drop" hangs up unanswered but keeps running,
    // and "exit" answers first and then ends. Any other value except "hang" answers and keeps
    // running.
    const std::string mode = script.setting("shutdown", "exit");
    if (mode == "hang") Fake::block_forever();
    if (mode == "close" || mode == "drop") {
      stream->close();
      if (mode == "close") fake.exit_now(0, true);
      return;
    }
    (void)stream->write_all(frame(Noun::cell(Atom::from_u64(0), Atom::from_u64(0)), script));
    stream->close();
    if (mode == "exit") fake.exit_now(0, true);
    return;
  }

  const std::string replies = script.setting("replies", "answer");
  // `conn-fail N`: the first N of these requests are closed unanswered.
  static std::atomic<int> failures_left{script.int_setting("conn-fail", 0)};
  // The counter is static, so all connections share it, and atomic, so concurrent requests each
  // use up one failure. Exit requests have returned above and never spend one.
  if (failures_left.fetch_sub(1) > 0) return;
  if (replies == "never") Fake::block_forever();
  if (replies == "close") return;
  // The length bytes 10 00 00 00 announce 16 bytes and only 2 follow. The explicit count of 7 is
  // needed because the literal contains zero bytes.
  if (replies == "garbage") {
    // A body that announces more than it sends: the reader sees the end of data mid-body.
    (void)stream->write_all(std::string("\0\x10\0\0\0\x01\x02", 7));
    return;
  }
  // A header that names an empty body, one cut short, and one that announces 4 GiB.
  if (replies == "empty") {
    (void)stream->write_all(std::string(5, '\0'));
    return;
  }
  if (replies == "short") {
    (void)stream->write_all(std::string("\0\x10\0", 3));
    return;
  }
  if (replies == "huge") {
    (void)stream->write_all(std::string(1, '\0') + length_bytes(0xFFFFFFFFu));
    return;
  }
  Noun reply;
  if (what.kind == "access-code" || what.kind == "recode") {
    // Held while the code is replaced and copied into the reply; a later access-code request then
    // returns the new code.
    std::lock_guard lock(fake.mutex);
    if (what.kind == "recode") fake.code = script.setting("recode", "fipfes-fipfes-fipfes-fipfes");
    reply = avow(term(fake.code));
  } else if (what.kind == "version") {
    reply = version_reply(script);
  } else if (what.kind == "kelvin") {
    reply = kelvin_reply(script);
  } else if (what.kind == "meld") {
    reply = Noun::cell(Atom::from_u64(0), term("success"));
  } else {
    reply = Noun::cell(Atom::from_u64(0), term("done"));
  }
  // Each pass makes the previous reply the tail of a new cell, so the reader gets a noun nested a
  // million cells deeper than usual.
  if (replies == "deep") {
    for (int i = 0; i < 1'000'000; ++i) reply = Noun::cell(Atom::from_u64(0), std::move(reply));
  }
  (void)stream->write_all(frame(reply, script));
}

}  // namespace

Request classify_request(const Noun& request) {
  // Khan: [0 %fyrd %base %khan-eval %noun %ted-eval thread 0].
  static constexpr std::array<std::string_view, 6> kHeads = {"",          "fyrd", "base",
                                                             "khan-eval", "noun", "ted-eval"};
  // Steps down the tails without copying; it points into `request`, which outlives the walk. After
  // six matching heads it rests on [thread 0].
  const Noun* at = &request;
  bool khan = true;
  for (std::size_t i = 0; i < kHeads.size() && khan; ++i) {
    const noun::Cell* cell = at->as_cell();
    const bool head_ok =
        cell && (i == 0 ? cell->head().as_atom() && cell->head().as_atom()->is_zero()
                        : is_term(cell->head(), kHeads[i]));
    khan = head_ok;
    if (khan) at = &cell->tail();
  }
  if (khan) {
    const noun::Cell* last = at->as_cell();
    // The closing zero is required: a khan request with anything else there falls through to
    // "unknown".
    if (last && last->tail().as_atom() && last->tail().as_atom()->is_zero()) {
      auto thread = text_of(last->head());
      if (thread) {
        std::string kind = "thread";
        if (*thread == channels::kDrumExitThread) kind = "drum-exit";
        if (*thread == channels::kAccessCodeThread) kind = "access-code";
        if (*thread == channels::kRecodeThread) kind = "recode";
        if (*thread == channels::kVersionThread) kind = "version";
        if (*thread == channels::kKelvinThread) kind = "kelvin";
        if (*thread == kMeld) kind = "meld";
        return {kind, thread};
      }
    }
  }
  // Pack: [0 %urth %pack].
  if (const noun::Cell* cell = request.as_cell()) {
    const noun::Cell* rest = cell->tail().as_cell();
    if (cell->head().as_atom() && cell->head().as_atom()->is_zero() && rest &&
        is_term(rest->head(), "urth") && is_term(rest->tail(), "pack")) {
      // Here %pack is itself the tail, with no closing zero after it, unlike the khan form.
      return {"pack", std::nullopt};
    }
  }
  return {"unknown", std::nullopt};
}

namespace {

constexpr std::string_view kShortPrefix = "fake-urbit-";
constexpr std::string_view kShortSuffix = ".sock";

// A killed run of this pier could not remove the socket its endpoint file names, outside the
// pier; the next run does, once the process that the name carries is gone.
void remove_stale_endpoint(const std::filesystem::path& pier) {
  // A missing file reads as empty text, which fails the checks below and ends the cleanup.
  std::ifstream in(pier / ".urb" / "conn.endpoint", std::ios::binary);
  const std::string named((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = std::filesystem::path(named).filename().string();
  if (!named.starts_with('/') || !name.starts_with(kShortPrefix) || !name.ends_with(kShortSuffix)) {
    return;
  }
  // "fake-urbit-4242.sock" leaves "4242". The prefix ends in '-' and the suffix starts with '.',
  // so they cannot overlap and the length cannot wrap below zero.
  const std::string digits =
      name.substr(kShortPrefix.size(), name.size() - kShortPrefix.size() - kShortSuffix.size());
  std::uint32_t pid = 0;
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The whole middle part must be a number that fits; "42x" stops early and is left alone.
  if (failed != std::errc() || end != digits.data() + digits.size()) return;
  if (platform::is_process_alive(pid)) return;
  std::error_code ec;
  // Only a socket is deleted, so another kind of file under that name stays. Errors are ignored
  // because this cleanup is optional.
  if (std::filesystem::is_socket(named, ec)) std::filesystem::remove(named, ec);
}

}  // namespace

std::expected<std::string, std::string> start_conn(Fake& fake) {
  std::string path;
  if (testing::on_windows()) {
    path = "\\\\.\\pipe\\fake-urbit-" + std::to_string(platform::current_process_id()) + "-conn";
  } else {
    path = (fake.pier / ".urb" / "conn.sock").string();
    // A socket path holds at most 107 bytes; deep test folders fall back to a short one.
    if (path.size() > 100) {
      // Must come before the endpoint file is rewritten below, since that file is what names the
      // old socket.
      remove_stale_endpoint(fake.pier);
      path = "/tmp/" + std::string(kShortPrefix) + std::to_string(platform::current_process_id()) +
             std::string(kShortSuffix);
    }
  }
  auto listener = platform::listen_conn(path);
  if (!listener) return std::unexpected(listener.error());
  serve_clients(fake, std::move(*listener), serve);
  // The click stand-in finds the endpoint from the pier alone: `.urb/conn.sock`, or the path
  // this file names when the endpoint lies elsewhere.
  const auto usual = fake.pier / ".urb" / "conn.sock";
  // Written only once listening has succeeded. The path has no line feed after it, because the
  // cleanup above takes the file's entire contents as the path.
  if (path != usual.string()) {
    std::error_code ec;
    std::filesystem::create_directories(usual.parent_path(), ec);
    std::ofstream(fake.pier / ".urb" / "conn.endpoint", std::ios::binary | std::ios::trunc) << path;
  }
  return path;
}

}  // namespace zorvek::fake_urbit

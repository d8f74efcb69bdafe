#include "tests/fake_urbit/conn_service.hpp"

#include <array>
#include <cstdint>

#include "noun/cue.hpp"
#include "noun/jam.hpp"
#include "platform/clock.hpp"
#include "platform/conn_transport.hpp"
#include "platform/current_process.hpp"
#include "tests/fake_urbit/record.hpp"
#include "tests/fake_urbit/serve_clients.hpp"

namespace zorvek::fake_urbit {

namespace {

using noun::Atom;
using noun::Noun;

constexpr std::string_view kDrumExit =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (poke-our %hood %drum-exit !>(~))  (pure:m !>(~))";
constexpr std::string_view kAccessCode =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  code=@p  bind:m  (scry @p "
    "/j/code/(scot %p our))  (pure:m !>((crip (slag 1 (scow %p code)))))";
constexpr std::string_view kRecode =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  ~  bind:m  (poke [our %hood] "
    "%helm-code !>(%reset))  ;<  ~  bind:m  (sleep ~s1)  ;<  code=@p  bind:m  (scry @p "
    "/j/code/(scot %p our))  (pure:m !>((crip (slag 1 (scow %p code)))))";
constexpr std::string_view kVersion =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  now=@da  bind:m  get-time  =/  "
    "cur=vere  .^(vere %$ /(scot %p our)//(scot %da now)/zen/ver)  (pure:m !>(cur))";
constexpr std::string_view kMeld =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (flog [%meld ~])  (pure:m !>('success'))";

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

Noun version_reply(const Script& script) {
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
  if (next.empty()) return Noun::cell(Atom::from_u64(0), Noun::cell(version, kelvins));
  return Noun::cell(
      Atom::from_u64(0),
      Noun::cell(Noun::cell(version, kelvins), Noun::cell(Atom::from_u64(0), term("~." + next))));
}

std::string frame(const Noun& reply) {
  const Atom jammed = noun::jam(reply);
  const auto& bytes = jammed.bytes();
  std::string out(1, '\0');
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  out.append(bytes.begin(), bytes.end());
  return out;
}

void serve(Fake& fake, std::unique_ptr<platform::ConnStream> stream) {
  auto header = platform::read_exact(*stream, 5);
  if (!header) return;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
  auto body = platform::read_exact(*stream, size);
  if (!body) return;
  auto request = noun::cue(Atom::from_bytes(*body));
  Request what = request ? classify_request(*request) : Request{"unknown", std::nullopt};
  nlohmann::ordered_json entry{{"event", "conn"}, {"kind", what.kind}};
  if (what.thread) entry["thread"] = *what.thread;
  record(entry);

  const Script& script = fake.script;
  if (what.kind == "drum-exit") {
    const std::string mode = script.setting("shutdown", "exit");
    if (mode == "hang") Fake::block_forever();
    if (mode == "close") {
      stream->close();
      fake.exit_now(0, true);
    }
    (void)stream->write_all(frame(Noun::cell(Atom::from_u64(0), Atom::from_u64(0))));
    stream->close();
    if (mode == "exit") fake.exit_now(0, true);
    return;
  }

  const std::string replies = script.setting("replies", "answer");
  if (replies == "never") Fake::block_forever();
  if (replies == "close") return;
  if (replies == "garbage") {
    // A body that announces more than it sends: the reader sees the end of data mid-body.
    (void)stream->write_all(std::string("\0\x10\0\0\0\x01\x02", 7));
    return;
  }
  Noun reply;
  if (what.kind == "access-code" || what.kind == "recode") {
    std::lock_guard lock(fake.mutex);
    if (what.kind == "recode") fake.code = script.setting("recode", "fipfes-fipfes-fipfes-fipfes");
    reply = Noun::cell(Atom::from_u64(0), term(fake.code));
  } else if (what.kind == "version") {
    reply = version_reply(script);
  } else if (what.kind == "meld") {
    reply = Noun::cell(Atom::from_u64(0), term("success"));
  } else {
    reply = Noun::cell(Atom::from_u64(0), term("done"));
  }
  (void)stream->write_all(frame(reply));
}

}  // namespace

Request classify_request(const Noun& request) {
  // Khan: [0 %fyrd %base %khan-eval %noun %ted-eval thread 0].
  static constexpr std::array<std::string_view, 6> kHeads = {"",          "fyrd", "base",
                                                             "khan-eval", "noun", "ted-eval"};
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
    if (last && last->tail().as_atom() && last->tail().as_atom()->is_zero()) {
      auto thread = text_of(last->head());
      if (thread) {
        std::string kind = "thread";
        if (*thread == kDrumExit) kind = "drum-exit";
        if (*thread == kAccessCode) kind = "access-code";
        if (*thread == kRecode) kind = "recode";
        if (*thread == kVersion) kind = "version";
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
      return {"pack", std::nullopt};
    }
  }
  return {"unknown", std::nullopt};
}

std::expected<std::string, std::string> start_conn(Fake& fake) {
#ifdef _WIN32
  const std::string path =
      "\\\\.\\pipe\\fake-urbit-" + std::to_string(platform::current_process_id()) + "-conn";
#else
  std::string path = (fake.pier / ".urb" / "conn.sock").string();
  // A socket path holds at most 107 bytes; deep test folders fall back to a short one.
  if (path.size() > 100)
    path = "/tmp/fake-urbit-" + std::to_string(platform::current_process_id()) + ".sock";
#endif
  auto listener = platform::listen_conn(path);
  if (!listener) return std::unexpected(listener.error());
  serve_clients(fake, std::move(*listener), serve);
  return path;
}

}  // namespace zorvek::fake_urbit

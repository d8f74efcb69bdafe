// The conn transport against the stand-in runtime's endpoint, and what the stand-in answers.
#include <gtest/gtest.h>

#include <fstream>

#include "noun/cue.hpp"
#include "noun/jam.hpp"
#include "platform/conn_transport.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

using noun::Atom;
using noun::Noun;
using testing::Collector;
using testing::FakeStart;
using testing::TempDir;

constexpr std::string_view kDrumExit =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (poke-our %hood %drum-exit !>(~))  (pure:m !>(~))";
// The (slag 1 ...) drops the first character of the printed code, its leading ~, so the answer is
// a code without it.
constexpr std::string_view kAccessCode =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  code=@p  bind:m  (scry @p "
    "/j/code/(scot %p our))  (pure:m !>((crip (slag 1 (scow %p code)))))";

// Builds the request from the inside out, since each step puts a new head in front of the chain.
// The heads are therefore listed in reverse, and the result is [0 %fyrd %base %khan-eval %noun
// %ted-eval thread 0].
Noun khan(std::string_view thread) {
  Noun chain = Noun::cell(Atom::from_bytes(thread), Atom::from_u64(0));
  for (const char* head : {"ted-eval", "noun", "khan-eval", "base", "fyrd"}) {
    chain = Noun::cell(Atom::from_bytes(head), chain);
  }
  return Noun::cell(Atom::from_u64(0), chain);
}

// A message is one zero byte, the length of the jammed noun in four bytes, lowest first, and then
// the jammed bytes themselves.
std::string frame(const Noun& request) {
  const Atom jammed = noun::jam(request);
  const auto& bytes = jammed.bytes();
  std::string out(1, '\0');
  // For 300 bytes (0x12C) this adds 2C 01 00 00, and the whole frame comes to 305 bytes.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bytes.size() >> (8 * i)) & 0xFF));
  out.append(bytes.begin(), bytes.end());
  return out;
}

// One exchange as the program makes it; the reply noun, or the step that failed.
std::expected<Noun, std::string> conn_exchange(const std::string& endpoint, const Noun& request) {
  // Each call opens a stream of its own. The word put before an error names the step that failed,
  // and the broken-reply cases compare that text.
  auto stream = connect_conn(endpoint);
  if (!stream) return std::unexpected("connect: " + stream.error());
  if (auto wrote = (*stream)->write_all(frame(request)); !wrote) return std::unexpected("write");
  // Five bytes are the leading byte and the four length bytes, which is why the length is read
  // from index 1 on.
  auto header = read_exact(**stream, 5);
  if (!header) return std::unexpected("header: " + header.error());
  std::uint32_t size = 0;
  // The cast to unsigned char comes first because plain char may be signed: a byte of 0xC8 would
  // otherwise widen to 0xFFFFFFC8 and spoil the higher bytes of the size.
  for (int i = 0; i < 4; ++i)
    size |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
  auto body = read_exact(**stream, size);
  if (!body) return std::unexpected("body: " + body.error());
  auto reply = noun::cue(Atom::from_bytes(*body));
  if (!reply) return std::unexpected("cue");
  return *reply;
}

// Follows the tails to the end, so [a b c] gives the text of c. The loop stops at the first noun
// that is not a cell, so as_atom has an atom to return.
std::string last_atom_text(const Noun& noun) {
  const Noun* at = &noun;
  while (const auto* cell = at->as_cell()) at = &cell->tail();
  const auto& bytes = at->as_atom()->bytes();
  return std::string(bytes.begin(), bytes.end());
}

// If the start fails or no endpoint line arrives, endpoint stays empty. Cases check it before they
// touch child, which may be null.
struct RunningFake {
  std::unique_ptr<Child> child;
  std::unique_ptr<Collector> out;
  std::string endpoint;
};

RunningFake start_with_conn(const TempDir& dir, const std::string& settings) {
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.args = {"-t", (dir.path() / "zod").string()};
  start.err = StdioKind::Null;
  // The settings come first so that they hold when the endpoint opens. The wait at the end keeps
  // the runtime up until it is told to exit or is killed.
  start.script = settings + "\nconn\nwait\n";
  RunningFake fake;
  fake.child = testing::start_fake(start);
  if (!fake.child) return fake;
  fake.out = std::make_unique<Collector>(fake.child->take_stdout());
  const std::string prefix = "conn: listening on ";
  // Waiting for the newline ensures that the path is complete before it is cut out.
  if (fake.out->wait_for("\n", std::chrono::seconds(20))) {
    const std::string text = fake.out->text();
    const auto at = text.find(prefix);
    if (at != std::string::npos) {
      // The prefix is 19 characters long. With it at position 0 and a newline at 25, the path has
      // 25 - 0 - 19 = 6 characters.
      fake.endpoint = text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size());
    }
  }
  return fake;
}

TEST(Conn, AThreadRequestIsAnsweredAndRecorded) {
  TempDir dir;
  auto fake = start_with_conn(dir, "set code sampel-ticlyt-migfun-falmel");
  ASSERT_FALSE(fake.endpoint.empty());
  auto reply = conn_exchange(fake.endpoint, khan(kAccessCode));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(last_atom_text(*reply), "sampel-ticlyt-migfun-falmel");
  // A second request opens a connection of its own.
  auto again = conn_exchange(
      fake.endpoint, Noun::cell(Atom::from_u64(0),
                                Noun::cell(Atom::from_bytes("urth"), Atom::from_bytes("pack"))));
  ASSERT_TRUE(again.has_value()) << again.error();
  const auto requests = fake_urbit::records_of(dir.path() / "record.jsonl", "conn");
  // Two exchanges leave two records, in the order they were made. The second request is a plain [0
  // %urth %pack] and not a thread, and it is recorded under its own kind.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["kind"], "access-code");
  EXPECT_EQ(requests[1]["kind"], "pack");
  (void)fake.child->kill();
  (void)fake.child->wait();
}

TEST(Conn, TheDrumExitRequestEndsTheShipAndItsLock) {
  TempDir dir;
  auto fake = start_with_conn(dir, "");
  ASSERT_FALSE(fake.endpoint.empty());
  // Checked beforehand so that the missing lock at the end proves a removal.
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "zod" / ".urb" / "lock"));
  auto reply = conn_exchange(fake.endpoint, khan(kDrumExit));
  EXPECT_TRUE(reply.has_value()) << reply.error();
  // The lock is looked at only after the process has ended, as the runtime may still be cleaning
  // up when its reply arrives.
  EXPECT_EQ(fake.child->wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "zod" / ".urb" / "lock"));
}

TEST(Conn, AShipThatIgnoresTheDrumExitKeepsRunning) {
  TempDir dir;
  auto fake = start_with_conn(dir, "set shutdown ignore");
  ASSERT_FALSE(fake.endpoint.empty());
  EXPECT_TRUE(conn_exchange(fake.endpoint, khan(kDrumExit)).has_value());
  // try_wait does not block, and an empty optional inside its result means that the child has not
  // exited.
  EXPECT_EQ(fake.child->try_wait().value(), std::optional<int>());
  (void)fake.child->kill();
  (void)fake.child->wait();
}

TEST(Conn, ABrokenReplyEndsInEndOfData) {
  struct Case {
    const char* mode;
    const char* error;
  };
  // With close the stream ends before any of the 5 header bytes. With garbage the header arrives
  // and announces 16 bytes, of which 2 follow.
  for (const Case& c : {Case{"close", "header: end of data after 0 of 5 bytes"},
                        Case{"garbage", "body: end of data after 2 of 16 bytes"}}) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    auto fake = start_with_conn(dir, std::string("set replies ") + c.mode);
    ASSERT_FALSE(fake.endpoint.empty());
    auto reply = conn_exchange(fake.endpoint, khan(kAccessCode));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), c.error);
    (void)fake.child->kill();
    (void)fake.child->wait();
  }
}

TEST(Conn, OnlyAConnEndpointIsEverOpened) {
  TempDir dir;
  const auto plain = dir.path() / "not-a-socket";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // connection attempts.
  std::ofstream(plain) << "keep me";
  // On the Unix side these paths all exist, being a file, a folder and a device, so they are
  // refused for what they are and not for being absent. The Windows list has a pipe prefix without
  // a name, a pipe on another machine and a device.
  const auto refused =
      testing::on_windows()
          ? std::vector<std::string>{plain.string(), "\\\\.\\pipe\\", "\\\\server\\pipe\\x", "NUL"}
          : std::vector<std::string>{plain.string(), dir.path().string(), "/dev/null"};
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    auto stream = connect_conn(path);
    ASSERT_FALSE(stream.has_value());
    EXPECT_NE(stream.error().find("(os error "), std::string::npos) << stream.error();
  }
  // An open that truncates would leave this file empty, so reading the text back shows that the
  // refusal came earlier.
  std::ifstream back(plain);
  std::string kept;
  std::getline(back, kept);
  EXPECT_EQ(kept, "keep me") << "refusing must not have opened the file for writing";
  const auto missing = testing::on_windows() ? std::string("\\\\.\\pipe\\zorvek-no-such-pipe")
                                             : (dir.path() / "gone.sock").string();
  EXPECT_FALSE(connect_conn(missing).has_value());
}

}  // namespace
}  // namespace zorvek::platform

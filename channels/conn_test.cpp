/*
 * Checks the bytes a request becomes on the conn pipe and the rule that picks an access code out
 * of a reply noun. Nothing here opens a pipe: requests are built with `khan_thread_request`,
 * framed with `conn_frame` and decoded again with `cue`, while reply nouns are built by hand and
 * given to `extract_access_code`. The expected sizes and the hash are literals, so a change to a
 * thread text has to be made here as well.
 */
#include "channels/conn.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/stable_hash.hpp"
#include "channels/access_code.hpp"
#include "channels/threads.hpp"
#include "noun/cue.hpp"

namespace zorvek::channels {
namespace {

using noun::Atom;
using noun::Noun;

TEST(ConnFrame, EveryThreadRequestIsFramedByteForByte) {
  struct Case {
    const char* name;
    std::string_view thread;
    std::size_t thread_bytes;
  };
  // The sizes count the thread text, not the frame: the 149 bytes of the access code thread travel
  // in a frame of 195.
  const Case cases[] = {{"access code", kAccessCodeThread, 149},
                        {"recode", kRecodeThread, 234},
                        {"version", kVersionThread, 165},
                        {"kelvin", kKelvinThread, 171},
                        {"drum exit", kDrumExitThread, 87}};
  std::string all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.thread.size(), c.thread_bytes);
    const Noun request = khan_thread_request(c.thread);
    const std::string frame = conn_frame(request);
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(frame[0], '\0');
    // Without the casts to `unsigned char`, a byte such as 0xbe could widen as a negative number
    // and set the higher bits. For the access code frame the bytes be 00 00 00 give 190, which is
    // 195 less the 5 header bytes.
    const std::size_t length =
        static_cast<unsigned char>(frame[1]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(frame[2])) << 8) |
        (static_cast<std::size_t>(static_cast<unsigned char>(frame[3])) << 16) |
        (static_cast<std::size_t>(static_cast<unsigned char>(frame[4])) << 24);
    EXPECT_EQ(length, frame.size() - 5);
    EXPECT_NE(frame.back(), '\0') << "the jam atom has no trailing zero byte";
    auto back = noun::cue(Atom::from_bytes(std::string_view(frame).substr(5)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, request);
    all += frame;
  }
  const std::string code_frame = conn_frame(khan_thread_request(kAccessCodeThread));
  EXPECT_EQ(code_frame.size(), 195u);
  // The explicit 5 is needed because the literal starts with a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(code_frame.substr(0, 5), std::string("\x00\xbe\x00\x00\x00", 5));
  // Pins all five frames: a changed thread text or noun shape changes this.
  EXPECT_EQ(base::hex16(base::stable_hash(all)), "4e961cac503b2dd1");
}

TEST(ConnFrame, TheKhanRequestIsTheSevenCellChain) {
  const Noun request = khan_thread_request("abc");
  const char* heads[] = {"", "fyrd", "base", "khan-eval", "noun", "ted-eval", "abc"};
  const Noun* at = &request;
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    const noun::Cell* cell = at->as_cell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->head(), Noun(Atom::from_bytes(std::string_view(head))));
    // Points into `request`, which outlives the loop, so no noun is copied on the way down.
    at = &cell->tail();
  }
  EXPECT_EQ(*at, Noun(Atom::from_u64(0)));
}

Noun t(std::string_view text) {
  return Atom::from_bytes(text);
}

TEST(AccessCode, OnlyAPlausibleCodeAtTheEndOfTheTailsIsTaken) {
  struct Case {
    const char* name;
    Noun reply;
    std::optional<std::string> code;
  };
  // Only tails are followed, so a cell of a code and 0 ends at the 0 and gives nothing. The length
  // limit lies between 64 characters, still taken, and 65.
  const Case cases[] = {
      {"bare atom", t("lidlut-tabwed"), "lidlut-tabwed"},
      {"tagged", Noun::cell(Atom::from_u64(0), Noun::cell(t("noun"), t("fipfes-fipfes"))),
       "fipfes-fipfes"},
      {"heads never examined", Noun::cell(Noun::cell(t("x"), t("y")), t("code")), "code"},
      {"last tail 0", Noun::cell(t("code"), Atom::from_u64(0)), std::nullopt},
      {"zero", Atom::from_u64(0), std::nullopt},
      {"blank inside", t("lidlut tabwed"), std::nullopt},
      {"control character", t("lidlut\ttabwed"), std::nullopt},
      {"DEL", t("lidlut\x7F"), std::nullopt},
      {"non-ASCII", t("lidlut-t\xC3\xA4"), std::nullopt},
      {"invalid UTF-8", t("lidlut\xFF"), std::nullopt},
      {"printable punctuation", t("~!{}"), "~!{}"},
      {"64 characters", t(std::string(64, 'c')), std::string(64, 'c')},
      {"65 characters", t(std::string(65, 'c')), std::nullopt},
      {"100 MiB of printable text", t(std::string(100u << 20, 'c')), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract_access_code(c.reply), c.code);
  }
}

TEST(AccessCode, AReplyOfAnyLengthIsWalkedWithoutRecursion) {
  Noun reply = t("sampel-code");
  // Each pass makes the previous noun the tail of a new cell, which leaves the code under 100000
  // cells; one stack frame per cell could exhaust the stack.
  for (int i = 0; i < 100000; ++i) reply = Noun::cell(Atom::from_u64(0), reply);
  EXPECT_EQ(extract_access_code(reply), "sampel-code");
}

}  // namespace
}  // namespace zorvek::channels

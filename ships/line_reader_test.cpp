/*
 * Feeds scripted pieces through a fake pipe into a `LineReader` and checks what comes out. The
 * table tests turn each outcome into a short text, so that a whole case, its end included, is one
 * list to compare. Two more tests call the reader directly: one sends 10 MiB through it and joins
 * the pieces again, the other closes it with a line still to come.
 */
#include "ships/line_reader.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zorvek::ships {
namespace {

// Hands out the given pieces, one per read (a piece longer than the buffer is cut); nothing
// stands for a read error. After the last piece the output has ended.
class PiecesPipe : public platform::PipeReader {
 public:
  explicit PiecesPipe(std::vector<std::optional<std::string>> pieces)
      : pieces_(pieces.begin(), pieces.end()) {}
  // Returns 0 for the end of the output, so a piece must not be empty: it would give 0 as well,
  // with others still waiting behind it.
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    if (pieces_.empty()) return 0;
    auto& piece = pieces_.front();
    if (!piece) {
      // The error is used up by this read, so the next one goes on with the following piece; that
      // is how a case can expect lines after a failure.
      pieces_.pop_front();
      return std::unexpected("Input/output error (os error 5)");
    }
    const std::size_t n = std::min(buffer.size(), piece->size());
    piece->copy(buffer.data(), n);
    piece->erase(0, n);
    if (piece->empty()) pieces_.pop_front();
    return n;
  }

 private:
  std::deque<std::optional<std::string>> pieces_;
};

std::string describe(LineRead got, const std::string& line) {
  switch (got) {
    case LineRead::Line:
      return "line:" + line;
    case LineRead::NotUtf8:
      return "not-utf8";
    case LineRead::Failed:
      return "failed";
    case LineRead::End:
      return "end";
  }
  return "?";
}

std::vector<std::string> read_all(std::vector<std::optional<std::string>> pieces) {
  LineReader reader(std::make_unique<PiecesPipe>(std::move(pieces)));
  std::vector<std::string> seen;
  std::string line;
  // No case expects more than four outcomes; a reader that never reports the end gives a wrong
  // list here instead of a test that hangs.
  for (int guard = 0; guard < 100; ++guard) {
    const auto got = reader.next(line);
    seen.push_back(describe(got, line));
    if (got == LineRead::End) break;
  }
  return seen;
}

TEST(LineReader, SplitsOnLineFeedAndKeepsWhatTheRuntimeWrote) {
  using Pieces = std::vector<std::optional<std::string>>;
  using Seen = std::vector<std::string>;
  // 24,593 bytes: more than three full buffers, so the line has to be put together from several
  // reads, yet below `kMaxLineBytes`, so it still comes as one line.
  const std::string long_line(3 * kLineBufferBytes + 17, 'x');
  struct Case {
    const char* what;
    Pieces pieces;
    Seen seen;
  } cases[] = {
      {"nothing at all", {}, {"end"}},
      {"plain lines", {"a\nb\n"}, {"line:a", "line:b", "end"}},
      {"one CR before LF is dropped", {"abc\r\n"}, {"line:abc", "end"}},
      {"only one CR is dropped", {"abc\r\r\n"}, {"line:abc\r", "end"}},
      {"a lone CR does not end a line", {"a\rb\n"}, {"line:a\rb", "end"}},
      {"empty lines are delivered", {"\n\r\n\n"}, {"line:", "line:", "line:", "end"}},
      {"an unterminated last line stays as it is", {"a\nlast\r"}, {"line:a", "line:last\r", "end"}},
      {"a line split over reads",
       {"ur", "bit 3", ".1\r", "\nx\n"},
       {"line:urbit 3.1", "line:x", "end"}},
      {"CR and LF in different reads", {"abc\r", "\n"}, {"line:abc", "end"}},
      {"a line longer than the buffer",
       {long_line + "\nnext\n"},
       {"line:" + long_line, "line:next", "end"}},
      {"bad UTF-8 drops that line only",
       {"ok\n\xFF\xFEz\nafter\n"},
       {"line:ok", "not-utf8", "line:after", "end"}},
      {"a cut sequence at the end", {"\xE2\x82"}, {"not-utf8", "end"}},
      {"UTF-8 split over reads", {"h\xC3", "\xA9llo\n"}, {"line:h\u00E9llo", "end"}},
      {"a read error drops the line so far",
       {"par", std::nullopt, "tial\nnext\n"},
       {"failed", "line:tial", "line:next", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.pieces), c.seen) << c.what;
}

// A line longer than a reader holds comes in pieces that together are the line, each valid text.
TEST(LineReader, HandsOutALongLineInBoundedPiecesCutBetweenCharacters) {
  using Pieces = std::vector<std::optional<std::string>>;
  using Seen = std::vector<std::string>;
  const std::string full(kMaxLineBytes, 'x');
  // After 65,535 bytes only the first byte of a multi-byte character would fit, so the piece must
  // stop there and the whole character opens the next one. A CR in that last place stays undecided
  // until the byte after it is seen: LF makes it part of the line ending, anything else makes it
  // text.
  const std::string short_by_one(kMaxLineBytes - 1, 'x');
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    const char* what;
    Pieces pieces;
    Seen seen;
  } cases[] = {
      {"a line of exactly the bound is one line", {full + "\n"}, {"line:" + full, "end"}},
      {"one byte more is a second piece", {full + "y\n"}, {"line:" + full, "line:y", "end"}},
      {"a full last piece leaves no empty line behind",
       {full + "\r\nnext\n"},
       {"line:" + full, "line:next", "end"}},
      {"a character is never cut",
       {short_by_one + euro + "z\n"},
       {"line:" + short_by_one, "line:" + euro + "z", "end"}},
      {"a two-byte character at the edge",
       {short_by_one + "\xC3\xA9\n"},
       {"line:" + short_by_one, "line:\xC3\xA9", "end"}},
      {"a CR LF ending right at the bound",
       {short_by_one + "\r\n"},
       {"line:" + short_by_one, "end"}},
      {"a CR at the edge goes on with the rest of the line",
       {short_by_one + "\r\r\n"},
       {"line:" + short_by_one, "line:\r", "end"}},
      {"output without any line feed ends in its last piece",
       {full, full, "tail"},
       {"line:" + full, "line:" + full, "line:tail", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.pieces), c.seen) << c.what;
}

// 10 MiB without a line feed, with multi-byte characters throughout: every piece is bounded and
// valid, and the pieces give back every byte.
TEST(LineReader, OutputThatNeverEndsALineIsAllDeliveredInBoundedPieces) {
  // The repeated text is 10 bytes long, so the bound falls at changing places in it. The first
  // 65,536 bytes end one byte into the four-byte character, which makes 65,535 the longest valid
  // first piece.
  std::string output;
  while (output.size() < 10u * 1024 * 1024) output += "ab\xE2\x82\xAC\xF0\x9F\x9A\x80z";
  LineReader reader(std::make_unique<PiecesPipe>(std::vector<std::optional<std::string>>{output}));
  std::string line, joined;
  std::size_t pieces = 0;
  for (;;) {
    const auto got = reader.next(line);
    if (got == LineRead::End) break;
    // Leaves the test at the first outcome that is not a line; the loop itself has no limit on its
    // calls.
    ASSERT_EQ(got, LineRead::Line) << "piece " << pieces;
    ASSERT_LE(line.size(), kMaxLineBytes);
    joined += line;
    ++pieces;
  }
  EXPECT_EQ(joined, output);
  // The output is exactly 10 MiB, which is 160 full pieces; a piece cut short before a character
  // can only raise the count.
  EXPECT_GE(pieces, output.size() / kMaxLineBytes);
}

TEST(LineReader, ClosingEndsTheOutput) {
  LineReader reader(
      std::make_unique<PiecesPipe>(std::vector<std::optional<std::string>>{"a\nb\n"}));
  std::string line;
  ASSERT_EQ(reader.next(line), LineRead::Line);
  // One read hands out both lines, so `b` has already left the pipe here; the end reported next
  // shows that closing drops buffered bytes too.
  reader.close();
  EXPECT_EQ(reader.next(line), LineRead::End);
}

}  // namespace
}  // namespace zorvek::ships

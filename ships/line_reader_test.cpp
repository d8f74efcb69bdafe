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
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    if (pieces_.empty()) return 0;
    auto& piece = pieces_.front();
    if (!piece) {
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

TEST(LineReader, ClosingEndsTheOutput) {
  LineReader reader(
      std::make_unique<PiecesPipe>(std::vector<std::optional<std::string>>{"a\nb\n"}));
  std::string line;
  ASSERT_EQ(reader.next(line), LineRead::Line);
  reader.close();
  EXPECT_EQ(reader.next(line), LineRead::End);
}

}  // namespace
}  // namespace zorvek::ships

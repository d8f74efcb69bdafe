// Reading a runtime's output pipe line by line.
//
// One 8,192-byte buffer per reader, and at most `kMaxLineBytes` (64 KiB) of one line held at a
// time, whatever the runtime writes: a longer line, or output that never ends a line, is handed
// out in pieces of at most 64 KiB, each cut where a character ends, so nothing of the output is
// lost and a cut never makes a piece invalid text. A line ends at LF, which is removed together
// with one CR right before it. A last line that the output ends without an LF is delivered as it
// is (a CR at its end stays). A line (or piece) must be valid UTF-8: one that is not is reported
// as such and its bytes are gone.
//
//   ships::LineReader reader(std::move(pipe));
//   std::string line;
//   for (;;) {
//     auto got = reader.next(line);
//     if (got == ships::LineRead::Line) handle(line);
//     else if (got == ships::LineRead::NotUtf8) continue;
//     else break;   // End or Failed
//   }
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/process.hpp"

namespace zorvek::ships {

enum class LineRead {
  Line,     // `line` holds the next line, or the next piece of a long one
  NotUtf8,  // a line was read but is not valid UTF-8; it is dropped
  Failed,   // the pipe reported an error; the bytes of the line so far are dropped
  End,      // the output has ended (and nothing is left)
};

inline constexpr std::size_t kLineBufferBytes = 8192;
// The most of one line that a reader holds; a longer line comes in pieces of at most this size.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class LineReader {
 public:
  explicit LineReader(std::unique_ptr<platform::PipeReader> pipe);

  // Reads the next line, or the next piece of a line longer than `kMaxLineBytes`, into `line`
  // (its old content is replaced).
  LineRead next(std::string& line);

  // Closes the pipe's read end; `next` then reports the end.
  void close();

 private:
  // `line` is full: cuts it where its last whole character ends and keeps the rest for the next
  // piece.
  void cut_piece(std::string& line);

  std::unique_ptr<platform::PipeReader> pipe_;
  std::array<char, kLineBufferBytes> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::string carry_;       // the bytes of a character that a cut piece could not end with
  bool continued_ = false;  // the last piece was cut from a line that goes on
};

}  // namespace zorvek::ships

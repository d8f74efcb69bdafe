// Reading a runtime's output pipe line by line.
//
// One 8,192-byte buffer per reader; a line is read whole however long it is. A line ends at LF,
// which is removed together with one CR right before it. A last line that the output ends without
// an LF is delivered as it is (a CR at its end stays). A line must be valid UTF-8: one that is not
// is reported as such and its bytes are gone.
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
  Line,     // `line` holds the next line
  NotUtf8,  // a line was read but is not valid UTF-8; it is dropped
  Failed,   // the pipe reported an error; the bytes of the line so far are dropped
  End,      // the output has ended (and nothing is left)
};

inline constexpr std::size_t kLineBufferBytes = 8192;

class LineReader {
 public:
  explicit LineReader(std::unique_ptr<platform::PipeReader> pipe);

  // Reads the next line into `line` (its old content is replaced).
  LineRead next(std::string& line);

  // Closes the pipe's read end; `next` then reports the end.
  void close();

 private:
  std::unique_ptr<platform::PipeReader> pipe_;
  std::array<char, kLineBufferBytes> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zorvek::ships

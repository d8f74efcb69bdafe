#include "ships/line_reader.hpp"

#include <cstring>

#include "base/text.hpp"

namespace zorvek::ships {

LineReader::LineReader(std::unique_ptr<platform::PipeReader> pipe) : pipe_(std::move(pipe)) {}

LineRead LineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    if (start_ < end_) {
      const char* from = buffer_.data() + start_;
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
      if (lf) {
        line.append(from, lf);
        start_ += static_cast<std::size_t>(lf - from) + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return base::is_valid_utf8(line) ? LineRead::Line : LineRead::NotUtf8;
      }
      line.append(from, end_ - start_);
      start_ = end_ = 0;
    }
    if (!pipe_) break;
    auto got = pipe_->read(buffer_);
    if (!got) {
      line.clear();
      return LineRead::Failed;
    }
    if (*got == 0) break;
    start_ = 0;
    end_ = *got;
  }
  if (line.empty()) return LineRead::End;
  return base::is_valid_utf8(line) ? LineRead::Line : LineRead::NotUtf8;
}

void LineReader::close() {
  pipe_.reset();
  start_ = end_ = 0;
}

}  // namespace zorvek::ships

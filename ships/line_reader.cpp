#include "ships/line_reader.hpp"

#include <cstring>

#include "base/text.hpp"

namespace zorvek::ships {

namespace {

LineRead judged(const std::string& line) {
  return base::is_valid_utf8(line) ? LineRead::Line : LineRead::NotUtf8;
}

// The bytes of the UTF-8 sequence that `lead` begins; 1 for a byte that begins none.
std::size_t sequence_bytes(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

LineReader::LineReader(std::unique_ptr<platform::PipeReader> pipe) : pipe_(std::move(pipe)) {}

void LineReader::cut_piece(std::string& line) {
  std::size_t cut = line.size();
  // A character whose last bytes have not come yet moves whole to the next piece.
  for (std::size_t back = 1; back <= 4 && back <= line.size(); ++back) {
    const auto byte = static_cast<unsigned char>(line[line.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    if (sequence_bytes(byte) > back) cut = line.size() - back;
    break;
  }
  // A CR may be the first half of this line's CR LF ending; it waits for the next piece too.
  if (cut > 1 && line[cut - 1] == '\r') --cut;
  carry_.assign(line, cut);
  line.resize(cut);
}

LineRead LineReader::next(std::string& line) {
  line.clear();
  line.swap(carry_);
  for (;;) {
    if (start_ < end_) {
      const char* from = buffer_.data() + start_;
      const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
      const std::size_t room = kMaxLineBytes - line.size();
      const std::size_t before_lf = lf ? static_cast<std::size_t>(lf - from) : end_ - start_;
      if (lf && before_lf <= room) {
        line.append(from, before_lf);
        start_ += before_lf + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that filled its last piece exactly ends here: there is no empty piece after it.
        const bool nothing_after_cut = continued_ && line.empty();
        continued_ = false;
        if (nothing_after_cut) continue;
        return judged(line);
      }
      if (before_lf >= room) {
        line.append(from, room);
        start_ += room;
        cut_piece(line);
        continued_ = true;
        return judged(line);
      }
      line.append(from, before_lf);
      start_ = end_ = 0;
    }
    if (!pipe_) break;
    auto got = pipe_->read(buffer_);
    if (!got) {
      line.clear();
      carry_.clear();
      continued_ = false;
      return LineRead::Failed;
    }
    if (*got == 0) break;
    start_ = 0;
    end_ = *got;
  }
  if (line.empty()) return LineRead::End;
  return judged(line);
}

void LineReader::close() {
  pipe_.reset();
  start_ = end_ = 0;
  carry_.clear();
  continued_ = false;
}

}  // namespace zorvek::ships

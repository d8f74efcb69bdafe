// A tar reader fed piece by piece: ustar, GNU long names and pax `path` and `size` records.
//
// Bytes go in as they arrive (`feed`), in pieces of any size; entries come out in archive order
// through the handler, and nothing but the current 512-byte block and a long name or pax record
// is kept. The handler picks one entry, whose data it then receives; everything after that
// entry is ignored.
//
//   runtime::TarReader tar({.on_entry = [](const TarEntry& e) { return wanted(e); },
//                           .on_data = [&](std::string_view piece) { write(piece); }});
//   tar.feed(bytes) ...; tar.finish();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::runtime {

struct TarEntry {
  std::string path;  // as stored, after long-name and pax records; bytes, not checked as UTF-8
  char type = '0';   // the header's type flag ('\0' is normalised to '0')
  std::uint64_t size = 0;

  // A plain file: type '0' or '7' whose stored path does not end in '/' (old archives marked
  // folders only that way).
  [[nodiscard]] bool is_regular_file() const;
};

class TarReader {
 public:
  struct Handler {
    // An entry begins: true takes it (its data goes to on_data, and the archive is read no
    // further once it is complete); false skips it.
    std::function<bool(const TarEntry&)> on_entry;
    std::function<void(std::string_view piece)> on_data;
  };

  explicit TarReader(Handler handler);

  // The next bytes of the archive. After a failure, or once the taken entry is complete or the
  // archive has ended, further bytes are ignored.
  [[nodiscard]] std::expected<void, std::string> feed(std::string_view bytes);

  // The input has ended: an error unless it ended at the end of the archive (a zero block, or
  // between entries on a block boundary) or after the taken entry.
  [[nodiscard]] std::expected<void, std::string> finish() const;

  // An entry was taken and all of its data has been handed over.
  [[nodiscard]] bool taken_complete() const { return state_ == State::Done && taken_; }
  // An entry was taken and its data is still coming.
  [[nodiscard]] bool taking() const { return state_ == State::Data && taking_; }

 private:
  enum class State { Header, Meta, Data, Padding, Done };

  std::expected<void, std::string> on_header();
  std::expected<void, std::string> on_meta();
  void end_data();

  Handler handler_;
  State state_ = State::Header;
  std::array<char, 512> block_{};
  std::size_t block_filled_ = 0;
  char meta_type_ = 0;
  std::string meta_;
  std::uint64_t meta_left_ = 0;
  std::uint64_t data_left_ = 0;
  std::uint64_t padding_left_ = 0;
  bool taking_ = false;
  bool taken_ = false;
  std::optional<std::string> long_name_;
  std::optional<std::string> pax_path_;
  std::optional<std::uint64_t> pax_size_;
};

}  // namespace zorvek::runtime

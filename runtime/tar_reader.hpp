// A tar reader over a byte stream: ustar, GNU long names and pax `path` and `size` records.
//
// Entries come in archive order; an entry's data is read (or skipped, when the caller moves on)
// before the next header, so nothing but the current 512-byte block is kept.
//
//   runtime::TarReader tar([&](std::span<char> out) { return gz.read(out); });
//   while (auto entry = tar.next()) {
//     if (!*entry) break;                      // end of archive
//     ... (*entry)->path, (*entry)->type ...
//     tar.read_data(buffer);                   // the entry's bytes, 0 at its end
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  // Reads up to out.size() bytes; 0 at the end of the stream.
  using Source = std::function<std::expected<std::size_t, std::string>(std::span<char>)>;

  explicit TarReader(Source source);

  // The next entry, nothing at the end of the archive (a zero block, or the stream ending on a
  // block boundary), or the reason the archive cannot be read.
  [[nodiscard]] std::expected<std::optional<TarEntry>, std::string> next();

  // Up to out.size() bytes of the current entry's data; 0 once it is all read.
  [[nodiscard]] std::expected<std::size_t, std::string> read_data(std::span<char> out);

 private:
  std::expected<bool, std::string> read_exact(std::span<char> out);  // false: clean end
  std::expected<void, std::string> skip(std::uint64_t bytes);
  std::expected<std::string, std::string> read_whole_data(std::uint64_t size);

  Source source_;
  std::vector<char> scratch_;  // for skipping data nobody reads
  std::uint64_t data_left_ = 0;
  std::uint64_t padding_left_ = 0;
  bool ended_ = false;
};

}  // namespace zorvek::runtime

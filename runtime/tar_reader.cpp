/*
 * Reads a tar archive as a state machine that can pause at any byte. feed collects a 512-byte
 * header, on_header decides what follows it, and the bytes after it pass through Meta or Data,
 * then Padding, back to Header. Long-name and pax entries leave overrides behind that the next
 * ordinary entry uses up. Done is reached by a zero block or by the end of the entry the handler
 * took, and feed then drops whatever is left.
 */
#include "runtime/tar_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

namespace zorvek::runtime {

namespace {

constexpr std::size_t kBlock = 512;
// Long-name and pax records are small; a header claiming more is damage, not a file name.
constexpr std::uint64_t kMaxMetaSize = 1024 * 1024;

// A field that fills its whole width has no terminating NUL; find then gives npos and substr keeps
// all of it.
std::string_view field(const std::array<char, kBlock>& block, std::size_t offset,
                       std::size_t length) {
  std::string_view text(block.data() + offset, length);
  return text.substr(0, text.find('\0'));
}

// Reads octal text or GNU base-256. A blank field counts as 0; stray characters or a value beyond
// 64 bits give nullopt.
std::optional<std::uint64_t> parse_numeric(const std::array<char, kBlock>& block,
                                           std::size_t offset, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data() + offset);
  if (bytes[0] & 0x80) {
    // GNU base-256: big-endian with the top bit of the first byte as the marker.
    std::uint64_t value = bytes[0] & 0x7f;
    for (std::size_t i = 1; i < length; ++i) {
      // Tested before the shift, which would push the top eight bits out. Bytes 80 00 01 00 in hex
      // give 256.
      if (value >> 56) return std::nullopt;
      value = (value << 8) | bytes[i];
    }
    return value;
  }
  std::string_view text(block.data() + offset, length);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  // The explicit length keeps the NUL in the search set; a plain literal would end before it.
  const auto stop = text.find_first_of(std::string_view(" \0", 2));
  text = text.substr(0, stop);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
  // from_chars stops quietly at the first character that is not octal, so the end is checked as
  // well: 128 would otherwise be read as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool checksum_ok(const std::array<char, kBlock>& block) {
  const auto stored = parse_numeric(block, 148, 8);
  if (!stored) return false;
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The checksum field itself counts as eight spaces, because the sum is taken before the field
    // is filled in.
    const char c = (i >= 148 && i < 156) ? ' ' : block[i];
    unsigned_sum += static_cast<unsigned char>(c);
    signed_sum += static_cast<signed char>(c);
  }
  // Some old writers summed signed chars; both forms are accepted, as other readers do.
  return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

struct PaxOverrides {
  std::optional<std::string> path;
  std::optional<std::uint64_t> size;
};

// Bytes from the end of the data to the next block boundary: 1300 leaves 276 in its last block and
// needs 236. The outer remainder turns 512 into 0 for exact multiples.
std::uint64_t padding_of(std::uint64_t size) {
  return (kBlock - size % kBlock) % kBlock;
}

// Records are "<length> <key>=<value>\n", the length counting the whole record.
std::expected<PaxOverrides, std::string> parse_pax(std::string_view data) {
  PaxOverrides result;
  while (!data.empty()) {
    const auto space = data.find(' ');
    std::size_t length = 0;
    // A length of at least space + 2 keeps the subtraction below from wrapping, and one within
    // data keeps the newline test in bounds.
    if (space == std::string_view::npos ||
        std::from_chars(data.data(), data.data() + space, length).ec != std::errc() ||
        length <= space + 1 || length > data.size() || data[length - 1] != '\n') {
      return std::unexpected(std::string("damaged pax extended header"));
    }
    // For "12 path=a/b\n" the space is at 2, so this takes 12 - 2 - 2 = 8 characters from index 3:
    // path=a/b.
    const std::string_view record = data.substr(space + 1, length - space - 2);
    data.remove_prefix(length);
    const auto equals = record.find('=');
    if (equals == std::string_view::npos)
      return std::unexpected(std::string("damaged pax extended header"));
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if (key == "path") {
      result.path = std::string(value);
    } else if (key == "size") {
      std::uint64_t size = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (ec != std::errc() || end != value.data() + value.size()) {
        return std::unexpected(std::string("damaged pax extended header"));
      }
      result.size = size;
    }
  }
  return result;
}

}  // namespace

bool TarEntry::is_regular_file() const {
  return (type == '0' || type == '7') && !path.ends_with('/');
}

TarReader::TarReader(Handler handler) : handler_(std::move(handler)) {}

std::expected<void, std::string> TarReader::feed(std::string_view bytes) {
  while (!bytes.empty() && state_ != State::Done) {
    switch (state_) {
      case State::Header: {
        const std::size_t take = std::min(kBlock - block_filled_, bytes.size());
        std::copy_n(bytes.data(), take, block_.data() + block_filled_);
        block_filled_ += take;
        bytes.remove_prefix(take);
        if (block_filled_ == kBlock) {
          // Reset before on_header runs, so the next header starts at the front of the block and
          // finish sees a block boundary.
          block_filled_ = 0;
          if (auto done = on_header(); !done) return done;
        }
        break;
      }
      case State::Meta: {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(meta_left_, bytes.size()));
        meta_.append(bytes.substr(0, take));
        meta_left_ -= take;
        bytes.remove_prefix(take);
        if (meta_left_ == 0) {
          if (auto done = on_meta(); !done) return done;
        }
        break;
      }
      case State::Data: {
        // A size larger than what follows simply runs into the end of the input: an entry can
        // never end early and let its data be read as headers.
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(data_left_, bytes.size()));
        if (taking_) handler_.on_data(bytes.substr(0, take));
        data_left_ -= take;
        bytes.remove_prefix(take);
        if (data_left_ == 0) end_data();
        break;
      }
      case State::Padding: {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(padding_left_, bytes.size()));
        padding_left_ -= take;
        bytes.remove_prefix(take);
        if (padding_left_ == 0) state_ = State::Header;
        break;
      }
      case State::Done:
        break;
    }
  }
  return {};
}

std::expected<void, std::string> TarReader::finish() const {
  // A partly filled header, or input that stops within metadata, data or padding, counts as cut
  // short.
  if (state_ == State::Done || (state_ == State::Header && block_filled_ == 0)) return {};
  return std::unexpected(std::string("unexpected end of tar data"));
}

// Runs once an entry's data is used up. A taken entry goes straight to Done without waiting for
// its padding, so an archive cut right after it still finishes cleanly.
void TarReader::end_data() {
  if (taking_) {
    taking_ = false;
    taken_ = true;
    state_ = State::Done;
    return;
  }
  state_ = padding_left_ > 0 ? State::Padding : State::Header;
}

std::expected<void, std::string> TarReader::on_header() {
  const auto& block = block_;
  // Must come before the checksum test, which a zero block fails: its stored sum reads as 0, while
  // the eight assumed spaces add up to 8 × 32 = 256.
  if (std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; })) {
    state_ = State::Done;
    return {};
  }
  if (!checksum_ok(block)) return std::unexpected(std::string("tar header checksum mismatch"));
  const auto size = parse_numeric(block, 124, 12);
  if (!size) return std::unexpected(std::string("invalid size field in tar header"));

  char type = block[156];
  if (type == '\0') type = '0';
  if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
    if (*size > kMaxMetaSize)
      return std::unexpected(std::string("tar metadata entry is too large"));
    meta_type_ = type;
    meta_.clear();
    meta_left_ = *size;
    padding_left_ = padding_of(*size);
    state_ = State::Meta;
    // An empty record is handled at once, since feed calls on_meta only after consuming bytes in
    // Meta.
    if (meta_left_ == 0) return on_meta();
    return {};
  }

  TarEntry entry;
  entry.type = type;
  entry.size = pax_size_.value_or(*size);
  // A pax path wins over a GNU long name, and either one over the header's own fields.
  if (pax_path_) {
    entry.path = *pax_path_;
  } else if (long_name_) {
    entry.path = *long_name_;
  } else {
    entry.path = std::string(field(block, 0, 100));
    // Only POSIX ustar splits long paths into a prefix; the GNU header reuses those bytes.
    if (std::string_view(block.data() + 257, 6) == std::string_view("ustar\0", 6)) {
      const std::string_view prefix = field(block, 345, 155);
      if (!prefix.empty()) entry.path = std::string(prefix) + "/" + entry.path;
    }
  }
  // Overrides describe a single entry, so they are dropped here whether or not the handler takes
  // it; otherwise the next file would inherit them.
  long_name_.reset();
  pax_path_.reset();
  pax_size_.reset();
  // Links and devices carry no data whatever their size field says.
  const bool has_data = type != '1' && type != '2' && type != '3' && type != '4' && type != '6';
  data_left_ = has_data ? entry.size : 0;
  padding_left_ = padding_of(data_left_);
  // The handler sees the entry before its data, and entry.size is still the declared size even
  // where no data follows. Without an on_entry every entry is skipped.
  taking_ = handler_.on_entry && handler_.on_entry(entry);
  state_ = State::Data;
  // An empty entry ends here; waiting in Data would leave a taken empty file incomplete if no more
  // input came.
  if (data_left_ == 0) end_data();
  return {};
}

std::expected<void, std::string> TarReader::on_meta() {
  if (meta_type_ == 'L') {
    // The stored name ends with a NUL, which must not become part of the path.
    long_name_ = meta_.substr(0, meta_.find('\0'));
  } else if (meta_type_ == 'x') {
    auto records = parse_pax(meta_);
    if (!records) return std::unexpected(records.error());
    // Only values that are present are copied, so a later pax entry without a path leaves an
    // earlier one standing.
    if (records->path) pax_path_ = std::move(records->path);
    if (records->size) pax_size_ = records->size;
  }
  // 'K' (a long link target) and 'g' (global records) say nothing about which file this is.
  meta_.clear();
  state_ = padding_left_ > 0 ? State::Padding : State::Header;
  return {};
}

}  // namespace zorvek::runtime

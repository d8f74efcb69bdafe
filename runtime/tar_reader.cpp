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

std::string_view field(const std::array<char, kBlock>& block, std::size_t offset,
                       std::size_t length) {
  std::string_view text(block.data() + offset, length);
  return text.substr(0, text.find('\0'));
}

std::optional<std::uint64_t> parse_numeric(const std::array<char, kBlock>& block,
                                           std::size_t offset, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data() + offset);
  if (bytes[0] & 0x80) {
    // GNU base-256: big-endian with the top bit of the first byte as the marker.
    std::uint64_t value = bytes[0] & 0x7f;
    for (std::size_t i = 1; i < length; ++i) {
      if (value >> 56) return std::nullopt;
      value = (value << 8) | bytes[i];
    }
    return value;
  }
  std::string_view text(block.data() + offset, length);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  const auto stop = text.find_first_of(std::string_view(" \0", 2));
  text = text.substr(0, stop);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool checksum_ok(const std::array<char, kBlock>& block) {
  const auto stored = parse_numeric(block, 148, 8);
  if (!stored) return false;
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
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

// Records are "<length> <key>=<value>\n", the length counting the whole record.
std::expected<PaxOverrides, std::string> parse_pax(std::string_view data) {
  PaxOverrides result;
  while (!data.empty()) {
    const auto space = data.find(' ');
    std::size_t length = 0;
    if (space == std::string_view::npos ||
        std::from_chars(data.data(), data.data() + space, length).ec != std::errc() ||
        length <= space + 1 || length > data.size() || data[length - 1] != '\n') {
      return std::unexpected(std::string("damaged pax extended header"));
    }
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

TarReader::TarReader(Source source) : source_(std::move(source)) {}

std::expected<bool, std::string> TarReader::read_exact(std::span<char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto n = source_(out.subspan(filled));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      if (filled == 0) return false;
      return std::unexpected(std::string("unexpected end of tar data"));
    }
    filled += *n;
  }
  return true;
}

std::expected<void, std::string> TarReader::skip(std::uint64_t bytes) {
  if (bytes > 0 && scratch_.empty()) scratch_.resize(64 * 1024);
  std::span<char> scratch(scratch_);
  while (bytes > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, scratch.size()));
    auto n = source_(std::span<char>(scratch.data(), piece));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(std::string("unexpected end of tar data"));
    bytes -= *n;
  }
  return {};
}

std::expected<std::string, std::string> TarReader::read_whole_data(std::uint64_t size) {
  if (size > kMaxMetaSize) return std::unexpected(std::string("tar metadata entry is too large"));
  std::string data(static_cast<std::size_t>(size), '\0');
  auto full = read_exact(data);
  if (!full) return std::unexpected(full.error());
  if (!*full && size > 0) return std::unexpected(std::string("unexpected end of tar data"));
  const std::uint64_t padding = (kBlock - size % kBlock) % kBlock;
  if (auto skipped = skip(padding); !skipped) return std::unexpected(skipped.error());
  return data;
}

std::expected<std::optional<TarEntry>, std::string> TarReader::next() {
  if (ended_) return std::nullopt;
  if (auto skipped = skip(data_left_ + padding_left_); !skipped)
    return std::unexpected(skipped.error());
  data_left_ = 0;
  padding_left_ = 0;

  std::optional<std::string> long_name;
  PaxOverrides pax;
  for (;;) {
    std::array<char, kBlock> block;
    auto full = read_exact(block);
    if (!full) return std::unexpected(full.error());
    if (!*full || std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; })) {
      ended_ = true;
      return std::nullopt;
    }
    if (!checksum_ok(block)) return std::unexpected(std::string("tar header checksum mismatch"));
    const auto size = parse_numeric(block, 124, 12);
    if (!size) return std::unexpected(std::string("invalid size field in tar header"));

    char type = block[156];
    if (type == '\0') type = '0';
    if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
      auto data = read_whole_data(*size);
      if (!data) return std::unexpected(data.error());
      if (type == 'L') {
        long_name = data->substr(0, data->find('\0'));
      } else if (type == 'x') {
        auto records = parse_pax(*data);
        if (!records) return std::unexpected(records.error());
        if (records->path) pax.path = std::move(records->path);
        if (records->size) pax.size = records->size;
      }
      // 'K' (a long link target) and 'g' (global records) say nothing about which file this is.
      continue;
    }

    TarEntry entry;
    entry.type = type;
    entry.size = pax.size.value_or(*size);
    if (pax.path) {
      entry.path = *pax.path;
    } else if (long_name) {
      entry.path = *long_name;
    } else {
      entry.path = std::string(field(block, 0, 100));
      // Only POSIX ustar splits long paths into a prefix; the GNU header reuses those bytes.
      if (std::string_view(block.data() + 257, 6) == std::string_view("ustar\0", 6)) {
        const std::string_view prefix = field(block, 345, 155);
        if (!prefix.empty()) entry.path = std::string(prefix) + "/" + entry.path;
      }
    }
    // Links and devices carry no data whatever their size field says.
    const bool has_data = type != '1' && type != '2' && type != '3' && type != '4' && type != '6';
    data_left_ = has_data ? entry.size : 0;
    padding_left_ = (kBlock - data_left_ % kBlock) % kBlock;
    return entry;
  }
}

std::expected<std::size_t, std::string> TarReader::read_data(std::span<char> out) {
  if (data_left_ == 0 || out.empty()) return 0;
  const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(data_left_, out.size()));
  auto n = source_(out.first(piece));
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return std::unexpected(std::string("unexpected end of tar data"));
  data_left_ -= *n;
  return *n;
}

}  // namespace zorvek::runtime

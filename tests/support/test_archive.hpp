// Building tar and tar.gz archives in tests, entry by entry, in the forms release archives take.
//
//   runtime::testing::TarBuilder tar;
//   tar.file("README", "hello").folder("urbit-v3/").file("urbit-v3/urbit", "\x7f" "ELF");
//   std::string tgz = runtime::testing::gzip(tar.finish());
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvek::runtime::testing {

// Each entry is appended at once as a 512-byte header and its padded data. Taking the archive with
// finish() leaves the builder as it was, so more entries can follow.
class TarBuilder {
 public:
  enum class LongName { Ustar, Gnu, Pax };

  TarBuilder& file(std::string_view path, std::string_view data,
                   LongName long_name = LongName::Ustar) {
    return entry(path, '0', data, long_name);
  }
  // Folders and links always use the ustar form, so a path over 100 bytes is split at a slash or
  // throws.
  TarBuilder& folder(std::string_view path) { return entry(path, '5', {}, LongName::Ustar); }
  TarBuilder& symlink(std::string_view path, std::string_view target) {
    return entry(path, '2', {}, LongName::Ustar, target);
  }

  // Any type flag, data and link target; paths over 100 bytes go through `long_name`.
  TarBuilder& entry(std::string_view path, char type, std::string_view data, LongName long_name,
                    std::string_view link = {}) {
    if (path.size() <= 100) {
      header(path, {}, type, data.size(), link);
    } else if (long_name == LongName::Gnu) {
      std::string name(path);
      // The closing NUL counts as data: a path of 120 bytes gives a size of 121.
      name.push_back('\0');
      header("././@LongLink", {}, 'L', name.size(), {});
      pad_data(name);
      // The name field holds only the first 100 bytes; a reader takes the full path from the entry
      // just before, so the two must stay adjacent.
      header(path.substr(0, 100), {}, type, data.size(), link);
    } else if (long_name == LongName::Pax) {
      const std::string record = pax_record("path", path);
      header("PaxHeaders/long", {}, 'x', record.size(), {});
      pad_data(record);
      header(path.substr(0, 100), {}, type, data.size(), link);
    } else {
      // Looks for the last slash at index 155 or lower, so the prefix fits its 155-byte field. The
      // slash is stored in neither part: a 150-byte folder, a slash and a 20-byte name split at
      // 150.
      const auto split = path.rfind('/', 155);
      if (split == std::string_view::npos || path.size() - split - 1 > 100) {
        throw std::invalid_argument("path cannot be split into a ustar prefix");
      }
      header(path.substr(split + 1), path.substr(0, split), type, data.size(), link);
    }
    pad_data(data);
    return *this;
  }

  // Appends raw bytes (damaged headers, cut archives).
  TarBuilder& raw(std::string_view bytes) {
    out_.append(bytes);
    return *this;
  }

  // The archive with its two zero blocks.
  [[nodiscard]] std::string finish() const { return out_ + std::string(1024, '\0'); }
  // Without the end blocks.
  [[nodiscard]] const std::string& unterminated() const { return out_; }

  // Recomputes the checksum of the header at `offset` after a test has changed its bytes.
  static void resign(std::string& archive, std::size_t offset) {
    char* block = archive.data() + offset;
    // The checksum is summed with its own field read as eight spaces, so the old value must be
    // blanked first.
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(block[i]);
    std::snprintf(block + 148, 8, "%06o", sum);
  }

  static std::string pax_record(std::string_view key, std::string_view value) {
    const std::size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
    // The length counts its own digits, so it is raised until it agrees with itself. For "path"
    // and a 120-byte value the body is 127; 128 and 129 fail, and 130 fits as 3 + 127.
    std::size_t length = body + 1;
    while (std::to_string(length).size() + body != length) ++length;
    return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
  }

 private:
  void header(std::string_view name, std::string_view prefix, char type, std::size_t size,
              std::string_view link) {
    char block[512] = {};
    std::memcpy(block, name.data(), name.size());
    std::snprintf(block + 100, 8, "%07o", type == '5' ? 0755u : 0644u);
    std::snprintf(block + 108, 8, "%07o", 0u);
    std::snprintf(block + 116, 8, "%07o", 0u);
    std::snprintf(block + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(block + 136, 12, "%011o", 0u);
    std::memset(block + 148, ' ', 8);
    block[156] = type;
    std::memcpy(block + 157, link.data(), link.size());
    // The literal is in two pieces because "\000" in one would be read as a single octal escape
    // and lose the version digits.
    std::memcpy(block + 257,
                "ustar\0"
                "00",
                8);
    std::memcpy(block + 345, prefix.data(), prefix.size());
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    // Writes six digits and a NUL, leaving the last of the eight spaces in place, as tar expects.
    std::snprintf(block + 148, 8, "%06o", sum);
    out_.append(block, sizeof block);
  }

  void pad_data(std::string_view data) {
    out_.append(data);
    // The outer remainder keeps full blocks and empty data from gaining a block: 5 bytes get 507
    // zeros, 512 get none.
    out_.append((512 - data.size() % 512) % 512, '\0');
  }

  std::string out_;
};

// `data` as one gzip member.
[[nodiscard]] inline std::string gzip(std::string_view data, int level = Z_BEST_SPEED) {
  z_stream zs{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for the worst case lets the single Z_FINISH call below complete the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // Freed before the result is checked, so a throw does not leak zlib's state.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  return out;
}

}  // namespace zorvek::runtime::testing

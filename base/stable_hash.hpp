// The stable hash: SipHash-1-3 with both keys zero, over a sequence of values.
//
// It names files and spreads retry times, so it must give the same result in every run and on
// every machine: there is no per-process seed. A text contributes its UTF-8 bytes then one 0xFF
// byte; a signed 64-bit integer its 8 bytes, least significant first.
//
//   StableHasher h;
//   h.add("abc").add("pack").add(std::int64_t{0});
//   std::uint64_t v = h.finish();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvek::base {

class StableHasher {
 public:
  StableHasher& add(std::string_view text);
  StableHasher& add(std::int64_t value);
  StableHasher& add_bytes(std::string_view bytes);
  [[nodiscard]] std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;    // pending bytes, little-endian
  unsigned tail_len_ = 0;     // 0..7
  std::uint64_t length_ = 0;  // total bytes hashed
};

// Stable hash of one text.
[[nodiscard]] std::uint64_t stable_hash(std::string_view text);

// 16 lowercase hexadecimal digits with leading zeros.
[[nodiscard]] std::string hex16(std::uint64_t value);

}  // namespace zorvek::base

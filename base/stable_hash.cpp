/*
 * Feeds bytes into a four-word SipHash state and writes hash values as hex. The add calls pack
 * bytes into tail_, and compress mixes it into the state each time eight have gathered. Reading
 * the hash works on copies of the state, so a hasher can be fed further afterwards.
 */
#include "base/stable_hash.hpp"

#include <bit>

namespace zorvek::base {

namespace {

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

void StableHasher::compress(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);  // c = 1
  v0_ ^= m;
}

StableHasher& StableHasher::add_bytes(std::string_view bytes) {
  for (char ch : bytes) {
    // Going through unsigned char keeps a byte such as 0xFF from sign-extending over the other
    // bytes of tail_.
    tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(ch)) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  length_ += bytes.size();
  return *this;
}

StableHasher& StableHasher::add(std::string_view text) {
  add_bytes(text);
  // 0xFF never occurs in UTF-8, so it marks the end of a text: "ab", "c" and "a", "bc" hash
  // differently.
  return add_bytes(std::string_view("\xFF", 1));
}

StableHasher& StableHasher::add(std::int64_t value) {
  char bytes[8];
  const auto u = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return add_bytes(std::string_view(bytes, 8));
}

std::uint64_t StableHasher::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The length modulo 256 takes the top byte; tail_ holds at most seven bytes here, so the two
  // never overlap.
  const std::uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);  // d = 3
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t stable_hash(std::string_view text) {
  return StableHasher().add(text).finish();
}

std::string hex16(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

}  // namespace zorvek::base

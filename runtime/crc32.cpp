#include "runtime/crc32.hpp"

#include <zlib.h>

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZORVEK_CRC32_FOLD 1
#endif

namespace zorvek::runtime {

namespace {

std::uint32_t crc32_zlib(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(::crc32_z(crc, bytes, size));
}

#ifdef ZORVEK_CRC32_FOLD

// Folding as in Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ", for the
// bit-reflected gzip polynomial: four 128-bit lanes are carried forward over 512 bits at a time
// (the constants x^(512±32) mod P), then folded into one lane (x^(128±32) mod P). The lane left
// at the end has the same CRC as all the bytes folded into it, so its 16 bytes go through zlib,
// as does whatever is left under 16 bytes.
__attribute__((target("pclmul"))) inline __m128i fold(__m128i lane, __m128i constants,
                                                      __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul"))) std::uint32_t crc32_folded(std::uint32_t crc,
                                                             const unsigned char* bytes,
                                                             std::size_t size) {
  const auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  // zlib's CRC register is the complement of its value; it goes into the first bytes.
  __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x2 = load(bytes + 16);
  __m128i x3 = load(bytes + 32);
  __m128i x4 = load(bytes + 48);
  bytes += 64;
  size -= 64;
  const __m128i by_512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  while (size >= 64) {
    x1 = fold(x1, by_512, load(bytes));
    x2 = fold(x2, by_512, load(bytes + 16));
    x3 = fold(x3, by_512, load(bytes + 32));
    x4 = fold(x4, by_512, load(bytes + 48));
    bytes += 64;
    size -= 64;
  }
  const __m128i by_128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  x1 = fold(x1, by_128, x2);
  x1 = fold(x1, by_128, x3);
  x1 = fold(x1, by_128, x4);
  while (size >= 16) {
    x1 = fold(x1, by_128, load(bytes));
    bytes += 16;
    size -= 16;
  }
  alignas(16) unsigned char lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x1);
  // The lane's CRC from an empty register (zlib's value 0xffffffff) is the value so far.
  const std::uint32_t folded = crc32_zlib(0xffffffffU, lane, sizeof lane);
  return crc32_zlib(folded, bytes, size);
}

bool can_fold() {
  static const bool supported = __builtin_cpu_supports("pclmul");
  return supported;
}

#endif

}  // namespace

std::uint32_t crc32(std::uint32_t crc, std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef ZORVEK_CRC32_FOLD
  // Below a few lanes' worth the set-up costs more than it saves.
  if (bytes.size() >= 256 && can_fold()) return crc32_folded(crc, data, bytes.size());
#endif
  return crc32_zlib(crc, data, bytes.size());
}

}  // namespace zorvek::runtime

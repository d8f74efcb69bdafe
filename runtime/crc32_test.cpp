/*
 * Checks `crc32` against zlib's own function as the reference, over fixed values, many lengths and
 * alignments, and data fed in pieces. Inputs are seeded, so a failure repeats with the same bytes.
 */
#include "runtime/crc32.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace zorvek::runtime {
namespace {

std::uint32_t zlib_crc(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32(0, ""), 0u);
  // Nine bytes stay below the 256-byte folding threshold, so this goes through zlib; the 1024
  // zeros below are long enough to fold where the processor can.
  EXPECT_EQ(crc32(0, "123456789"), 0xcbf43926u);
  EXPECT_EQ(crc32(0, std::string(1024, '\0')), zlib_crc(0, std::string(1024, '\0')));
}

// Every length around the lane and block edges, at every alignment, from several starting
// values: the folded path and zlib agree on each.
TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment) {
  const std::string bytes = random_bytes(4096 + 64, 7);
  for (const std::uint32_t start : {0u, 1u, 0xffffffffu, 0x12345678u}) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      // Steps of 1 up to 300 cross the 256-byte switch to folding and each tail length after it;
      // steps of 37 then reach 1077, which with offset 15 stays well inside the buffer.
      for (std::size_t size = 0; size <= 1100; size += (size < 300 ? 1 : 37)) {
        const std::string_view piece(bytes.data() + offset, size);
        ASSERT_EQ(crc32(start, piece), zlib_crc(start, piece))
            << "start " << start << ", offset " << offset << ", size " << size;
      }
    }
  }
}

TEST(Crc32, PiecesChainToTheWhole) {
  const std::string bytes = random_bytes((1 << 20) + 7, 11);
  const std::uint32_t whole = zlib_crc(0, bytes);
  EXPECT_EQ(crc32(0, bytes), whole);
  // 255 and 256 sit on either side of the folding threshold, and 65537 leaves one byte past the
  // last full lane. `substr` shortens the final piece: at 262144, four full pieces leave 7 bytes.
  for (const std::size_t piece : {1u, 255u, 256u, 4096u, 65'537u, 262'144u}) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      crc = crc32(crc, std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace zorvek::runtime

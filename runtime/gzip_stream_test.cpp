/*
 * Checks that the inflater gives the same verdict however the compressed stream is sliced. Both
 * tests go through inflate_in_pieces, which feeds a stream in equal pieces, gathers what the sink
 * receives and reports the first error beside the final ended(). Damaged streams are copies of a
 * good one with a single bit flipped, so the expected complaint names the check that covers that
 * byte.
 */
#include "runtime/gzip_stream.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "tests/support/test_archive.hpp"

namespace zorvek::runtime {
namespace {

struct Inflated {
  std::string bytes;
  bool ended = false;
  std::string error;
};

Inflated inflate_in_pieces(std::string_view stream, std::size_t piece) {
  GzipInflater gz;
  Inflated result;
  // Stops at the first error, so the complaint kept is the one that ended the stream. substr
  // shortens the last piece by itself; a piece of zero would never advance.
  for (std::size_t at = 0; at < stream.size() && result.error.empty(); at += piece) {
    auto fed = gz.feed(stream.substr(at, piece),
                       [&](std::string_view out) -> std::expected<void, std::string> {
                         result.bytes.append(out);
                         return {};
                       });
    if (!fed) result.error = fed.error();
  }
  result.ended = gz.ended();
  return result;
}

// A gzip member whose header carries a CRC of its own (FHCRC): zlib writes one when asked.
std::string gzip_with_header_crc(std::string_view data) {
  z_stream zs{};
  // Adding 16 to the window bits asks zlib for a gzip wrapper, which deflateSetHeader requires;
  // the header must be set before the first deflate call.
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  gz_header header{};
  header.hcrc = 1;
  deflateSetHeader(&zs, &header);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The trailer's check holds however the stream is cut into pieces, the trailer's own bytes
// split across feeds included.
TEST(GzipInflater, ChecksTheTrailerWhateverThePieces) {
  std::string data;
  for (int i = 0; i < 40'000; ++i) data += static_cast<char>((i * 7919) >> 3);
  for (const int level : {Z_NO_COMPRESSION, Z_BEST_SPEED}) {
    const std::string stream = runtime::testing::gzip(data, level);
    std::string bad_crc = stream;
    // The last eight bytes are the CRC-32 and then the length, four bytes each, so size - 6 lies
    // in the CRC and size - 1 is the length's top byte.
    bad_crc[stream.size() - 6] ^= 0x10;
    std::string bad_length = stream;
    bad_length[stream.size() - 1] ^= 0x01;
    // With size - 5 the first feed ends three bytes into the CRC.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4093}, stream.size() - 5, stream.size()}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", pieces of " << piece);
      const auto good = inflate_in_pieces(stream, piece);
      EXPECT_EQ(good.error, "");
      EXPECT_TRUE(good.ended);
      EXPECT_EQ(good.bytes, data);
      const auto crc = inflate_in_pieces(bad_crc, piece);
      EXPECT_EQ(crc.error, "incorrect data check");
      EXPECT_FALSE(crc.ended);
      EXPECT_EQ(crc.bytes, data) << "what came out before the check is handed over";
      const auto length = inflate_in_pieces(bad_length, piece);
      EXPECT_EQ(length.error, "incorrect length check");
      EXPECT_FALSE(length.ended);
    }
  }
}

TEST(GzipInflater, ChecksAHeaderCrc) {
  const std::string stream = gzip_with_header_crc("the runtime");
  // ID1 ID2 CM FLG MTIME(4) XFL OS, then the header's CRC-16.
  ASSERT_EQ(stream[3] & 0x02, 0x02);
  const auto good = inflate_in_pieces(stream, 1);
  EXPECT_EQ(good.error, "");
  EXPECT_TRUE(good.ended);
  EXPECT_EQ(good.bytes, "the runtime");
  std::string damaged = stream;
  // With no extra, name or comment field the fixed header is ten bytes long, so index 10 is the
  // first byte of its CRC.
  damaged[10] ^= 0x01;
  for (const std::size_t piece : {std::size_t{1}, damaged.size()}) {
    const auto bad = inflate_in_pieces(damaged, piece);
    EXPECT_EQ(bad.error, "header crc mismatch");
    EXPECT_EQ(bad.bytes, "");
  }
}

}  // namespace
}  // namespace zorvek::runtime

/*
 * Round-trips text through the Brotli encoder and the decompressor, then checks that damaged
 * streams are refused and that an empty text is not mistaken for a failure.
 */
#include "web/native/brotli.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace zorvek::web {
namespace {

std::vector<std::uint8_t> compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  // Goes in as the capacity of out and comes back as the number of bytes written, which the resize
  // then trims to.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

TEST(Brotli, DecompressesAcrossBufferBoundariesAndRefusesDamage) {
  std::string plain;
  for (int i = 0; plain.size() < 100000; ++i) plain += std::to_string(i * 7919) + ",";
  const auto stream = compress(plain);
  // More than 4096 compressed bytes means the decompressor needs at least two pieces of input, not
  // just several rounds of output.
  ASSERT_GT(stream.size(), 4096u);

  auto out = brotli_decompress(stream);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), plain);

  EXPECT_FALSE(brotli_decompress(std::span(stream).first(stream.size() / 2)).has_value());
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing).has_value());
  auto garbage = stream;
  for (std::size_t i = 0; i < 16; ++i) garbage[i] ^= 0xA5;
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
  EXPECT_FALSE(brotli_decompress({}).has_value());

  // Even an empty text compresses to a stream with bytes in it, unlike the zero-length input
  // refused above.
  const auto empty = compress("");
  auto nothing = brotli_decompress(empty);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
}

}  // namespace
}  // namespace zorvek::web

/*
 * Decompresses one complete Brotli stream held in memory, feeding it to the streaming decoder in
 * pieces and collecting the output through a fixed buffer; a damaged, cut-short or over-long
 * stream gives nullopt, never partial output.
 */
#include "web/native/brotli.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace zorvek::web {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kBuffer = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> plain;
  plain.reserve(stream.size());
  std::array<std::uint8_t, kBuffer> out{};
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    const std::size_t chunk = std::min(kBuffer, stream.size() - offset);
    std::size_t available_in = chunk;
    const std::uint8_t* next_in = stream.data() + offset;
    // One piece of input can expand to far more than the 4096 bytes of out, so the buffer is
    // emptied and refilled until the decoder stops asking for room.
    do {
      std::size_t available_out = out.size();
      std::uint8_t* next_out = out.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      plain.insert(plain.end(), out.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts only the bytes the decoder took: a 10000-byte stream goes in as 4096, 4096 and 1808.
    offset += chunk - available_in;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    // Needs more input but there is none: the stream was cut short.
    if (offset >= stream.size()) return std::nullopt;
  }
  // The decoder stops at the end of its stream, so bytes left over here are trailing data and the
  // whole input is refused.
  if (offset != stream.size()) return std::nullopt;
  return plain;
}

}  // namespace zorvek::web

#include "runtime/gzip_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/crc32.hpp"

namespace zorvek::runtime {

namespace {

// The gzip trailer: the CRC-32 of the inflated bytes, then their length modulo 2^32, both
// little-endian.
constexpr std::size_t kTrailerBytes = 8;

std::uint32_t little_endian(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

struct GzipInflater::Impl {
  z_stream zs{};
  // zlib reads the header (and checks its own CRC, where it has one) and then stops; from the
  // first block on, the inflated bytes' CRC is ours to compute, much faster than zlib's.
  gz_header header{};
  bool header_read = false;
  std::uint32_t crc = 0;
  std::uint64_t inflated = 0;
  // The last bytes zlib consumed: at the stream's end, its trailer.
  std::array<unsigned char, kTrailerBytes> last_in{};
  std::size_t last_in_size = 0;
  bool initialised = false;
  bool ended = false;
  std::string failure;
  // On the heap: downloads run on task and worker threads whose stacks may be small.
  std::vector<char> out = std::vector<char>(256 * 1024);

  void remember_consumed(const unsigned char* from, const unsigned char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    if (size >= kTrailerBytes) {
      std::copy(to - kTrailerBytes, to, last_in.begin());
      last_in_size = kTrailerBytes;
      return;
    }
    const std::size_t keep = std::min(last_in_size, kTrailerBytes - size);
    std::copy(last_in.begin() + (last_in_size - keep), last_in.begin() + last_in_size,
              last_in.begin());
    std::copy(from, to, last_in.begin() + keep);
    last_in_size = keep + size;
  }

  // zlib's complaint, in zlib's words, when the trailer does not match what was inflated. zlib
  // reports the stream's end only after the trailer, so its bytes are the last consumed.
  const char* trailer_mismatch() const {
    if (little_endian(last_in.data()) != crc) return "incorrect data check";
    if (little_endian(last_in.data() + 4) != static_cast<std::uint32_t>(inflated)) {
      return "incorrect length check";
    }
    return nullptr;
  }
};

GzipInflater::GzipInflater() : impl_(std::make_unique<Impl>()) {
  // 15 + 16: a gzip wrapper only. A bare zlib or raw deflate stream is not a release archive.
  if (inflateInit2(&impl_->zs, 15 + 16) == Z_OK &&
      inflateGetHeader(&impl_->zs, &impl_->header) == Z_OK) {
    impl_->initialised = true;
  } else {
    impl_->failure = "the inflater could not be started";
  }
}

GzipInflater::~GzipInflater() {
  if (impl_->initialised) inflateEnd(&impl_->zs);
}

bool GzipInflater::ended() const {
  return impl_->ended;
}

std::expected<void, std::string> GzipInflater::feed(std::string_view compressed, const Sink& sink) {
  Impl& s = *impl_;
  if (!s.failure.empty()) return std::unexpected(s.failure);
  constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();
  while (!compressed.empty() && !s.ended) {
    const std::size_t piece = std::min(compressed.size(), kMaxPiece);
    s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    s.zs.avail_in = static_cast<uInt>(piece);
    // Until zlib has taken all of this piece and has no output left to give.
    do {
      s.zs.next_out = reinterpret_cast<Bytef*>(s.out.data());
      s.zs.avail_out = static_cast<uInt>(s.out.size());
      const Bytef* in_before = s.zs.next_in;
      // Z_BLOCK returns once the header is read, before any data.
      const int rc = inflate(&s.zs, s.header_read ? Z_NO_FLUSH : Z_BLOCK);
      s.remember_consumed(in_before, s.zs.next_in);
      if (!s.header_read && s.header.done == 1) {
        s.header_read = true;
        inflateValidate(&s.zs, 0);
      }
      const bool damaged = rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR;
      // What came out before a failure is handed over first: a check that fails at the stream's
      // end is then reported as the damage it is, not as data that stopped early.
      const std::size_t produced = s.out.size() - s.zs.avail_out;
      if (produced > 0) {
        const std::string_view inflated(s.out.data(), produced);
        s.crc = crc32(s.crc, inflated);
        s.inflated += produced;
        if (auto taken = sink(inflated); !taken) return taken;
      }
      const char* mismatch = rc == Z_STREAM_END ? s.trailer_mismatch() : nullptr;
      if (damaged || mismatch) {
        s.failure = mismatch ? mismatch : s.zs.msg != nullptr ? s.zs.msg : "damaged gzip data";
        if (s.failure == "incorrect header check")
          s.failure = "not a gzip stream (incorrect header check)";
        return std::unexpected(s.failure);
      }
      if (rc == Z_STREAM_END) {
        s.ended = true;
        break;
      }
      if (rc == Z_BUF_ERROR) break;  // nothing more can be done with this input
    } while (s.zs.avail_in > 0 || s.zs.avail_out == 0);
    compressed.remove_prefix(piece - s.zs.avail_in);
    if (!s.ended && s.zs.avail_in > 0) break;  // no progress: stop rather than spin
  }
  s.zs.next_in = nullptr;
  s.zs.avail_in = 0;
  return {};
}

}  // namespace zorvek::runtime

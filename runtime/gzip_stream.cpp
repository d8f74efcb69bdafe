#include "runtime/gzip_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace zorvek::runtime {

struct GzipInflater::Impl {
  z_stream zs{};
  bool initialised = false;
  bool ended = false;
  std::string failure;
  // On the heap: downloads run on task and worker threads whose stacks may be small.
  std::vector<char> out = std::vector<char>(256 * 1024);
};

GzipInflater::GzipInflater() : impl_(std::make_unique<Impl>()) {
  // 15 + 16: a gzip wrapper only. A bare zlib or raw deflate stream is not a release archive.
  if (inflateInit2(&impl_->zs, 15 + 16) == Z_OK) {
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
      const int rc = inflate(&s.zs, Z_NO_FLUSH);
      const bool damaged = rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR;
      // What came out before a failure is handed over first: a check that fails at the stream's
      // end is then reported as the damage it is, not as data that stopped early.
      const std::size_t produced = s.out.size() - s.zs.avail_out;
      if (produced > 0) {
        if (auto taken = sink(std::string_view(s.out.data(), produced)); !taken) return taken;
      }
      if (damaged) {
        s.failure = s.zs.msg != nullptr ? s.zs.msg : "damaged gzip data";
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

#include "runtime/gzip_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zorvek::runtime {

struct GzipStream::Impl {
  z_stream zs{};
  bool initialised = false;
  bool ended = false;
  std::string_view rest;  // input not yet handed to zlib
  std::string failure;
};

GzipStream::GzipStream(std::string_view compressed) : impl_(std::make_unique<Impl>()) {
  impl_->rest = compressed;
  // 15 + 16: a gzip wrapper only. A bare zlib or raw deflate stream is not a release archive.
  if (inflateInit2(&impl_->zs, 15 + 16) == Z_OK) {
    impl_->initialised = true;
  } else {
    impl_->failure = "the inflater could not be started";
  }
}

GzipStream::~GzipStream() {
  if (impl_->initialised) inflateEnd(&impl_->zs);
}

std::expected<std::size_t, std::string> GzipStream::read(std::span<char> out) {
  Impl& s = *impl_;
  if (!s.failure.empty()) return std::unexpected(s.failure);
  if (s.ended || out.empty()) return 0;

  constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();
  s.zs.next_out = reinterpret_cast<Bytef*>(out.data());
  s.zs.avail_out = static_cast<uInt>(std::min(out.size(), kMaxPiece));
  const uInt wanted = s.zs.avail_out;
  while (s.zs.avail_out == wanted) {
    if (s.zs.avail_in == 0) {
      if (s.rest.empty()) {
        s.failure = "unexpected end of gzip stream";
        return std::unexpected(s.failure);
      }
      const std::size_t piece = std::min(s.rest.size(), kMaxPiece);
      s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.rest.data()));
      s.zs.avail_in = static_cast<uInt>(piece);
      s.rest.remove_prefix(piece);
    }
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      s.ended = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      s.failure = s.zs.msg != nullptr ? s.zs.msg : "damaged gzip data";
      if (s.failure == "incorrect header check")
        s.failure = "not a gzip stream (incorrect header check)";
      return std::unexpected(s.failure);
    }
  }
  return wanted - s.zs.avail_out;
}

}  // namespace zorvek::runtime

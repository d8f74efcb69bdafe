// Reading a gzip stream held in memory as a stream of decompressed bytes.
//
// The runtime archive is ~100 MB of tar once inflated; reading it piece by piece lets the
// unpacker skip the entries it does not want without ever holding the inflated archive.
//
//   runtime::GzipStream gz(archive_bytes);
//   char buffer[65536];
//   while (auto n = gz.read(buffer); n && *n > 0) ...
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::runtime {

class GzipStream {
 public:
  // `compressed` must outlive the stream.
  explicit GzipStream(std::string_view compressed);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Fills `out` with up to its size of inflated bytes; 0 means the gzip stream ended. A damaged
  // or truncated stream, or bytes that are not gzip at all, give the inflater's complaint.
  [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<char> out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvek::runtime

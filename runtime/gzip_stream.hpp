// Inflating a gzip stream fed piece by piece, as its compressed bytes arrive.
//
// The stream is read to its very end, where the trailer's CRC-32 and length are checked (zlib
// inflates and checks the header; the CRC is runtime::crc32): a stream that is damaged anywhere,
// or stops before its end, is never taken as complete.
//
//   runtime::GzipInflater gz;
//   gz.feed(piece, [&](std::string_view inflated) { ... return true; });
//   if (!gz.ended()) ... // cut short
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zorvek::runtime {

class GzipInflater {
 public:
  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Inflates the next compressed bytes, handing the output to `sink` piece by piece; a sink that
  // returns an error stops the feed with it. Damaged data, or bytes that are not gzip at all,
  // give the inflater's complaint, and so does every later feed. Bytes after the stream's end
  // are ignored.
  using Sink = std::function<std::expected<void, std::string>(std::string_view inflated)>;
  [[nodiscard]] std::expected<void, std::string> feed(std::string_view compressed,
                                                      const Sink& sink);

  // The stream's end was reached and its CRC-32 and length matched.
  [[nodiscard]] bool ended() const;

  // What a stream that stopped before its end is called.
  static constexpr std::string_view kCutShort = "unexpected end of gzip stream";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvek::runtime

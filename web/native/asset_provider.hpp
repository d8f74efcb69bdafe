// Serving the page files to the window.
//
// `AssetProvider` decompresses a file anew on every request and keeps nothing. `serve_page_file`
// is what the shell does for an address of the program's own origin: it decodes the path, walks
// the fallbacks (the path, then ".html", then "/index.html" below it, then the index page) and
// picks the content type.
//
//   AssetProvider provider(embedded_asset_table());
//   if (auto file = serve_page_file(provider, "/1F680.svg")) use(file->bytes, file->content_type);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/native/asset_table.hpp"

namespace zorvek::web {

using Decompressor =
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

class AssetProvider {
 public:
  // The default decompressor is brotli.
  explicit AssetProvider(const AssetTable& table, Decompressor decompress = {});

  // The plain bytes of the file with exactly `path`; nothing when there is no such file or its
  // stream does not decompress.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  [[nodiscard]] bool contains(std::string_view path) const;
  [[nodiscard]] std::string_view script_hash() const { return table_.script_hash; }
  // Every (path, compressed bytes) pair, in table order.
  [[nodiscard]] std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list()
      const;

 private:
  const AssetTable& table_;
  Decompressor decompress_;
};

struct ServedFile {
  std::string path;  // the table path that answered
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// The answer for a request path of the program's own origin (query and fragment already cut off),
// or nothing for "not found". A file that is in the table but does not decompress is not found:
// answering it with the index page would hand a script or picture request an HTML document.
[[nodiscard]] std::optional<ServedFile> serve_page_file(const AssetProvider& provider,
                                                        std::string_view request_path);

// The content type for a file: ".svg" by name; otherwise a known format shown by the leading
// bytes; otherwise the extension ("html", "js", "mjs", "css", "json", "ico"), anything else
// text/html.
[[nodiscard]] std::string content_type_for(std::string_view path,
                                           std::span<const std::uint8_t> bytes);

// Percent-escapes decoded; a "%" without two hex digits stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace zorvek::web

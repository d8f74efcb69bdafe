/*
 * Answers page requests from the compiled-in table and labels the result with a content type.
 * serve_page_file normalises the request path, tries a short list of candidate paths against the
 * provider, and passes the first match through the decompressor and then content_type_for. That
 * function weighs the file's leading bytes against its extension. The provider holds only a
 * reference to the table, so the table must outlive it.
 */
#include "web/native/asset_provider.hpp"

#include <algorithm>
#include <array>

#include "web/native/brotli.hpp"

namespace zorvek::web {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic,
                 std::size_t offset = 0) {
  // Files shorter than the offset plus the signature are rejected here, which keeps the comparison
  // below within the bytes.
  if (bytes.size() < offset + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// Formats recognised by their leading bytes. Text formats are left to the extension: their
// leading bytes say nothing reliable.
std::optional<std::string_view> sniff(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  struct Magic {
    std::string_view bytes;
    std::size_t offset;
    std::string_view type;
  };
  // The sv suffix keeps the full literal length. Built from a plain character pointer, the icon
  // and wasm signatures would end at their leading zero byte and, being empty, match nearly any
  // file.
  static constexpr std::array<Magic, 12> kMagic{{
      {"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
      {"\xff\xd8\xff"sv, 0, "image/jpeg"},
      {"GIF87a"sv, 0, "image/gif"},
      {"GIF89a"sv, 0, "image/gif"},
      {"WEBP"sv, 8, "image/webp"},
      {"BM"sv, 0, "image/bmp"},
      {"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
      {"%PDF-"sv, 0, "application/pdf"},
      {"wOFF"sv, 0, "font/woff"},
      {"wOF2"sv, 0, "font/woff2"},
      {"\x00\x61\x73\x6d"sv, 0, "application/wasm"},
      {"PK\x03\x04"sv, 0, "application/zip"},
  }};
  for (const Magic& m : kMagic) {
    // WEBP stands at offset 8 inside a RIFF container, so both marks are required before the type
    // is accepted.
    if (m.type == "image/webp" && !starts_with(bytes, "RIFF")) continue;
    if (starts_with(bytes, m.bytes, m.offset)) return m.type;
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

AssetProvider::AssetProvider(const AssetTable& table, Decompressor decompress)
    : table_(table),
      decompress_(decompress ? std::move(decompress) : Decompressor(brotli_decompress)) {}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view path) const {
  const AssetEntry* entry = find_asset(table_, path);
  if (!entry) return std::nullopt;
  return decompress_(entry->compressed);
}

bool AssetProvider::contains(std::string_view path) const {
  return find_asset(table_, path) != nullptr;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetProvider::list()
    const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  // The pairs are views into the table's data, not copies, and still compressed.
  for (const AssetEntry& e : table_.entries) out.emplace_back(e.path, e.compressed);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "%4" at the end, i + 2 equals the size and the
    // percent sign is copied as it is. For "%2F" the result is 2 * 16 + 15 = 47, a slash.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<ServedFile> serve_page_file(const AssetProvider& provider,
                                          std::string_view request_path) {
  std::string_view raw = request_path;
  // One trailing slash is dropped before decoding, so "/guide/" is looked up as "/guide" and "/"
  // becomes empty, which the next step turns into the index page.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) path = "index.html";
  // front() needs a nonempty string, which the index page default above guarantees.
  if (path.front() != '/') path.insert(path.begin(), '/');

  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                              "/index.html"};
  for (const std::string& candidate : candidates) {
    if (!provider.contains(candidate)) continue;
    auto bytes = provider.get(candidate);
    if (!bytes) return std::nullopt;
    // The type has to be worked out before the bytes are moved into the result.
    std::string type = content_type_for(candidate, *bytes);
    return ServedFile{candidate, std::move(*bytes), std::move(type)};
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::size_t slash = path.rfind('/');
  // Only the last path segment is searched for a dot, so "/dir.v2/file" has no extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // SVG is decided before sniffing, so the name wins even when the bytes carry another format's
  // signature.
  if (extension == "svg") return "image/svg+xml";
  if (auto sniffed = sniff(bytes)) return std::string(*sniffed);
  if (extension == "html") return "text/html";
  if (extension == "js" || extension == "mjs") return "text/javascript";
  if (extension == "css") return "text/css";
  if (extension == "json") return "application/json";
  if (extension == "ico") return "image/vnd.microsoft.icon";
  return "text/html";
}

}  // namespace zorvek::web

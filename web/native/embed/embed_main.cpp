// Build-time generator of the embedded page files.
//
//   zorvek-embed assets <out.cpp> <page-dir> <icon-dir> <code point,...>
//   zorvek-embed text <out.cpp> <input> <function name>
//
// `assets` writes the brotli-compressed page files, laid out in the slots of their perfect-hash
// index, and the script hash of the page script; `text` writes one file as a function returning
// its text. The output is rewritten only when it changes, so an unchanged page rebuilds nothing.
#include <brotli/encode.h>
#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "web/native/asset_index.hpp"

namespace fs = std::filesystem;
using zorvek::web::build_asset_index;

namespace {

struct PageFile {
  std::string path;
  std::string plain;
  std::vector<std::uint8_t> compressed;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_if_changed(const fs::path& out, const std::string& text) {
  std::error_code ec;
  if (fs::exists(out, ec)) {
    if (read_file(out) == text) return;
  }
  const fs::path temp = out.string() + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error(fmt::format("cannot write {}", temp.string()));
  }
  fs::rename(temp, out);
}

std::vector<std::uint8_t> compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                             &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string byte_list(const std::uint8_t* data, std::size_t size) {
  std::string text;
  text.reserve(size * 5);
  for (std::size_t i = 0; i < size; ++i) {
    text += fmt::format("{}{}", data[i], i + 1 < size ? "," : "");
    if (i % 40 == 39) text += '\n';
  }
  return text;
}

std::string cpp_string_view(std::string_view text) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\{:03o}", c);
    }
  }
  return out + fmt::format("\", {})", text.size());
}

// The page script is the module the index page loads; with no such tag, the one script file.
std::string page_script_path(const std::vector<PageFile>& files) {
  const auto index = std::find_if(files.begin(), files.end(),
                                  [](const PageFile& f) { return f.path == "/index.html"; });
  if (index == files.end()) throw std::runtime_error("the page has no /index.html");
  const std::regex tag(R"re(<script\b[^>]*\btype\s*=\s*["']module["'][^>]*>)re", std::regex::icase);
  const std::regex src(R"re(\bsrc\s*=\s*["']([^"']+)["'])re", std::regex::icase);
  std::smatch m;
  if (std::regex_search(index->plain, m, tag)) {
    const std::string element = m.str(0);
    std::smatch s;
    if (std::regex_search(element, s, src)) {
      std::string path = s.str(1);
      if (path.starts_with("./")) path.erase(0, 1);
      if (!path.starts_with('/')) path.insert(path.begin(), '/');
      return path;
    }
  }
  std::vector<std::string> scripts;
  for (const PageFile& f : files) {
    if (f.path.ends_with(".js")) scripts.push_back(f.path);
  }
  if (scripts.size() != 1) throw std::runtime_error("cannot tell which file is the page script");
  return scripts.front();
}

std::string script_hash(const std::string& plain) {
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                     plain.size());
  std::string b64(sodium_base64_ENCODED_LEN(digest.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);
  return "'sha256-" + b64 + "'";
}

int write_assets(const fs::path& out, const fs::path& page_dir, const fs::path& icon_dir,
                 const std::string& code_points) {
  std::vector<PageFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(page_dir)) {
    if (!entry.is_regular_file()) continue;
    files.push_back(
        {"/" + fs::relative(entry.path(), page_dir).generic_string(), read_file(entry.path()), {}});
  }
  std::stringstream list(code_points);
  for (std::string cp; std::getline(list, cp, ',');) {
    if (cp.empty()) continue;
    files.push_back({"/" + cp + ".svg", read_file(icon_dir / (cp + ".svg")), {}});
  }
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].path == files[i - 1].path) {
      throw std::runtime_error(fmt::format("two page files are named {}", files[i].path));
    }
  }
  const std::string hash = script_hash(
      std::find_if(files.begin(), files.end(), [&, p = page_script_path(files)](const PageFile& f) {
        return f.path == p;
      })->plain);

  std::vector<std::string> paths;
  for (PageFile& f : files) {
    f.compressed = compress(f.plain);
    paths.push_back(f.path);
  }
  auto index = build_asset_index(paths);
  if (!index) throw std::runtime_error(index.error());
  std::vector<std::size_t> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[index->slot_of[i]] = i;

  std::string text =
      "// Generated by zorvek-embed from the page's build output. Do not edit.\n"
      "#include <array>\n#include <cstdint>\n#include \"web/native/embedded_assets.hpp\"\n\n"
      "namespace zorvek::web {\nnamespace {\n\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const PageFile& f = files[by_slot[slot]];
    text += fmt::format(
        "// {} ({} bytes, {} compressed)\nconstexpr std::uint8_t kFile{}[] = {{\n{}}};\n\n", f.path,
        f.plain.size(), f.compressed.size(), slot,
        byte_list(f.compressed.data(), f.compressed.size()));
  }
  text += fmt::format("constexpr std::array<AssetEntry, {}> kEntries{{{{\n", files.size());
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const PageFile& f = files[by_slot[slot]];
    text +=
        fmt::format("    {{{}, kFile{}, {}}},\n", cpp_string_view(f.path), slot, f.plain.size());
  }
  text += "}};\n\n";
  text += fmt::format("constexpr std::array<Displacement, {}> kDisplacements{{{{\n",
                      index->displacements.size());
  for (const auto& d : index->displacements)
    text += fmt::format("    {{{}u, {}u}},\n", d.first, d.second);
  text += "}};\n\n}  // namespace\n\n";
  text += fmt::format(
      "const AssetTable& embedded_asset_table() {{\n"
      "  static const AssetTable kTable{{kEntries, {}ull, kDisplacements, {}}};\n"
      "  return kTable;\n}}\n\n}}  // namespace zorvek::web\n",
      index->key, cpp_string_view(hash));
  write_if_changed(out, text);
  return 0;
}

int write_text(const fs::path& out, const fs::path& input, const std::string& function) {
  const std::string body = read_file(input);
  std::string text = fmt::format(
      "// Generated by zorvek-embed from {}. Do not edit.\n"
      "#include \"web/native/embedded_assets.hpp\"\n\n"
      "namespace zorvek::web {{\n\n"
      "std::string_view {}() {{\n  static constexpr char kText[] = {{\n{}}};\n"
      "  return std::string_view(kText, sizeof kText);\n}}\n\n}}  // namespace zorvek::web\n",
      input.filename().string(), function,
      byte_list(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  write_if_changed(out, text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "assets")
      return write_assets(args[1], args[2], args[3], args[4]);
    if (args.size() == 4 && args[0] == "text") return write_text(args[1], args[2], args[3]);
    std::fputs(
        "usage: zorvek-embed assets <out.cpp> <page-dir> <icon-dir> <code points>\n"
        "       zorvek-embed text <out.cpp> <input> <function>\n",
        stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvek-embed: %s\n", e.what());
    return 1;
  }
}

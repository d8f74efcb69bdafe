// Writes the sigil glyph table source from the glyph data of the pinned @urbit/sigil-js package,
// or checks that the checked-in table is what that data converts to:
//
//   convert_glyphs <core.cjs.development.js> <glyph_table.inc>           (writes the table)
//   convert_glyphs --check <core.cjs.development.js> <glyph_table.inc>   (fails when it differs)
//
// A written table goes to a temporary file beside the target and is renamed over it, so a failed
// run never leaves half a table behind.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "sigil/tools/glyph_convert.hpp"

namespace {

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 1-based number of the first line where the two texts part, for the failure message.
std::size_t first_differing_line(std::string_view a, std::string_view b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
    if (a[i] == '\n') ++line;
  return line;
}

int write_table(const std::filesystem::path& target, const std::string& source) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      fmt::print(stderr, "cannot write {}\n", temporary.string());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    fmt::print(stderr, "cannot replace {}: {}\n", target.string(), error.message());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace convert = zorvek::sigil::convert;
  const bool check = argc == 4 && std::string_view(argv[1]) == "--check";
  if (argc != 3 && !check) {
    fmt::print(stderr,
               "usage: convert_glyphs [--check] <core.cjs.development.js> <glyph_table.inc>\n");
    return 2;
  }
  const std::filesystem::path data = argv[check ? 2 : 1];
  const std::filesystem::path table = argv[check ? 3 : 2];
  const auto module_text = read_file(data);
  if (!module_text) {
    fmt::print(stderr,
               "cannot read the glyph data {}: run scripts/setup.sh (npm ci in web/sigil)\n",
               data.string());
    return 1;
  }
  auto rows = convert::convert_glyph_data(*module_text);
  if (!rows) {
    fmt::print(stderr, "{}: {}\n", data.string(), rows.error());
    return 1;
  }
  const std::string source = convert::glyph_table_source(*rows);
  if (!check) return write_table(table, source);

  const auto current = read_file(table);
  if (!current) {
    fmt::print(stderr, "cannot read {}\n", table.string());
    return 1;
  }
  if (*current != source) {
    fmt::print(stderr,
               "{} differs from the conversion of {} from line {} on: build the "
               "sigil_glyph_table target and commit the table\n",
               table.string(), data.string(), first_differing_line(*current, source));
    return 1;
  }
  return 0;
}

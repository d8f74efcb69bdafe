// Writes the sigil glyph table source from the two syllable lists:
//
//   generate_glyphs <prefixes.txt> <suffixes.txt> <glyph_table.inc>
//
// The output goes to a temporary file beside the target and is renamed over it, so a failed run
// never leaves half a table behind.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "sigil/tools/glyph_family.hpp"

int main(int argc, char** argv) {
  namespace family = zorvek::sigil::family;
  if (argc != 4) {
    fmt::print(stderr, "usage: generate_glyphs <prefixes.txt> <suffixes.txt> <output.inc>\n");
    return 2;
  }
  auto prefixes = family::read_syllables(argv[1]);
  auto suffixes = family::read_syllables(argv[2]);
  if (!prefixes || !suffixes) {
    fmt::print(stderr, "{}\n", !prefixes ? prefixes.error() : suffixes.error());
    return 1;
  }
  auto source = family::glyph_table_source(*prefixes, *suffixes);
  if (!source) {
    fmt::print(stderr, "{}\n", source.error());
    return 1;
  }
  const std::filesystem::path target = argv[3];
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *source;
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

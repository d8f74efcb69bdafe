/*
 * Runs the glyph generator on the syllable lists of the source tree. The first test compares its
 * text with the checked-in table; the second damages one prefix list per case and expects the
 * exact error text.
 */
#include "sigil/tools/glyph_family.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zorvek::sigil::family {
namespace {

const std::filesystem::path kSigilDir = std::filesystem::path(ZORVEK_SOURCE_DIR) / "sigil";

// Binary mode leaves line ends untranslated, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Lists {
  std::vector<std::string> prefixes;
  std::vector<std::string> suffixes;
};

Lists syllable_lists() {
  auto prefixes = read_syllables(kSigilDir / "data" / "prefixes.txt");
  auto suffixes = read_syllables(kSigilDir / "data" / "suffixes.txt");
  // ASSERT_TRUE cannot be used in a function that returns a value. After a failed read the test
  // goes on with an empty list, which the generator refuses for its size.
  EXPECT_TRUE(prefixes && suffixes);
  return {prefixes.value_or(std::vector<std::string>{}),
          suffixes.value_or(std::vector<std::string>{})};
}

// A hand edit of the table, or a generator change without a fresh run, shows up here.
TEST(GlyphFamily, CheckedInTableIsTheGeneratorsOutput) {
  const Lists lists = syllable_lists();
  auto source = glyph_table_source(lists.prefixes, lists.suffixes);
  ASSERT_TRUE(source) << source.error();
  EXPECT_TRUE(*source == read_file(kSigilDir / "glyph_table.inc"))
      << "glyph_table.inc is stale: build the sigil_glyph_table target";
}

TEST(GlyphFamily, RefusesListsThatAreNotTheSyllables) {
  const Lists lists = syllable_lists();
  struct Case {
    const char* what;
    std::vector<std::string> prefixes;
    std::vector<std::string> suffixes;
    std::string error;
  };
  std::vector<Case> cases;
  {
    Case c{"short list", lists.prefixes, lists.suffixes,
           "expected 256 prefixes and 256 suffixes, got 255 and 256"};
    c.prefixes.pop_back();
    cases.push_back(c);
  }
  {
    Case c{"twice", lists.prefixes, lists.suffixes, "syllable twice: zod"};
    // Overwriting an entry keeps the count at 256, so the size check passes and the repeat is what
    // gets reported. This relies on zod also standing elsewhere in the lists.
    c.prefixes[0] = "zod";
    cases.push_back(c);
  }
  {
    Case c{"upper case", lists.prefixes, lists.suffixes, "not a syllable: 'Doz'"};
    c.prefixes[0] = "Doz";
    cases.push_back(c);
  }
  {
    Case c{"fixed one missing", lists.prefixes, lists.suffixes, "missing syllable: bin"};
    // Well formed and new, so only the absence of bin is left to report; the case relies on bin
    // standing at index 2.
    c.prefixes[2] = "qqq";
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    auto source = glyph_table_source(c.prefixes, c.suffixes);
    ASSERT_FALSE(source) << c.what;
    EXPECT_EQ(source.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace zorvek::sigil::family

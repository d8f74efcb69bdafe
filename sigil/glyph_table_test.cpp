#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sigil/glyph.hpp"
#include "tests/support/counting_allocator.hpp"

namespace zorvek::sigil {
namespace {

std::vector<std::string> syllables(const char* file) {
  std::ifstream in(std::filesystem::path(ZORVEK_SOURCE_DIR) / "sigil" / "data" / file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// A readable form of a glyph: one line per element, markers shown as {fg} and {bg}.
std::string describe(Glyph glyph) {
  std::string out;
  for (const GlyphElement& e : glyph) {
    out += e.name;
    for (const GlyphAttribute& a : e.attributes) {
      out += ' ';
      out += a.name;
      out += '=';
      switch (a.value.kind) {
        case GlyphValueKind::Foreground:
          out += "{fg}";
          break;
        case GlyphValueKind::Background:
          out += "{bg}";
          break;
        case GlyphValueKind::Literal:
          out += a.value.literal;
      }
    }
    out += '\n';
  }
  return out;
}

TEST(GlyphTable, KeysAreExactlyTheSyllables) {
  const auto prefixes = syllables("prefixes.txt");
  const auto suffixes = syllables("suffixes.txt");
  ASSERT_EQ(prefixes.size(), 256u);
  ASSERT_EQ(suffixes.size(), 256u);
  std::set<std::string> expected(prefixes.begin(), prefixes.end());
  expected.insert(suffixes.begin(), suffixes.end());
  ASSERT_EQ(expected.size(), 512u);

  std::set<std::string> keys;
  for (const GlyphEntry& entry : glyph_entries()) keys.emplace(entry.key);
  EXPECT_EQ(keys, expected);
  ASSERT_EQ(glyph_entries().size(), 512u);
  EXPECT_EQ(glyph_entries().front().key, "bac");
  EXPECT_EQ(glyph_entries().back().key, "zod");
  for (const std::string& s : expected) EXPECT_TRUE(phoneme_glyph(s)) << s;
}

std::string ring(std::string_view x, std::string_view y) {
  return "circle cx=" + std::string(x) + " cy=" + std::string(y) +
         " r=11.5 vector-effect=non-scaling-stroke stroke={fg}\ncircle cx=" + std::string(x) +
         " cy=" + std::string(y) + " r=9 fill={bg} vector-effect=non-scaling-stroke\n";
}

TEST(GlyphTable, FixedRowsAreDrawnAsGiven) {
  const std::map<std::string, std::string> fixed{
      {"zod", "circle cx=64 cy=64 r=64 vector-effect=non-scaling-stroke\n"},
      {"bin", "rect width=128 height=128 vector-effect=non-scaling-stroke\n"},
      {"fes",
       "path d=M128 0C57.3075 8.42999e-07 -8.42999e-07 57.3075 0 128H128V0Z "
       "vector-effect=non-scaling-stroke\n"
       "path d=M32 0L32 128 vector-effect=non-scaling-stroke fill=none\n"},
      {"nec",
       "path d=M128 128C128 57.3076 70.6925 6.18013e-06 1.11901e-05 0L0 128L128 128Z "
       "vector-effect=non-scaling-stroke\n" +
           ring("32", "32") + ring("96", "96") +
           "path d=M64 0L64 128 vector-effect=non-scaling-stroke fill=none\n"},
      {"sun", "circle cx=64 cy=64 r=64 stroke=none\n" + ring("80", "80") + ring("80", "48") +
                  ring("48", "48") + ring("48", "80")},
  };
  for (const auto& [key, drawing] : fixed) {
    auto glyph = phoneme_glyph(key);
    ASSERT_TRUE(glyph) << key;
    EXPECT_EQ(describe(*glyph), drawing) << key;
  }
}

TEST(GlyphTable, LookupIsExact) {
  for (std::string_view miss : {"", "z", "zo", "zodd", "ZOD", "Zod", "abc", "zzz", "aaa", "~zo"}) {
    EXPECT_FALSE(phoneme_glyph(miss)) << miss;
  }
  EXPECT_FALSE(phoneme_glyph(std::string_view("zod\0", 4)));
  // A view into a longer text, without a terminator of its own.
  const std::string_view inside = std::string_view("xnecx").substr(1, 3);
  auto nec = phoneme_glyph(inside);
  ASSERT_TRUE(nec);
  EXPECT_EQ(nec->size(), 6u);
}

TEST(GlyphTable, LookupPointsIntoTheTableAndAllocatesNothing) {
  const std::size_t before = testing::allocations_so_far();
  bool all_found = true;
  bool all_shared = true;
  for (const GlyphEntry& entry : glyph_entries()) {
    const auto glyph = phoneme_glyph(entry.key);
    all_found = all_found && glyph.has_value();
    all_shared = all_shared && glyph && glyph->data() == entry.glyph.data() &&
                 glyph->size() == entry.glyph.size();
  }
  const std::size_t after = testing::allocations_so_far();
  EXPECT_TRUE(all_found);
  EXPECT_TRUE(all_shared);
  EXPECT_EQ(after, before);
}

bool is_number(std::string_view text, bool allow_exponent) {
  // At most six significant digits, an optional sign, point and exponent.
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '-') ++pos;
  int digits = 0;
  bool leading = true;
  bool point = false;
  bool any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      any = true;
      if (c != '0') leading = false;
      if (!leading) ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any || digits > 6) return false;
  if (pos == text.size()) return true;
  if (!allow_exponent || text[pos] != 'e') return false;
  ++pos;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return pos == text.size() && pos > start;
}

// Path data: the commands M, L, H, V, C and Z between numbers of the table's form.
bool is_path_data(std::string_view d) {
  if (d.empty() || d.size() > 245 || d.front() != 'M') return false;
  std::size_t pos = 0;
  while (pos < d.size()) {
    const char c = d[pos];
    if (std::string_view("MLHVCZ").find(c) != std::string_view::npos) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < d.size() && std::string_view("MLHVCZ ").find(d[end]) == std::string_view::npos)
      ++end;
    if (end == pos) {
      ++pos;  // a blank between two numbers
      continue;
    }
    if (!is_number(d.substr(pos, end - pos), true)) return false;
    pos = end;
  }
  return true;
}

TEST(GlyphTable, EveryRowKeepsTheInvariantsAndTheVocabulary) {
  const std::set<std::string_view> centres{"15", "16", "31", "32", "47", "48",
                                           "64", "80", "81", "96", "112"};
  const std::set<std::string_view> radii{"8", "9", "11.5", "16", "32", "48", "64"};
  const std::map<std::string_view, std::set<std::string_view>> allowed{
      {"path", {"d", "vector-effect", "fill", "stroke", "fill-rule", "clip-rule"}},
      {"circle", {"cx", "cy", "r", "vector-effect", "fill", "stroke"}},
      {"line", {"x1", "y1", "x2", "y2", "vector-effect", "fill", "transform"}},
      {"rect", {"width", "height", "vector-effect"}},
  };
  for (const GlyphEntry& entry : glyph_entries()) {
    SCOPED_TRACE(std::string(entry.key));
    const Glyph glyph = entry.glyph;
    ASSERT_GE(glyph.size(), 1u);
    ASSERT_LE(glyph.size(), 11u);
    const GlyphElement& base = glyph.front();
    EXPECT_TRUE(base.name == "path" || base.name == "circle" || base.name == "rect") << base.name;
    for (const GlyphAttribute& a : base.attributes)
      EXPECT_EQ(a.value.kind, GlyphValueKind::Literal) << "marker on the base shape: " << a.name;

    for (const GlyphElement& e : glyph) {
      ASSERT_TRUE(allowed.contains(e.name)) << e.name;
      EXPECT_GE(e.attributes.size(), 2u);
      EXPECT_LE(e.attributes.size(), 7u);
      std::set<std::string_view> names;
      for (const GlyphAttribute& a : e.attributes) {
        EXPECT_TRUE(names.insert(a.name).second) << "attribute twice: " << a.name;
        EXPECT_TRUE(allowed.at(e.name).contains(a.name)) << e.name << " " << a.name;
        const std::string_view v = a.value.literal;
        switch (a.value.kind) {
          case GlyphValueKind::Foreground:
            EXPECT_TRUE(e.name == "circle" && a.name == "stroke") << e.name << " " << a.name;
            continue;
          case GlyphValueKind::Background:
            EXPECT_TRUE((e.name == "circle" || e.name == "path") && a.name == "fill")
                << e.name << " " << a.name;
            continue;
          case GlyphValueKind::Literal:
            break;
        }
        if (a.name == "cx" || a.name == "cy") {
          EXPECT_TRUE(centres.contains(v)) << a.name << "=" << v;
        }
        if (a.name == "r") {
          EXPECT_TRUE(radii.contains(v)) << v;
        }
        if (a.name == "width" || a.name == "height") {
          EXPECT_EQ(v, "128");
        }
        if (a.name == "vector-effect") {
          EXPECT_EQ(v, "non-scaling-stroke");
        }
        if (a.name == "fill" || a.name == "stroke") {
          EXPECT_EQ(v, "none") << a.name;
        }
        if (a.name == "fill-rule" || a.name == "clip-rule") {
          EXPECT_EQ(v, "evenodd");
        }
        if (a.name == "d") {
          EXPECT_TRUE(is_path_data(v)) << v;
        }
        if (a.name.size() == 2 && (a.name[0] == 'x' || a.name[0] == 'y')) {
          EXPECT_TRUE(is_number(v, true)) << a.name << "=" << v;
        }
        if (a.name == "transform") {
          EXPECT_TRUE(v.starts_with("matrix(") && v.ends_with(")")) << v;
        }
      }
      if (e.name == "circle") {
        EXPECT_TRUE(names.contains("cx") && names.contains("cy") && names.contains("r"));
      }
      if (e.name == "path") {
        EXPECT_TRUE(names.contains("d"));
      }
      if (e.name == "line") {
        EXPECT_TRUE(names.contains("x2") && names.contains("y2"));
      }
    }
  }
}

TEST(GlyphTable, NoTwoSyllablesShareAGlyph) {
  std::map<std::string, std::string_view> seen;
  for (const GlyphEntry& entry : glyph_entries()) {
    const auto [it, fresh] = seen.emplace(describe(entry.glyph), entry.key);
    EXPECT_TRUE(fresh) << entry.key << " draws like " << it->second;
  }
}

}  // namespace
}  // namespace zorvek::sigil

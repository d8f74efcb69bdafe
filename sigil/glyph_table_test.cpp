/*
 * Holds the glyph table to its promises: its keys are the expected syllables, chosen rows have
 * given drawings, lookups match exactly without allocating, and rows keep to a small SVG
 * vocabulary. Two helpers turn glyph data into text, one in full for comparing whole drawings and
 * one reduced to the form of an element, so that recurring shapes can be counted. The row test
 * judges one element at a time, while the count test catches changes that leave each row valid but
 * alter the totals. No test depends on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sigil/glyph.hpp"
#include "tests/support/counting_allocator.hpp"

namespace zorvek::sigil {
namespace {

// The syllables of the `@p` encoding in encoding order, three letters each: the prefixes, then
// the suffixes.
constexpr std::string_view kPrefixes =
    "dozmarbinwansamlitsighidfidlissogdirwacsabwissibrigsoldopmodfoglidhopdardorlorhodfolrintogsilm"
    "ir"
    "holpaslacrovlivdalsatlibtabhanticpidtorbolfosdotlosdilforpilramtirwintadbicdifrocwidbisdasmidl"
    "op"
    "rilnardapmolsanlocnovsitnidtipsicropwitnatpanminritpodmottamtolsavposnapnopsomfinfonbanmorwors"
    "ip"
    "ronnorbotwicsocwatdolmagpicdavbidbaltimtasmalligsivtagpadsaldivdactansidfabtarmonranniswolmisp"
    "al"
    "lasdismaprabtobrollatlonnodnavfignomnibpagsopralbilhaddocridmocpacravripfaltodtiltinhapmicfanp"
    "at"
    "taclabmogsimsonpinlomrictapfirhasbosbatpochactidhavsaplindibhosdabbitbarracparloddosbortochilm"
    "ac"
    "tomdigfilfasmithobharmighinradmashalraglagfadtopmophabnilnosmilfopfamdatnoldinhatnacrisfotribh"
    "oc"
    "nimlarfitwalrapsarnalmoslandondanladdovrivbacpollaptalpitnambonrostonfodponsovnocsorlavmatmipf"
    "ip";
// Adjacent literals join into one text, so a syllable may span two of them: the "n" ending the
// first piece and the "ex" after it make "nex".
constexpr std::string_view kSuffixes =
    "zodnecbudwessevpersutletfulpensytdurwepserwylsunrypsyxdyrnuphebpeglupdepdysputlughecryttyvsydn"
    "ex"
    "lunmeplutseppesdelsulpedtemledtulmetwenbynhexfebpyldulhetmevruttylwydtepbesdexsefwycburdernepp"
    "ur"
    "rysrebdennutsubpetrulsynregtydsupsemwynrecmegnetsecmulnymtevwebsummutnyxrextebfushepbenmuswyxs"
    "ym"
    "selrucdecwexsyrwetdylmynmesdetbetbeltuxtugmyrpelsyptermebsetdutdegtexsurfeltudnuxruxrenwytnubm"
    "ed"
    "lytdusnebrumtynseglyxpunresredfunrevrefmectedrusbexlebduxrynnumpyxrygryxfeptyrtustyclegnemferm"
    "er"
    "tenlusnussyltecmexpubrymtucfyllepdebbermughuttunbylsudpemdevlurdefbusbeprunmelpexdytbyttyplevm"
    "yl"
    "wedducfurfexnulluclennerlexrupnedlecrydlydfenwelnydhusrelrudneshesfetdesretdunlernyrsebhulryll"
    "ud"
    "remlysfynwerrycsugnysnyllyndyndemluxfedsedbecmunlyrtesmudnytbyrsenwegfyrmurtelreptegpecnelnevf"
    "es";

// Cuts the text into groups of three from the front. A rest of one or two letters is dropped, so
// seven letters give two syllables.
std::vector<std::string> syllables(std::string_view letters) {
  std::vector<std::string> out;
  // Adding 3 to `i`, rather than taking 3 from the size, keeps the unsigned arithmetic from
  // wrapping when the text is shorter than three letters.
  for (std::size_t i = 0; i + 3 <= letters.size(); i += 3) out.emplace_back(letters.substr(i, 3));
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
      // Markers get braces so that they cannot be mistaken for a literal such as "none".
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
    // The line end keeps elements apart, so the text also shows where one element stops and the
    // next starts.
    out += '\n';
  }
  return out;
}

TEST(GlyphTable, KeysAreExactlyTheSyllables) {
  const auto prefixes = syllables(kPrefixes);
  const auto suffixes = syllables(kSuffixes);
  ASSERT_EQ(prefixes.size(), 256u);
  ASSERT_EQ(suffixes.size(), 256u);
  std::set<std::string> expected(prefixes.begin(), prefixes.end());
  expected.insert(suffixes.begin(), suffixes.end());
  // 512 distinct syllables from two lists of 256 means that neither list repeats one and that no
  // syllable is both prefix and suffix. One table can therefore serve both without saying which is
  // meant.
  ASSERT_EQ(expected.size(), 512u);

  std::set<std::string> keys;
  for (const GlyphEntry& entry : glyph_entries()) keys.emplace(entry.key);
  EXPECT_EQ(keys, expected);
  // The set above would hide a repeated key. With 512 distinct keys found, a table of exactly 512
  // entries has each of them once.
  ASSERT_EQ(glyph_entries().size(), 512u);
  EXPECT_EQ(glyph_entries().front().key, "bac");
  EXPECT_EQ(glyph_entries().back().key, "zod");
  for (const std::string& s : expected) EXPECT_TRUE(phoneme_glyph(s)) << s;
}

// Two lines in the form `describe` gives: the outer circle with the foreground stroke, then the
// smaller one filled with the background. The order matters, since the later circle is drawn over
// the earlier one.
std::string ring(std::string_view x, std::string_view y) {
  return "circle cx=" + std::string(x) + " cy=" + std::string(y) +
         " r=11.5 vector-effect=non-scaling-stroke stroke={fg}\ncircle cx=" + std::string(x) +
         " cy=" + std::string(y) + " r=9 fill={bg} vector-effect=non-scaling-stroke\n";
}

// Whole descriptions are compared, so the order of elements and attributes and the spelling of
// each number count: "8.42999e-07" must not become another notation of the same value.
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
    // Stops here on a missing key, because the next line dereferences the optional.
    ASSERT_TRUE(glyph) << key;
    EXPECT_EQ(describe(*glyph), drawing) << key;
  }
}

TEST(GlyphTable, LookupIsExact) {
  // The misses cover both ends of the table: "abc" and "aaa" sort before its first key "bac",
  // while "zzz" and "~zo" sort after its last key "zod", where the search ends past the final
  // entry.
  for (std::string_view miss : {"", "z", "zo", "zodd", "ZOD", "Zod", "abc", "zzz", "aaa", "~zo"}) {
    EXPECT_FALSE(phoneme_glyph(miss)) << miss;
  }
  // The explicit length 4 keeps the NUL in the view. A comparison that stopped at the NUL, as C
  // string functions do, would wrongly find "zod" here.
  EXPECT_FALSE(phoneme_glyph(std::string_view("zod\0", 4)));
  // A view into a longer text, without a terminator of its own.
  const std::string_view inside = std::string_view("xnecx").substr(1, 3);
  auto nec = phoneme_glyph(inside);
  ASSERT_TRUE(nec);
  EXPECT_EQ(nec->size(), 6u);
}

TEST(GlyphTable, LookupPointsIntoTheTableAndAllocatesNothing) {
  // The loop only gathers flags, and the expectations wait until the counter has been read again,
  // since test macros may allocate on their own and spoil the difference.
  const std::size_t before = testing::allocations_so_far();
  bool all_found = true;
  bool all_shared = true;
  for (const GlyphEntry& entry : glyph_entries()) {
    const auto glyph = phoneme_glyph(entry.key);
    all_found = all_found && glyph.has_value();
    // Equal data pointers show that the lookup refers to the same storage as the entry; a copy
    // with equal contents would fail. `glyph &&` keeps a miss from being dereferenced.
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
      // Zeros before the first other digit do not count as significant: "0.00123" has three
      // digits, "8.42999e-07" has six. Later zeros do count, so "1280000" has seven and is
      // refused.
      if (c != '0') leading = false;
      if (!leading) ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // Any other character ends the mantissa, a second point included: "1.2.3" stops at the
      // second point, which is no exponent and is refused below.
      break;
    }
  }
  // `any` is kept apart from `digits` because a plain "0" has no significant digit and is still a
  // number, while "-" and "." have no digit at all.
  if (!any || digits > 6) return false;
  if (pos == text.size()) return true;
  if (!allow_exponent || text[pos] != 'e') return false;
  ++pos;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  // The exponent needs at least one digit and nothing after it, so "1e" and "1e-" are refused.
  return pos == text.size() && pos > start;
}

// Path data: the commands M, L, H, V, C and Z between numbers of the table's form.
bool is_path_data(std::string_view d) {
  // Testing for an empty text first makes `front()` valid. Past the leading M only the wording is
  // checked: commands and numbers, not how many numbers follow a command.
  if (d.empty() || d.size() > 245 || d.front() != 'M') return false;
  std::size_t pos = 0;
  while (pos < d.size()) {
    const char c = d[pos];
    if (std::string_view("MLHVCZ").find(c) != std::string_view::npos) {
      ++pos;
      continue;
    }
    // A number runs to the next command or blank. In "8.42999e-07 57.3075" the small "e" is no
    // command, so the exponent stays with its number; "10-5" is taken as one piece and refused.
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

// "matrix(a b c d e f)" with six numbers of the table's form.
bool is_matrix(std::string_view v) {
  if (!v.starts_with("matrix(") || !v.ends_with(")")) return false;
  // The prefix has seven characters and the closing bracket one. The prefix does not itself end in
  // ")", so a text that passed both tests has at least eight characters and the size cannot wrap.
  v = v.substr(7, v.size() - 8);
  int numbers = 0;
  // `<=` lets a blank at the end produce an empty last piece, which `is_number` refuses. After the
  // last number `find` gives `npos`, `end` becomes the size and `start` goes one past it: for "1
  // 0" it takes the values 0, 2 and 4, and two numbers are counted.
  for (std::size_t start = 0; start <= v.size(); ++numbers) {
    const std::size_t end = std::min(v.find(' ', start), v.size());
    if (!is_number(v.substr(start, end - start), true)) return false;
    start = end + 1;
  }
  return numbers == 6;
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
    // Asserted rather than expected, since `front()` on an empty span is undefined.
    ASSERT_GE(glyph.size(), 1u);
    ASSERT_LE(glyph.size(), 11u);
    const GlyphElement& base = glyph.front();
    EXPECT_TRUE(base.name == "path" || base.name == "circle" || base.name == "rect") << base.name;
    for (const GlyphAttribute& a : base.attributes)
      EXPECT_EQ(a.value.kind, GlyphValueKind::Literal) << "marker on the base shape: " << a.name;

    for (const GlyphElement& e : glyph) {
      // An unknown element has to end the test here, because `allowed.at` below would throw for
      // it.
      ASSERT_TRUE(allowed.contains(e.name)) << e.name;
      EXPECT_GE(e.attributes.size(), 2u);
      EXPECT_LE(e.attributes.size(), 7u);
      std::set<std::string_view> names;
      for (const GlyphAttribute& a : e.attributes) {
        EXPECT_TRUE(names.insert(a.name).second) << "attribute twice: " << a.name;
        EXPECT_TRUE(allowed.at(e.name).contains(a.name)) << e.name << " " << a.name;
        const std::string_view v = a.value.literal;
        // The marker cases continue with the next attribute, so the checks after the switch see
        // literals only. The `break` of the literal case leaves just the switch.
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
        // A literal fill or stroke may only switch painting off. A fixed colour would ignore the
        // colours chosen for the sigil, so colours have to come as markers.
        if (a.name == "fill" || a.name == "stroke") {
          EXPECT_EQ(v, "none") << a.name;
        }
        if (a.name == "fill-rule" || a.name == "clip-rule") {
          EXPECT_EQ(v, "evenodd");
        }
        if (a.name == "d") {
          EXPECT_TRUE(is_path_data(v)) << v;
        }
        // Matches x1, y1, x2 and y2; "cx" and "cy" begin with another letter and were checked
        // against the centres above.
        if (a.name.size() == 2 && (a.name[0] == 'x' || a.name[0] == 'y')) {
          EXPECT_TRUE(is_number(v, true)) << a.name << "=" << v;
        }
        if (a.name == "transform") {
          EXPECT_TRUE(is_matrix(v)) << v;
        }
      }
      if (e.name == "circle") {
        EXPECT_TRUE(names.contains("cx") && names.contains("cy") && names.contains("r"));
      }
      if (e.name == "path") {
        EXPECT_TRUE(names.contains("d"));
      }
      // x1 and y1 are not required, because SVG takes a missing one as 0.
      if (e.name == "line") {
        EXPECT_TRUE(names.contains("x2") && names.contains("y2"));
      }
    }
  }
}

// Attribute names of an element, the colour markers shown as name={fg} and name={bg} and the
// literal of fill and stroke as name=value: the form the table's recurring shapes are told by.
std::string shape(const GlyphElement& e) {
  std::string out = std::string(e.name);
  for (const GlyphAttribute& a : e.attributes) {
    out += ' ';
    out += a.name;
    if (a.value.kind == GlyphValueKind::Foreground) out += "={fg}";
    if (a.value.kind == GlyphValueKind::Background) out += "={bg}";
    // Only these literals are kept, as they change how the shape is painted. Including coordinates
    // or path data would split one recurring form into many counts of one.
    if (a.value.kind == GlyphValueKind::Literal && (a.name == "fill" || a.name == "stroke")) {
      out += '=';
      out += a.value.literal;
    }
  }
  return out;
}

// A missing attribute and an empty literal both give an empty view, so callers that must know
// whether it is there use `has`.
std::string_view attribute(const GlyphElement& e, std::string_view name) {
  for (const GlyphAttribute& a : e.attributes)
    if (a.name == name) return a.value.literal;
  return {};
}

bool has(const GlyphElement& e, std::string_view name) {
  return std::ranges::any_of(e.attributes, [&](const GlyphAttribute& a) { return a.name == name; });
}

TEST(GlyphTable, HoldsTheCountsOfUrbitsGlyphs) {
  // One map holds the tallies under readable keys. Indexing creates a missing key at zero, which
  // is how the expected 0 for "glyphs of 10" can be met.
  std::map<std::string, int> counts;
  std::set<std::string_view> centres;
  std::set<std::string_view> radii;
  std::set<std::string_view> transforms;
  std::size_t longest_path = 0;
  // Starts above the seven attributes the row test permits, so the first element replaces it.
  std::size_t fewest_attributes = 99;
  std::size_t most_attributes = 0;
  for (const GlyphEntry& entry : glyph_entries()) {
    const Glyph glyph = entry.glyph;
    ++counts["glyphs of " + std::to_string(glyph.size())];
    ++counts["first " + std::string(glyph.front().name)];
    ++counts["first " + shape(glyph.front())];
    // Goes by index because the ring check also looks at the following element.
    for (std::size_t i = 0; i < glyph.size(); ++i) {
      const GlyphElement& e = glyph[i];
      ++counts["elements"];
      ++counts[std::string(e.name)];
      ++counts[shape(e)];
      fewest_attributes = std::min(fewest_attributes, e.attributes.size());
      most_attributes = std::max(most_attributes, e.attributes.size());
      for (const GlyphAttribute& a : e.attributes) {
        if (a.value.kind == GlyphValueKind::Foreground)
          ++counts["foreground on " + std::string(e.name) + " " + std::string(a.name)];
        if (a.value.kind == GlyphValueKind::Background)
          ++counts["background on " + std::string(e.name) + " " + std::string(a.name)];
        if (a.name == "vector-effect") ++counts["vector-effect"];
        if (a.name == "transform") ++counts["transform on " + std::string(e.name)];
        if (a.name == "fill-rule") ++counts["fill-rule on " + std::string(e.name)];
        if (a.name == "cx" || a.name == "cy") centres.insert(a.value.literal);
        if (a.name == "r") radii.insert(a.value.literal);
        if (a.name == "transform") transforms.insert(a.value.literal);
        if (a.name == "d") longest_path = std::max(longest_path, a.value.literal.size());
      }
      if (e.name == "line" && !has(e, "x1")) ++counts["lines without x1"];
      if (e.name == "line" && !has(e, "y1")) ++counts["lines without y1"];
      // A ring: a circle of radius 11.5 and then one of radius 9 at its centre, one with the
      // foreground stroke and one with the background fill. Where the base shape is solid the
      // outer circle is the foreground one; where the cell is empty the colours swap.
      if (i + 1 < glyph.size() && e.name == "circle" && glyph[i + 1].name == "circle" &&
          attribute(e, "r") == "11.5" && attribute(glyph[i + 1], "r") == "9" &&
          attribute(e, "cx") == attribute(glyph[i + 1], "cx") &&
          attribute(e, "cy") == attribute(glyph[i + 1], "cy")) {
        // The two shapes in the key keep the colour order apart, which a plain total would lose.
        // No circle is counted in two rings, since a ring starts at radius 11.5 and ends at radius
        // 9.
        ++counts["rings " + shape(e) + " / " + shape(glyph[i + 1])];
        ++counts["rings"];
      }
    }
  }
  // The numbers check one another. The glyph sizes add up to 512 glyphs and, each multiplied by
  // its size, to 1862 elements; so do 937 paths, 652 circles, 208 lines and 65 rects. The base
  // shapes, 368 + 79 + 65, give 512 again, and the rings split into 219 + 21 = 240. When a row
  // changes, several of these have to move together.
  const std::vector<std::pair<std::string, int>> expected{
      {"elements", 1862},
      {"glyphs of 1", 7},
      {"glyphs of 2", 126},
      {"glyphs of 3", 125},
      {"glyphs of 4", 126},
      {"glyphs of 5", 72},
      {"glyphs of 6", 37},
      {"glyphs of 7", 15},
      {"glyphs of 8", 1},
      {"glyphs of 9", 2},
      {"glyphs of 10", 0},
      {"glyphs of 11", 1},
      {"path", 937},
      {"circle", 652},
      {"line", 208},
      {"rect", 65},
      {"first path", 368},
      {"first circle", 79},
      {"first rect", 65},
      {"foreground on circle stroke", 241},
      {"background on circle fill", 242},
      {"background on path fill", 36},
      {"lines without x1", 13},
      {"lines without y1", 29},
      {"transform on line", 34},
      {"fill-rule on path", 36},
      {"vector-effect", 1823},
      {"first path d vector-effect", 368},
      {"path d vector-effect fill=none", 532},
      {"circle cx cy r vector-effect stroke={fg}", 241},
      {"circle cx cy r fill={bg} vector-effect", 240},
      {"line x1 y1 x2 y2 vector-effect fill=none", 144},
      {"rect width height vector-effect", 65},
      {"path fill-rule clip-rule stroke=none d fill={bg}", 36},
      {"rings", 240},
      {"rings circle cx cy r vector-effect stroke={fg} / circle cx cy r fill={bg} vector-effect",
       219},
      {"rings circle cx cy r fill={bg} vector-effect / circle cx cy r vector-effect stroke={fg}",
       21},
  };
  for (const auto& [what, count] : expected) EXPECT_EQ(counts[what], count) << what;
  const std::map<std::string, int> markers{
      {"foreground on circle stroke", 241},
      {"background on circle fill", 242},
      {"background on path fill", 36},
  };
  // The list above checks only the keys it names. This walks everything counted, so a marker on,
  // say, the fill of a line is reported although no expected count mentions it.
  for (const auto& [what, count] : counts) {
    if (what.starts_with("foreground") || what.starts_with("background")) {
      EXPECT_TRUE(markers.contains(what)) << "a marker elsewhere: " << what;
    }
  }
  // Equality is stricter than the row test, which only refuses values outside the set: here a
  // listed centre or radius that no glyph uses fails too.
  EXPECT_EQ(centres, (std::set<std::string_view>{"15", "16", "31", "32", "47", "48", "64", "80",
                                                 "81", "96", "112"}));
  EXPECT_EQ(radii, (std::set<std::string_view>{"8", "9", "11.5", "16", "32", "48", "64"}));
  // The 34 transformed lines share five different matrices.
  EXPECT_EQ(transforms.size(), 5u);
  EXPECT_LE(longest_path, 245u);
  EXPECT_EQ(fewest_attributes, 2u);
  EXPECT_EQ(most_attributes, 7u);
}

// The full description serves as the drawing's identity, so glyphs differing only in attribute
// order count as different.
TEST(GlyphTable, NoTwoSyllablesShareAGlyph) {
  std::map<std::string, std::string_view> seen;
  for (const GlyphEntry& entry : glyph_entries()) {
    // `emplace` leaves an existing entry alone, so on a clash `it->second` still names the earlier
    // syllable and the message shows both.
    const auto [it, fresh] = seen.emplace(describe(entry.glyph), entry.key);
    EXPECT_TRUE(fresh) << entry.key << " draws like " << it->second;
  }
}

}  // namespace
}  // namespace zorvek::sigil

#include "sigil/tools/glyph_convert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zorvek::sigil::convert {
namespace {

constexpr std::string_view kSymbolOpen = "<g transform='@TR'>";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// A cursor over the module text; every reader leaves it after what it read.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  void skip_space() {
    while (pos < text.size() && is_space(text[pos])) ++pos;
  }
  bool take(char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  [[nodiscard]] bool at(char c) const { return pos < text.size() && text[pos] == c; }

  // A JavaScript string literal in single or double quotes. Only the escapes a data string needs
  // are read; anything else is refused rather than guessed.
  std::expected<std::string, std::string> string_literal() {
    const char quote = text[pos++];
    std::string out;
    while (pos < text.size()) {
      const char c = text[pos++];
      if (c == quote) return out;
      if (c == '\n' || c == '\r') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos == text.size()) break;
      const char e = text[pos++];
      switch (e) {
        case '\\':
        case '\'':
        case '"':
        case '/':
          out += e;
          break;
        default:
          return std::unexpected(fmt::format("unsupported escape \\{} in a string", e));
      }
    }
    return std::unexpected(std::string("unterminated string"));
  }

  // An object key: a name, or a quoted name (as a reserved word such as "for" must be).
  std::optional<std::string> key() {
    if (at('"') || at('\'')) {
      auto s = string_literal();
      if (!s) return std::nullopt;
      return std::move(*s);
    }
    const std::size_t start = pos;
    while (pos < text.size() && is_word(text[pos])) ++pos;
    if (pos == start) return std::nullopt;
    return std::string(text.substr(start, pos - start));
  }
};

// Reads the object literal whose '{' is at `open`. Nothing when it is no table of symbol strings
// (its first entry is not one); an error when it starts as one and then breaks off.
std::expected<std::optional<std::vector<SourceEntry>>, std::string> symbol_object(
    std::string_view text, std::size_t open) {
  Reader r{text, open + 1};
  std::vector<SourceEntry> entries;
  for (;;) {
    r.skip_space();
    if (r.take('}')) break;
    const std::size_t entry_start = r.pos;
    auto key = r.key();
    bool has_value = false;
    if (key) {
      r.skip_space();
      has_value = r.take(':');
      r.skip_space();
      has_value = has_value && (r.at('"') || r.at('\''));
    }
    std::expected<std::string, std::string> value = std::unexpected(std::string());
    if (has_value) value = r.string_literal();
    const bool is_symbol = value && value->starts_with(kSymbolOpen);
    if (entries.empty() && !is_symbol) return std::nullopt;
    if (!is_symbol) {
      const std::string why = has_value && !value ? value.error() : "an entry that is no symbol";
      return std::unexpected(
          fmt::format("symbol table at offset {}: {} at offset {}", open, why, entry_start));
    }
    entries.push_back({std::move(*key), std::move(*value)});
    r.skip_space();
    if (r.take(',')) continue;
    if (r.take('}')) break;
    return std::unexpected(
        fmt::format("symbol table at offset {}: no ',' or '}}' at offset {}", open, r.pos));
  }
  return entries;
}

bool is_geometry(std::string_view name) {
  static const std::set<std::string_view> kGeometry{"d",  "cx", "cy",    "r",      "x1",       "y1",
                                                    "x2", "y2", "width", "height", "transform"};
  return kGeometry.contains(name);
}

// The pen our renderer's group already draws every element with.
bool is_group_pen(const SourceAttribute& a) {
  return (a.name == "fill" && a.value == "@FG") || (a.name == "stroke" && a.value == "@BG") ||
         (a.name == "stroke-linecap" && a.value == "square") ||
         (a.name == "stroke-width" && a.value == "@SW");
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string attribute_line(const Attribute& a) {
  switch (a.kind) {
    case GlyphValueKind::Foreground:
      return fmt::format("    {{{}, kForeground}},\n", cpp_string(a.name));
    case GlyphValueKind::Background:
      return fmt::format("    {{{}, kBackground}},\n", cpp_string(a.name));
    case GlyphValueKind::Literal:
      break;
  }
  return fmt::format("    {{{}, lit({})}},\n", cpp_string(a.name), cpp_string(a.literal));
}

}  // namespace

std::expected<std::vector<std::vector<SourceEntry>>, std::string> glyph_objects(
    std::string_view module_text) {
  std::vector<std::vector<SourceEntry>> objects;
  for (std::size_t open = module_text.find('{'); open != std::string_view::npos;) {
    auto object = symbol_object(module_text, open);
    if (!object) return std::unexpected(object.error());
    if (*object) objects.push_back(std::move(**object));
    open = module_text.find('{', open + 1);
  }
  return objects;
}

std::expected<std::vector<SourceElement>, std::string> parse_symbol(std::string_view svg) {
  constexpr std::string_view kClose = "</g>";
  if (!svg.starts_with(kSymbolOpen) || !svg.ends_with(kClose))
    return std::unexpected(fmt::format("not a symbol group: {}", svg.substr(0, 40)));
  Reader r{svg.substr(0, svg.size() - kClose.size()), kSymbolOpen.size()};
  std::vector<SourceElement> elements;
  while (r.pos < r.text.size()) {
    if (!r.take('<')) return std::unexpected(fmt::format("text outside an element at {}", r.pos));
    SourceElement e;
    while (r.pos < r.text.size() && is_word(r.text[r.pos])) e.name += r.text[r.pos++];
    if (e.name.empty())
      return std::unexpected(fmt::format("an element without a name at {}", r.pos));
    for (;;) {
      const bool spaced = r.pos < r.text.size() && is_space(r.text[r.pos]);
      r.skip_space();
      if (r.take('/')) {
        if (!r.take('>')) return std::unexpected(fmt::format("<{}> is not closed", e.name));
        break;
      }
      SourceAttribute a;
      while (r.pos < r.text.size() && (is_word(r.text[r.pos]) || r.text[r.pos] == '-'))
        a.name += r.text[r.pos++];
      if (!spaced || a.name.empty() || !r.take('=') || !(r.at('\'') || r.at('"')))
        return std::unexpected(
            fmt::format("<{}> holds something other than an empty element's "
                        "quoted attributes",
                        e.name));
      const char quote = r.text[r.pos++];
      const std::size_t end = r.text.find(quote, r.pos);
      if (end == std::string_view::npos)
        return std::unexpected(fmt::format("<{}>: unterminated value of {}", e.name, a.name));
      a.value = std::string(r.text.substr(r.pos, end - r.pos));
      r.pos = end + 1;
      // An entity or markup inside a value would have to be decoded; the data has none.
      if (a.value.find_first_of("&<>") != std::string::npos)
        return std::unexpected(fmt::format("<{}>: markup in the value of {}", e.name, a.name));
      e.attributes.push_back(std::move(a));
    }
    elements.push_back(std::move(e));
  }
  if (elements.empty()) return std::unexpected(std::string("an empty symbol"));
  return elements;
}

std::expected<Element, std::string> convert_element(const SourceElement& element) {
  static const std::set<std::string_view> kElements{"path", "circle", "line", "rect"};
  static const std::set<std::string_view> kKept{"fill-rule", "clip-rule"};
  if (!kElements.contains(element.name))
    return std::unexpected(fmt::format("element <{}> is not drawn by the renderer", element.name));
  Element out{element.name, {}};
  std::set<std::string_view> seen;
  std::optional<std::size_t> pen_slot;
  bool scaled_width = false;
  bool own_stroke = false;
  for (const SourceAttribute& a : element.attributes) {
    const auto fail = [&](std::string_view why) {
      return std::unexpected(fmt::format("<{}> {}='{}': {}", element.name, a.name, a.value, why));
    };
    if (!seen.insert(a.name).second) return fail("given twice");
    if (a.name == "stroke") own_stroke = true;
    if (is_group_pen(a)) {
      if (!pen_slot) pen_slot = out.attributes.size();
      if (a.name == "stroke-width") scaled_width = true;
      continue;
    }
    if (a.name == "stroke" && a.value == "@FG") {
      out.attributes.push_back({a.name, GlyphValueKind::Foreground, {}});
    } else if (a.name == "fill" && a.value == "@BG") {
      out.attributes.push_back({a.name, GlyphValueKind::Background, {}});
    } else if (a.name == "fill" || a.name == "stroke") {
      if (a.value != "none") return fail("a colour of its own");
      out.attributes.push_back({a.name, GlyphValueKind::Literal, a.value});
    } else if (a.name == "stroke-linecap" || a.name == "stroke-width") {
      return fail("a pen other than the group's");
    } else if (is_geometry(a.name) || kKept.contains(a.name)) {
      if (a.value.find('@') != std::string::npos) return fail("an unknown marker");
      out.attributes.push_back({a.name, GlyphValueKind::Literal, a.value});
    } else {
      return fail("not an attribute of the glyph table");
    }
  }
  std::vector<Attribute> added;
  if (scaled_width)
    added.push_back({"vector-effect", GlyphValueKind::Literal, "non-scaling-stroke"});
  if (!own_stroke) added.push_back({"stroke", GlyphValueKind::Literal, "none"});
  std::size_t slot = out.attributes.size();
  if (pen_slot) {
    slot = *pen_slot;
  } else {
    const auto geometry = std::ranges::find_if(
        out.attributes, [](const Attribute& a) { return is_geometry(a.name); });
    slot = static_cast<std::size_t>(geometry - out.attributes.begin());
  }
  out.attributes.insert(out.attributes.begin() + static_cast<std::ptrdiff_t>(slot), added.begin(),
                        added.end());
  return out;
}

std::expected<std::vector<Row>, std::string> convert_glyph_data(std::string_view module_text) {
  auto objects = glyph_objects(module_text);
  if (!objects) return std::unexpected(objects.error());
  if (objects->size() != 2)
    return std::unexpected(
        fmt::format("expected a full and a base-shape symbol table, found {}", objects->size()));

  using Symbols = std::map<std::string, std::vector<SourceElement>>;
  std::vector<Symbols> tables;
  for (const std::vector<SourceEntry>& object : *objects) {
    Symbols symbols;
    for (const SourceEntry& entry : object) {
      auto elements = parse_symbol(entry.svg);
      if (!elements) return std::unexpected(fmt::format("{}: {}", entry.key, elements.error()));
      if (!symbols.emplace(entry.key, std::move(*elements)).second)
        return std::unexpected(fmt::format("{}: given twice", entry.key));
    }
    tables.push_back(std::move(symbols));
  }
  const auto one_element_each = [](const Symbols& symbols) {
    return std::ranges::all_of(symbols, [](const auto& s) { return s.second.size() == 1; });
  };
  if (one_element_each(tables[0]) == one_element_each(tables[1]))
    return std::unexpected(std::string("cannot tell the base-shape table from the full table"));
  const Symbols& base = one_element_each(tables[0]) ? tables[0] : tables[1];
  const Symbols& full = one_element_each(tables[0]) ? tables[1] : tables[0];
  if (!std::ranges::equal(base, full, {}, &Symbols::value_type::first, &Symbols::value_type::first))
    return std::unexpected(std::string("the two symbol tables have different syllables"));

  std::vector<Row> rows;
  for (const auto& [key, elements] : full) {
    Row row{key, {}};
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // The base-shape table holds the shape the package draws alone for small sigils; it is the
      // one our renderer draws with `icon` off.
      auto element = convert_element(i == 0 ? base.at(key).front() : elements[i]);
      if (!element) return std::unexpected(fmt::format("{}: {}", key, element.error()));
      row.elements.push_back(std::move(*element));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string glyph_table_source(std::span<const Row> rows) {
  std::string attributes;
  std::string elements;
  std::string entries;
  std::map<std::string, std::size_t> runs;  // the written text of a run -> its first index
  std::size_t attribute_count = 0;
  std::size_t element_count = 0;
  for (const Row& row : rows) {
    entries += fmt::format("    {{{}, {{kElements + {}, {}}}}},\n", cpp_string(row.key),
                           element_count, row.elements.size());
    for (const Element& e : row.elements) {
      std::string run;
      for (const Attribute& a : e.attributes) run += attribute_line(a);
      auto [it, fresh] = runs.emplace(run, attribute_count);
      if (fresh) {
        attributes += run;
        attribute_count += e.attributes.size();
      }
      elements += fmt::format("    {{{}, {{kAttributes + {}, {}}}}},\n", cpp_string(e.name),
                              it->second, e.attributes.size());
      ++element_count;
    }
  }
  return "// Generated by sigil/tools/convert_glyphs from the glyph data of the @urbit/sigil-js\n"
         "// package pinned in web/sigil/. Do not edit: build the sigil_glyph_table target.\n"
         "// clang-format off\n\n"
         "constexpr GlyphAttribute kAttributes[] = {\n" +
         attributes +
         "};\n\n"
         "constexpr GlyphElement kElements[] = {\n" +
         elements +
         "};\n\n"
         "constexpr GlyphEntry kEntries[] = {\n" +
         entries + "};\n";
}

}  // namespace zorvek::sigil::convert

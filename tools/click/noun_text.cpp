/*
 * Turns a noun into text with an explicit stack of pending pieces instead of recursion, so deep
 * nesting does not use up the call stack. Each round pops one piece and either writes it or splits
 * a cell into further pieces, while atoms go to a helper that picks the term, cord or decimal
 * form. The length is checked after every round, which ends the walk of a heavily shared tree
 * early.
 */
#include "tools/click/noun_text.hpp"

#include <vector>

#include "base/text.hpp"
#include "noun/decimal.hpp"

namespace zorvek::click {

namespace {

bool is_term(const std::string& text) {
  if (text.empty() || text.front() < 'a' || text.front() > 'z') return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool is_printable_text(const std::string& text) {
  if (text.empty() || !base::is_valid_utf8(text)) return false;
  for (char c : text) {
    // Unsigned, because where char is signed the UTF-8 bytes above 0x7F would be negative and
    // count as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void append_atom(std::string& out, const noun::Atom& atom) {
  const std::string text(atom.bytes().begin(), atom.bytes().end());
  // A term is printable too, so this test comes first. Only bytes count: the number 97 is the byte
  // "a" and prints as %a.
  if (is_term(text)) {
    out += "%" + text;
  } else if (is_printable_text(text)) {
    out.push_back('\'');
    for (char c : text) {
      if (c == '\'' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('\'');
  } else {
    out += noun::decimal_text(atom.bytes());
  }
}

}  // namespace

std::expected<std::string, std::string> noun_text(const noun::Noun& noun) {
  // What is still to print: a noun, the blank between two items of a list, or a list's end.
  enum class Kind { Noun, Blank, Close };
  struct Pending {
    Kind kind;
    const noun::Noun* noun = nullptr;
  };
  std::string out;
  std::vector<Pending> pending{{Kind::Noun, &noun}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (next.kind == Kind::Close) {
      out.push_back(']');
    } else if (next.kind == Kind::Blank) {
      out.push_back(' ');
    } else if (const noun::Atom* atom = next.noun->as_atom()) {
      append_atom(out, *atom);
    } else {
      // [a b c]: the heads of the tail chain one blank apart, then the last tail.
      std::vector<const noun::Noun*> items;
      const noun::Noun* at = next.noun;
      while (const noun::Cell* cell = at->as_cell()) {
        items.push_back(&cell->head());
        at = &cell->tail();
      }
      items.push_back(at);
      out.push_back('[');
      // Last in, first out: [1 2 3] pushes the close, 3, blank, 2, blank, 1, so 1 is popped first
      // and the bracket last.
      pending.push_back({Kind::Close});
      for (std::size_t i = items.size(); i-- > 0;) {
        pending.push_back({Kind::Noun, items[i]});
        if (i > 0) pending.push_back({Kind::Blank});
      }
    }
    if (out.size() > kMaxNounText) {
      return std::unexpected("the reply is too large to print (more than " +
                             std::to_string(kMaxNounText) + " bytes)");
    }
  }
  return out;
}

}  // namespace zorvek::click

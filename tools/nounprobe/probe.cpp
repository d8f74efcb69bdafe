/*
 * Reads the argument as a 64-bit number if it can and otherwise takes its bytes as the atom, then
 * jams that atom and cues the jam back. The same formatter prints the atom at all three stages, so
 * a jam may appear as a number or as characters depending on its size and bytes.
 */
#include "tools/nounprobe/probe.hpp"

#include <fmt/format.h>

#include <limits>

#include "base/text.hpp"
#include "noun/cue.hpp"
#include "noun/decimal.hpp"
#include "noun/jam.hpp"

namespace zorvek::nounprobe {

std::optional<std::uint64_t> parse_number(std::string_view argument) {
  // Only one plus is dropped; a second one fails the digit test and makes the argument a text.
  if (!argument.empty() && argument.front() == '+') argument.remove_prefix(1);
  if (argument.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char ch : argument) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, as the product could wrap. With value 1844674407370955161 a next
    // digit 5 gives that same bound and passes, while 6 gives a bound one lower and is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string atom_text(const noun::Atom& atom) {
  // Size decides before content, so a short text such as "hi" prints as 26984.
  if (const auto value = atom.as_u64()) return fmt::format("{}", *value);
  const auto& bytes = atom.bytes();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (base::is_valid_utf8(text)) return std::string(text);
  return noun::decimal_text(bytes);
}

int run_noun_probe(const std::vector<std::string>& args, std::string& out, std::string& err) {
  if (args.size() < 2) {
    err += fmt::format("Usage: {} <text or number>\n", args.empty() ? "nounprobe" : args[0]);
    return 1;
  }
  const std::string& argument = args[1];
  const std::optional<std::uint64_t> number = parse_number(argument);
  const noun::Atom atom =
      number ? noun::Atom::from_u64(*number) : noun::Atom::from_bytes(std::string_view(argument));
  out += fmt::format("Input:   {}\n", argument);
  out += fmt::format("Atom:    {}\n", atom_text(atom));
  const noun::Atom jammed = noun::jam(noun::Noun(atom));
  out += fmt::format("Jammed:  {}\n", atom_text(jammed));
  // The cue of a jam cannot fail; a failure or a cell would simply print no fourth line.
  if (const auto uncued = noun::cue(jammed)) {
    if (const noun::Atom* back = uncued->as_atom()) {
      out += fmt::format("Uncued:  {}\n", atom_text(*back));
    }
  }
  return 0;
}

}  // namespace zorvek::nounprobe

/*
 * Maps each decoding failure to a fixed text, returned as a view of a string literal, so it stays
 * valid without an owner.
 */
#include "noun/cue_error.hpp"

namespace zorvek::noun {

std::string_view to_string(CueError error) {
  switch (error) {
    case CueError::AtomBuilding:
      return "building an atom a bit at a time failed";
    case CueError::CacheMiss:
      return "a key that was expected to be in the cache was missing from the cache";
    case CueError::InvalidBackref:
      return "encountered an invalid backreference";
    case CueError::InvalidLen:
      return "encountered an invalid length";
    case CueError::InvalidTag:
      return "encountered an invalid tag";
    case CueError::OverBudget:
      return "the decoded noun would take more memory than a reply may use";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // about a missing case.
  return "encountered an invalid tag";
}

}  // namespace zorvek::noun

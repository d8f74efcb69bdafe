// Why a cue failed. The display text is what callers put into their own messages, for example
// "Failed to cue response: {}".
#pragma once

#include <string_view>

namespace zorvek::noun {

enum class CueError {
  AtomBuilding,    // the input ends inside an atom's value bits, or cannot hold them
  CacheMiss,       // a backreference names no complete noun
  InvalidBackref,  // a backreference position of more than 64 bits
  InvalidLen,      // a length prefix cut short, or too long for any input
  InvalidTag,      // the input ends where a tag bit is due
  OverBudget,      // the decoded noun would take more memory than its budget
};

// The display text, e.g. "encountered an invalid tag".
[[nodiscard]] std::string_view to_string(CueError error);

}  // namespace zorvek::noun

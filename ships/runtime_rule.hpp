// What makes a process a pier's runtime: the one rule every start, stop, restart, deletion,
// maintenance run and the start-up reaping decide by (through ships/pier_runtimes.hpp).
//
// A process is a runtime of a pier by what it runs and what it names:
//   - it runs the pier's own `.run` (`.run.exe` on Windows), a regular file, and its arguments
//     name no other pier. A runtime may run its copy with no arguments at all: it finds its pier
//     beside itself. A copy run with another pier in its arguments (`<piers>/zod/.run -c bus`, a
//     comet booted with zod's copy as its runtime file) works on that other pier, not on zod.
//   - or its program is a runtime (named as the runtime's files are: `urbit`, `.run`, with
//     `.exe` on Windows; or a runtime file a record names; or the file a pier's copy leads to
//     when the copy is a link) and one of its arguments names this pier: `-c <pier>` of a
//     key-file boot, `-c <name>` of a comet relative to its working folder, or the pier of an
//     existing ship. A file that any number of piers may run tells nothing by itself.
// Only runtimes count. A shell, an editor or `tar czf backup.tgz <pier>` naming the pier is no
// runtime of it, and neither is a program that merely lies inside the pier.
//
// How far the program may act on such a process:
//   - `Endable`: it runs the pier's own regular copy and names no other pier, or it runs the
//     record's runtime file (or the file the pier's copy leads to) and names this very pier.
//     Only these are ever ended for the pier.
//   - `Refuses`: any other runtime of the pier, a runtime started by hand from another file, or,
//     where the system does not tell a process's working folder (Windows), a runtime whose
//     relative argument is the pier's folder name. Such a process keeps the pier taken, so
//     nothing starts beside it and no maintenance runs under it, but the program never ends it
//     on a guess.
//
// Paths are compared whole, after `.`, `..` and doubled or trailing separators are taken out,
// and on Windows without regard to letter case and to the kind of slash: a pier `<root>/zod` is
// never `<root>/elsewhere/zod`, nor `<root>/bus` the pier `<root>/bus/inner`. The caller resolves
// links in the process's arguments and working folder before the rule compares them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_processes.hpp"

namespace zorvek::ships {

// The pier as the rule sees it, every path resolved.
struct RulePier {
  std::string path;              // the pier
  std::string runtime;           // its record's runtime file; empty without a record
  std::string copy_link_target;  // where its copy leads when the copy is a link; else empty
};

// What the rule knows of everything else.
struct RuleWorld {
  platform::PathRules rules;
  // Every runtime file a record names, and every file a known pier's copy leads to.
  std::vector<std::string> runtime_files;
  // Whether a place (resolved, absolute) is a pier: a known one, or a folder holding `.urb`.
  std::function<bool(std::string_view place)> is_pier;
};

enum class Tie { None, Refuses, Endable };

// How the process stands to the pier.
[[nodiscard]] Tie runtime_tie(const platform::ProcessFacts& process, const RulePier& pier,
                              const RuleWorld& world);

// Whether the process's program could make it a runtime of some pier: named as the runtime's
// files are, or one of `world.runtime_files`. Only such processes are read further.
[[nodiscard]] bool runs_runtime_program(std::string_view executable, const RuleWorld& world);

// An option, or nothing: an argument that names no place.
[[nodiscard]] bool names_no_place(std::string_view argument);

// The places the process's arguments name, relative ones taken from its working folder; options
// name no place. A relative argument of a process whose working folder is unknown is left out.
[[nodiscard]] std::vector<std::string> argument_places(const platform::ProcessFacts& process,
                                                       const platform::PathRules& rules);

// The pier whose own regular copy the process runs, by the copy's path: `<pier>` for
// `<pier>/.run`; empty when the program is named otherwise.
[[nodiscard]] std::string copy_owner(std::string_view executable, const platform::PathRules& rules);

}  // namespace zorvek::ships

/*
 * Checks how runtime_tie rates a process against a pier (Endable, Refuses or None) and which
 * programs runs_runtime_program lets through. Each test builds a RuleWorld with world_of, whose
 * is_pier answers from a fixed set of paths rather than from the disk. The first test varies
 * process, pier and platform while the pier's copy is a regular file. The second keeps one Linux
 * pier and varies where its copy links to, then repeats the key cases with Windows spelling. The
 * last looks at program paths alone.
 */
#include "ships/runtime_rule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zorvek::ships {
namespace {

using platform::PathRules;
using platform::ProcessFacts;

// The flag selects Windows path handling; the two names are the file name of a pier's own copy and
// that of the shared runtime. The tables below rely on both: "/ships/zod/.run" is zod's copy,
// "/ships/urbit" a shared runtime.
constexpr PathRules kLinux{false, ".run", "urbit"};
constexpr PathRules kWindows{true, ".run.exe", "urbit.exe"};

// The piers on disk in these cases: every folder named here that a runtime could name.
RuleWorld world_of(const PathRules& rules, std::vector<std::string> runtime_files = {}) {
  // Entries must be written with forward slashes, and those with a drive letter in lower case,
  // because is_pier brings its argument to that form before the lookup. Being static, the set
  // outlives this call, so the lambda can go on using it from the returned world.
  static const std::set<std::string> piers = {"/ships/zod",           "/ships/bus",
                                              "/ships/bus/inner",     "/ships/zod-2",
                                              "/ships/elsewhere/zod", "c:/ships/bus"};
  RuleWorld world;
  world.rules = rules;
  world.runtime_files = std::move(runtime_files);
  world.is_pier = [](std::string_view place) {
    std::string lower(place);
    std::ranges::replace(lower, '\\', '/');
    // Only a path with a drive letter is lowered: "C:\Ships\bus" is found as "c:/ships/bus", while
    // "/ships/ZOD" keeps its case and is no pier. The size check keeps the index valid for very
    // short paths.
    if (lower.size() > 1 && lower[1] == ':')
      std::ranges::transform(lower, lower.begin(), ::tolower);
    return piers.contains(lower);
  };
  return world;
}

// Endable is for a process tied to the pier firmly enough to be ended. Refuses keeps the pier
// taken but does not allow the process to be ended. None leaves the process out of account.
TEST(RuntimeRule, WhatARuntimeRunsAndWhatItNames) {
  struct Case {
    const char* what;
    // After a number that is 1 in every row come the program, its arguments and its working
    // folder. An empty folder stands for one that is unknown.
    ProcessFacts process;
    const char* pier;
    PathRules rules;
    Tie tie;
  };
  const std::string runtime = "/ships/urbit";
  // Relative names are resolved against the working folder: "-c zod" in "/ships" gives
  // "/ships/zod" and Endable, in "/ships/elsewhere" another pier and None. With no folder a bare
  // "zod" can only match by name, hence Refuses. A pier's own copy counts for its pier unless its
  // arguments name another one: "bus" in "/ships" is in the set and turns the result to None,
  // "/tmp" is not and leaves it Endable.
  const Case cases[] = {
      {"the pier's own copy, however started",
       {1, "/ships/zod/.run", {"-t"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"its copy with no arguments at all",
       {1, "/ships/zod/.run", {}, ""},
       "/ships/zod/",
       kLinux,
       Tie::Endable},
      {"its copy naming the pier itself",
       {1, "/ships/zod/.run", {"/ships/zod"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"its copy pointed at another pier is that pier's",
       {1, "/ships/zod/.run", {"-c", "bus", "-t"}, "/ships"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"another pier's copy booting this one, the record's runtime",
       {1, "/ships/zod/.run", {"-c", "bus", "-t"}, "/ships"},
       "/ships/bus",
       kLinux,
       Tie::Endable},
      {"its copy naming a folder that is no pier",
       {1, "/ships/zod/.run", {"-t", "/tmp"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"another pier's copy",
       {1, "/ships/zod-2/.run", {"-t"}, ""},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"a copy in a pier inside this one",
       {1, "/ships/bus/inner/.run", {}, ""},
       "/ships/bus",
       kLinux,
       Tie::None},
      {"a comet: -c name in the parent folder",
       {1, runtime, {"-c", "zod", "-t"}, "/ships"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"a comet of the same name elsewhere",
       {1, runtime, {"-c", "zod", "-t"}, "/ships/elsewhere"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"a comet whose folder is unknown keeps the pier taken, no more",
       {1, runtime, {"-c", "zod", "-t"}, ""},
       "/ships/zod",
       kLinux,
       Tie::Refuses},
      {"a key-file boot",
       {1, runtime, {"-w", "zod", "-G", "k", "-c", "/ships/zod", "-t"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"a key-file boot of a pier inside this one",
       {1, runtime, {"-c", "/ships/bus/inner"}, "/"},
       "/ships/bus",
       kLinux,
       Tie::None},
      {"the pier spelled with . and //",
       {1, runtime, {"-c", "/ships/./x/..//zod/"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Endable},
      {"a runtime started by hand from another runtime file",
       {1, "/home/me/bin/urbit", {"/ships/zod"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Refuses},
      {"a runtime file another record names",
       {1, "/opt/vere/vere-v3", {"/ships/zod"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::Refuses},
      {"another program naming the pier",
       {1, "/usr/bin/vim", {"/ships/zod"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"a program lying inside the pier",
       {1, "/ships/zod/tools/sleep", {"600"}, "/ships/zod"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"the runtime naming the pier's parent only",
       {1, runtime, {"/ships"}, "/"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"Linux paths differ by case",
       {1, "/ships/ZOD/.run", {}, ""},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"a relative executable proves nothing",
       {1, ".run", {}, "/ships/zod"},
       "/ships/zod",
       kLinux,
       Tie::None},
      {"no pier at all", {1, "/.run", {}, "/"}, "", kLinux, Tie::None},
      {"Windows: case and slashes do not count",
       {1, "c:\\ships\\ZOD\\.RUN.EXE", {"-t"}, ""},
       "C:/Ships/zod",
       kWindows,
       Tie::Endable},
      {"Windows: its copy pointed at another pier",
       {1, "C:\\Ships\\zod\\.run.exe", {"-c", "C:\\Ships\\bus"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       Tie::None},
      {"Windows: key-file boot",
       {1, "C:\\Ships\\urbit.exe", {"-c", "c:\\ships\\zod"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       Tie::Endable},
      {"Windows: a comet's relative name keeps the pier taken, never ended",
       {1, "C:\\Ships\\urbit.exe", {"-c", "zod"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       Tie::Refuses},
      {"Windows: a relative path of another name",
       {1, "C:\\Ships\\urbit.exe", {"-c", "other\\zod"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       Tie::None},
      {"Windows: a Linux copy name is not the copy",
       {1, "C:\\Ships\\zod\\.run", {}, ""},
       "C:\\Ships\\zod",
       kWindows,
       Tie::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool windows = c.rules.windows;
    // The runtime named by the pier's record. For "/ships/bus" it is zod's copy, which lets the
    // row where that copy boots bus come out Endable. The string_view makes the comparison one of
    // text, not of pointers.
    const std::string pier_runtime = windows ? "C:\\Ships\\urbit.exe"
                                     : std::string_view(c.pier) == "/ships/bus" ? "/ships/zod/.run"
                                                                                : runtime;
    // "vere-v3" matches neither name in kLinux, so its row reaches Refuses only because the file
    // is listed here. The Windows rows get no list and depend on file names and the record's
    // runtime.
    const RuleWorld world =
        world_of(c.rules, windows ? std::vector<std::string>{}
                                  : std::vector<std::string>{runtime, "/opt/vere/vere-v3"});
    // The empty last field says that the pier's copy is a regular file, not a link.
    EXPECT_EQ(runtime_tie(c.process, RulePier{c.pier, pier_runtime, ""}, world), c.tie);
  }
}

// Several piers may link to one runtime file, so running that file, or the link itself, does not
// tell which pier is served. An argument has to name the pier before the process is tied to it.
TEST(RuntimeRule, ACopyThatIsALinkCountsOnlyWithAnArgumentNamingThePier) {
  struct Case {
    const char* what;
    ProcessFacts process;
    // Empty for a regular copy, otherwise the file that the pier's ".run" leads to.
    const char* copy_link_target;
    Tie tie;
  };
  const std::string shared = "/opt/urbit/urbit";
  // The same shared program gives None with "-t" alone or with "/ships/bus", and Endable with
  // "/ships/zod" or with "-c zod" run in "/ships". The vim row shows that naming the pier is not
  // enough without a runtime program.
  const Case cases[] = {
      {"a regular copy, however started", {1, "/ships/zod/.run", {"-t"}, "/"}, "", Tie::Endable},
      {"the file the link leads to, started for another pier",
       {1, shared, {"-t", "/ships/bus"}, "/"},
       "/opt/urbit/urbit",
       Tie::None},
      {"the file the link leads to, with nothing naming a pier",
       {1, shared, {"-t"}, "/"},
       "/opt/urbit/urbit",
       Tie::None},
      {"the file the link leads to, naming this pier",
       {1, shared, {"-t", "/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       Tie::Endable},
      {"the file the link leads to, naming this pier relative to its folder",
       {1, shared, {"-c", "zod"}, "/ships"},
       "/opt/urbit/urbit",
       Tie::Endable},
      {"the link's own path as the program, naming nothing",
       {1, "/ships/zod/.run", {"-t"}, "/"},
       "/opt/urbit/urbit",
       Tie::None},
      {"the link's own path as the program, naming the pier",
       {1, "/ships/zod/.run", {"/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       Tie::Endable},
      {"another program naming the pier",
       {1, "/usr/bin/vim", {"/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       Tie::None},
      {"the record's runtime naming the pier, the copy a link elsewhere",
       {1, "/ships/urbit", {"-c", "/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       Tie::Endable},
  };
  const RuleWorld world = world_of(kLinux);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        runtime_tie(c.process, RulePier{"/ships/zod", "/ships/urbit", c.copy_link_target}, world),
        c.tie);
  }
  const RuleWorld windows = world_of(kWindows);
  // Program and link target differ in case and slashes on purpose.
  EXPECT_EQ(
      runtime_tie({1, "C:\\Opt\\urbit.exe", {"-t"}, ""},
                  RulePier{"C:\\Ships\\zod", "C:\\Ships\\urbit.exe", "c:/opt/URBIT.exe"}, windows),
      Tie::None)
      << "Windows: the file a link leads to counts only with an argument";
  // Only the argument differs from the check above, so the None there comes from the missing pier
  // name and not from a failure to match the two spellings.
  EXPECT_EQ(
      runtime_tie({1, "C:\\Opt\\urbit.exe", {"c:\\ships\\ZOD"}, ""},
                  RulePier{"C:\\Ships\\zod", "C:\\Ships\\urbit.exe", "c:/opt/URBIT.exe"}, windows),
      Tie::Endable);
}

// This test needs no pier or arguments: the decision rests on the program's path, the platform's
// names and the listed runtime files.
TEST(RuntimeRule, OnlyRuntimeProgramsAreReadFurther) {
  const RuleWorld world = world_of(kLinux, {"/opt/vere/vere-v3"});
  // The first two pass by file name, the third only because world_of was given it.
  for (const char* program : {"/ships/urbit", "/ships/zod/.run", "/opt/vere/vere-v3"}) {
    EXPECT_TRUE(runs_runtime_program(program, world)) << program;
  }
  // A bare "urbit" has no folder and is turned down, and "urbit2" shows that the whole file name
  // must match, not just its beginning.
  for (const char* program : {"/usr/bin/bash", "/ships/zod/tools/sleep", "urbit", "/a/urbit2"}) {
    EXPECT_FALSE(runs_runtime_program(program, world)) << program;
  }
  EXPECT_TRUE(runs_runtime_program("C:\\Ships\\URBIT.EXE", world_of(kWindows)));
}

}  // namespace
}  // namespace zorvek::ships

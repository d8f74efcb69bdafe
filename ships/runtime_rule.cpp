#include "ships/runtime_rule.hpp"

#include <algorithm>
#include <cctype>

namespace zorvek::ships {

namespace {

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
  if (!ignore_case) return a == b;
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The last part of a path, either kind of slash on Windows.
std::string_view last_part(std::string_view path, const platform::PathRules& rules) {
  while (path.size() > 1 && (path.back() == '/' || (rules.windows && path.back() == '\\'))) {
    path.remove_suffix(1);
  }
  const auto at = rules.windows ? path.find_last_of("/\\") : path.rfind('/');
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool named_as_runtime(std::string_view executable, const platform::PathRules& rules) {
  const std::string_view name = last_part(executable, rules);
  return same_name(name, rules.runtime_name, rules.windows) ||
         same_name(name, rules.pier_copy_name, rules.windows);
}

}  // namespace

bool names_no_place(std::string_view argument) {
  return argument.empty() || argument.starts_with('-');
}

bool runs_runtime_program(std::string_view executable, const RuleWorld& world) {
  if (!platform::is_absolute_path(executable, world.rules)) return false;
  if (named_as_runtime(executable, world.rules)) return true;
  // Asked of every process on the machine: the names are compared first, which costs nothing,
  // and whole paths only for a program of a runtime file's name.
  const std::string_view name = last_part(executable, world.rules);
  return std::ranges::any_of(world.runtime_files, [&](const std::string& file) {
    return same_name(last_part(file, world.rules), name, world.rules.windows) &&
           platform::same_path(executable, file, world.rules);
  });
}

std::vector<std::string> argument_places(const platform::ProcessFacts& process,
                                         const platform::PathRules& rules) {
  std::vector<std::string> places;
  for (const auto& argument : process.arguments) {
    if (names_no_place(argument)) continue;
    if (platform::is_absolute_path(argument, rules)) {
      places.push_back(argument);
    } else if (!process.working_dir.empty()) {
      places.push_back(platform::joined_path(process.working_dir, argument));
    }
  }
  return places;
}

std::string copy_owner(std::string_view executable, const platform::PathRules& rules) {
  if (!platform::is_absolute_path(executable, rules)) return {};
  if (!same_name(last_part(executable, rules), rules.pier_copy_name, rules.windows)) return {};
  std::string_view folder = executable;
  folder.remove_suffix(last_part(executable, rules).size());
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
    folder.remove_suffix(1);
  }
  return std::string(folder);
}

Tie runtime_tie(const platform::ProcessFacts& process, const RulePier& pier,
                const RuleWorld& world) {
  const auto& rules = world.rules;
  if (pier.path.empty() || !platform::is_absolute_path(process.executable, rules)) {
    return Tie::None;
  }
  const auto places = argument_places(process, rules);
  const auto is_this = [&](const std::string& place) {
    return platform::same_path(place, pier.path, rules);
  };
  const bool names_this = std::ranges::any_of(places, is_this);
  const auto runs = [&](std::string_view file) {
    return platform::same_path(process.executable, file, rules);
  };

  const std::string copy = platform::joined_path(pier.path, rules.pier_copy_name);
  if (runs(copy) && pier.copy_link_target.empty()) {
    // The pier's own copy works on the pier beside it, unless it was pointed at another one.
    const bool names_other = std::ranges::any_of(places, [&](const std::string& place) {
      return !is_this(place) && world.is_pier && world.is_pier(place);
    });
    return names_other && !names_this ? Tie::None : Tie::Endable;
  }
  const bool runtime = runs(pier.runtime) || runs(pier.copy_link_target) || runs(copy) ||
                       runs_runtime_program(process.executable, world);
  if (!runtime) return Tie::None;
  if (names_this) {
    // A file other piers may run is this pier's to end only when its record names it.
    return runs(pier.runtime) || runs(pier.copy_link_target) || runs(copy) ? Tie::Endable
                                                                           : Tie::Refuses;
  }
  if (process.working_dir.empty()) {
    // Where the system does not tell the working folder, a comet's `-c zod` may be this pier or
    // any other of that name: enough to keep the pier taken, never enough to end it.
    const std::string_view name = last_part(pier.path, rules);
    for (const auto& argument : process.arguments) {
      if (!names_no_place(argument) && !platform::is_absolute_path(argument, rules) &&
          same_name(last_part(argument, rules), name, rules.windows) &&
          argument.find_first_of(rules.windows ? "/\\" : "/") == std::string::npos) {
        return Tie::Refuses;
      }
    }
  }
  return Tie::None;
}

}  // namespace zorvek::ships

// Glob patterns over a whole address: "*" stands for any run of characters (also none), every
// other character stands for itself. The pattern must cover the whole text, so "http://*" does
// not admit "file:///x#http://y".
#pragma once

#include <string_view>

namespace zorvek::shell {

[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zorvek::shell

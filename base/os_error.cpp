/*
 * Joins message and code: "denied" and 5 give "denied (os error 5)".
 */
#include "base/os_error.hpp"

#include <fmt/format.h>

namespace zorvek::base {

std::string os_error_text(std::string_view message, long code) {
  return fmt::format("{} (os error {})", message, code);
}

}  // namespace zorvek::base

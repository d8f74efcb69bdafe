/*
 * Sets, overwriting any earlier value, or removes a variable of this process; the string copies
 * supply the closing zero a string_view may lack.
 */
#include "platform/environment.hpp"

#include <stdlib.h>

#include <string>

namespace zorvek::platform {

void set_environment_variable(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_environment_variable(std::string_view name) {
  ::unsetenv(std::string(name).c_str());
}

}  // namespace zorvek::platform

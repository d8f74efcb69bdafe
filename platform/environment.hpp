// Changing this process's environment, which the programs it starts inherit.
#pragma once

#include <string_view>

namespace zorvek::platform {

void set_environment_variable(std::string_view name, std::string_view value);
void unset_environment_variable(std::string_view name);

}  // namespace zorvek::platform

#include "platform/kill_tree.hpp"

namespace zorvek::platform {

std::vector<std::string> taskkill_arguments(std::uint32_t pid) {
  return {"taskkill", "/F", "/T", "/PID", std::to_string(pid)};
}

}  // namespace zorvek::platform

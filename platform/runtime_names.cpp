/*
 * Takes the processor name from the compiler's target macros and forms program file names by
 * appending this system's suffix.
 */
#include "platform/runtime_names.hpp"

namespace zorvek::platform {

std::string_view build_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string executable_name(std::string_view name) {
  return std::string(name) + std::string(executable_suffix());
}

}  // namespace zorvek::platform

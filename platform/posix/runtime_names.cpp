/*
 * Fixed Linux answers for code shared between platforms, given as views of literals that stay
 * valid throughout the run.
 */
#include "platform/runtime_names.hpp"

namespace zorvek::platform {

std::string_view build_os() {
  return "linux";
}
std::string_view executable_suffix() {
  return "";
}
std::string_view runtime_executable_name() {
  return "urbit";
}
std::string_view pier_runtime_name() {
  return ".run";
}
std::string_view release_archive_name() {
  return "linux-x86_64.tgz";
}

}  // namespace zorvek::platform

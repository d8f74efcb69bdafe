/*
 * Fixed Windows values for the platform names; each view refers to a string literal, so it stays
 * valid for the program's life.
 */
#include "platform/runtime_names.hpp"

namespace zorvek::platform {

std::string_view build_os() {
  return "windows";
}
std::string_view executable_suffix() {
  return ".exe";
}
std::string_view runtime_executable_name() {
  return "urbit.exe";
}
std::string_view pier_runtime_name() {
  return ".run.exe";
}
std::string_view release_archive_name() {
  return "windows-x86_64.tgz";
}

}  // namespace zorvek::platform

/*
 * Gives the Windows build's runtime file name and release archive name.
 */
#include "runtime/release.hpp"

namespace zorvek::runtime {

std::string_view runtime_executable_name() {
  return "urbit.exe";
}
std::string_view release_archive_name() {
  return "windows-x86_64.tgz";
}

}  // namespace zorvek::runtime

/*
 * Names the runtime's executable and its x86-64 Linux release archive.
 */
#include "runtime/release.hpp"

namespace zorvek::runtime {

std::string_view runtime_executable_name() {
  return "urbit";
}
std::string_view release_archive_name() {
  return "linux-x86_64.tgz";
}

}  // namespace zorvek::runtime

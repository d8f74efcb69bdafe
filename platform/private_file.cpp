/*
 * Deletes the file, then its folder with whatever is left inside; paths already gone are no error.
 */
#include "platform/private_file.hpp"

#include <system_error>

namespace zorvek::platform {

PrivateFile::~PrivateFile() {
  remove_now();
}

void PrivateFile::remove_now() {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  std::filesystem::remove_all(folder_, ec);
}

}  // namespace zorvek::platform

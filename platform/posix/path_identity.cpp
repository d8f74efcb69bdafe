#include "platform/path_identity.hpp"

namespace zorvek::platform {

std::string path_identity(std::string_view path) {
  // Linux file systems tell letter cases apart: the resolved path is the identity.
  return internal::resolved_normal_path(path);
}

}  // namespace zorvek::platform

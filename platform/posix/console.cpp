/*
 * Passes arguments on unchanged and leaves output alone, since POSIX streams have no text mode
 * that alters bytes.
 */
#include "platform/console.hpp"

namespace zorvek::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void use_binary_output() {}

}  // namespace zorvek::platform

#include "platform/console.hpp"

#include <cstdio>

namespace zorvek::platform {
namespace {

void write_all(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace

void write_stdout(std::string_view bytes) {
  write_all(stdout, bytes);
}
void write_stderr(std::string_view bytes) {
  write_all(stderr, bytes);
}

}  // namespace zorvek::platform

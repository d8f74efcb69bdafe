#include "platform/console.hpp"

#include <cstdio>
#include <string>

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
// One write for the line and its end, so that lines of two threads never run into each other.
void write_stderr_line(std::string_view line) {
  write_all(stderr, std::string(line) + "\n");
}

}  // namespace zorvek::platform

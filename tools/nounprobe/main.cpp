/*
 * Hands the UTF-8 arguments to the probe, which fills two strings, then writes both and returns
 * the probe's exit code.
 */
#include <string>

#include "platform/console.hpp"
#include "tools/nounprobe/probe.hpp"

int main(int argc, char** argv) {
  namespace platform = zorvek::platform;
  platform::use_binary_output();
  std::string out;
  std::string err;
  const int code =
      zorvek::nounprobe::run_noun_probe(platform::utf8_arguments(argc, argv), out, err);
  platform::write_stdout(out);
  platform::write_stderr(err);
  return code;
}

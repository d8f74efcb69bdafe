// The console of a command-line program: its arguments as UTF-8, and raw standard streams.
//
// On Windows the arguments are read as UTF-16 from the process's own command line, since the
// narrow argv there is in the ANSI code page and loses what it cannot spell; on Linux they are
// argv's bytes as given. Standard output and error are switched to binary, so a line feed stays
// one byte and a NUL byte is written as it is.
//
//   int main(int argc, char** argv) {
//     std::vector<std::string> args = platform::utf8_arguments(argc, argv);
//     platform::use_binary_output();
//     platform::write_stdout("Input:   ...\n");
//     platform::write_stderr_line("[zorvek] ...");
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// The arguments, program name first.
[[nodiscard]] std::vector<std::string> utf8_arguments(int argc, char** argv);

// Switches standard output and standard error to binary mode (no CRLF translation).
void use_binary_output();

// Write every byte and flush; failures are ignored, as nothing else could report them.
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

// One line of the program's own on standard error: `line`, then a line feed.
void write_stderr_line(std::string_view line);

}  // namespace zorvek::platform

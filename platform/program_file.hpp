// Putting a program file in place whole: the program file a self-update replaces.
//
// The bytes go to a fresh temporary file beside the target, which is made executable and renamed
// over the target, so a failed or cut write never leaves a half program where one is started.
// Any failure removes the temporary file and leaves the target as it was.
//
//   auto done = platform::write_program_file(folder / "urbit", [&](std::ostream& out) {
//     return static_cast<bool>(out.write(bytes.data(), size));
//   });
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace zorvek::platform {

// Where a program file write failed: while its bytes were written, or while the finished
// temporary file was made executable and renamed over the target.
enum class ProgramFileStep { Write, Install };

struct ProgramFileError {
  ProgramFileStep step;
  std::string text;  // the system's text; empty when `fill` itself gave up
};

// Streams the file's bytes into `out`; false when they could not all be written.
using FillProgramFile = std::function<bool(std::ostream& out)>;

[[nodiscard]] std::expected<void, ProgramFileError> write_program_file(
    const std::filesystem::path& target, const FillProgramFile& fill);

}  // namespace zorvek::platform

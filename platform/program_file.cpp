/*
 * Lets the caller fill a temporary stream, then commits it as an executable; the step in the error
 * tells which half failed.
 */
#include "platform/program_file.hpp"

#include "platform/atomic_file.hpp"

namespace zorvek::platform {

std::expected<void, ProgramFileError> write_program_file(const std::filesystem::path& target,
                                                         const FillProgramFile& fill) {
  auto file = FileReplacement::begin(target);
  if (!file) return std::unexpected(ProgramFileError{ProgramFileStep::Write, {}});
  // Flushing here brings out a write error still hidden in the stream's buffer before the commit.
  if (!fill(file->out()) || !file->out().flush()) {
    return std::unexpected(ProgramFileError{ProgramFileStep::Write, {}});
  }
  if (auto placed = file->commit(FileReplacement::kExecutable); !placed) {
    return std::unexpected(ProgramFileError{ProgramFileStep::Install, placed.error()});
  }
  return {};
}

}  // namespace zorvek::platform

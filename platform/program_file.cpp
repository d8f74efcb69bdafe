#include "platform/program_file.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>

#include "base/path_text.hpp"

namespace zorvek::platform {

namespace {

namespace fs = std::filesystem;

// A name no runtime file matches and no other writer into the folder picks.
fs::path temporary_beside(const fs::path& target) {
  std::random_device random;
  const auto tag = (static_cast<std::uint64_t>(random()) << 32) | random();
  return target.parent_path() /
         fmt::format(".{}.{:016x}.part", base::path_to_utf8(target.filename()), tag);
}

}  // namespace

std::expected<void, ProgramFileError> write_program_file(const fs::path& target,
                                                         const FillProgramFile& fill) {
  const fs::path temporary = temporary_beside(target);
  std::error_code ignored;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(ProgramFileError{ProgramFileStep::Write, {}});
    const bool filled = fill(out);
    out.close();
    if (!filled || !out) {
      fs::remove(temporary, ignored);
      return std::unexpected(ProgramFileError{ProgramFileStep::Write, {}});
    }
  }
  std::error_code ec;
  using fs::perms;
  fs::permissions(temporary,
                  perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                      perms::others_exec,
                  ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ignored);
    return std::unexpected(ProgramFileError{ProgramFileStep::Install, ec.message()});
  }
  return {};
}

}  // namespace zorvek::platform

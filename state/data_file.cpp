#include "state/data_file.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/path_text.hpp"
#include "platform/clock.hpp"
#include "platform/os_error.hpp"

namespace zorvek::state {

namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::expected<std::filesystem::path, std::string> copy_beside(const std::filesystem::path& file) {
  const auto stamp = platform::unix_seconds();
  for (int attempt = 0;; ++attempt) {
    const auto base = base::path_to_utf8(file.filename());
    auto name = attempt == 0 ? fmt::format("{}.unreadable-{}", base, stamp)
                             : fmt::format("{}.unreadable-{}-{}", base, stamp, attempt);
    auto copy = file.parent_path() / base::path_from_utf8(name);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) continue;
    std::filesystem::copy_file(file, copy, ec);
    if (ec) return std::unexpected(platform::os_error_text(ec));
    return copy;
  }
}

}  // namespace

std::optional<std::string> read_data_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::expected<void, std::string> UnreadableFile::keep_aside(std::string_view what) {
  if (!path_) return {};
  std::error_code ec;
  if (!std::filesystem::exists(*path_, ec)) {
    path_.reset();
    return {};
  }
  auto kept = copy_beside(*path_);
  if (!kept) {
    print_line(fmt::format("[zorvek] Failed to keep a copy of the unreadable {} file: {}", what,
                           kept.error()));
    return std::unexpected(kept.error());
  }
  print_line(fmt::format("[zorvek] The {} file could not be read; a copy was kept at {}", what,
                         base::path_to_utf8(*kept)));
  path_.reset();
  return {};
}

}  // namespace zorvek::state

/*
 * Streams new content into a temporary beside the target and renames it into place, and clears
 * away temporaries whose writers have died. begin makes and opens the temporary, the caller writes
 * through out, and commit closes it, sets the mode and renames. State owns the temporary until
 * then, so dropping it before the rename removes the file. remove_stale_temporaries reads the
 * process id back out of the name to tell whose file it is.
 */
#include "platform/atomic_file.hpp"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <random>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/os_error.hpp"
#include "platform/process_alive.hpp"

namespace zorvek::platform {

namespace internal {

std::string temporary_name(std::string_view file_name, std::uint32_t pid, std::uint64_t tag) {
  return fmt::format(".{}.{}.{:016x}.tmp", file_name, pid, tag);
}

// Works from the right, because the file name may hold dots itself:
// .a.json.4242.000000000000beef.tmp is cut to a.json.4242.000000000000beef, the last dot ends the
// process id and the one before starts it, giving 4242.
std::optional<std::uint32_t> temporary_owner(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
  name = name.substr(1, name.size() - 5);  // "<file>.<pid>.<tag>"
  const auto tag_dot = name.rfind('.');
  if (tag_dot == std::string_view::npos || tag_dot + 1 == name.size()) return std::nullopt;
  // With tag_dot at 0, subtracting 1 would wrap round; searching from 0 finds that same dot, and
  // the next line refuses it.
  const auto pid_dot = name.rfind('.', tag_dot == 0 ? 0 : tag_dot - 1);
  if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
  const std::string_view pid_text = name.substr(pid_dot + 1, tag_dot - pid_dot - 1);
  std::uint32_t pid = 0;
  const auto [end, err] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // The text must be all digits and fit 32 bits: 12ab stops early and 4294967296 is out of range.
  if (pid_text.empty() || err != std::errc() || end != pid_text.data() + pid_text.size()) {
    return std::nullopt;
  }
  return pid;
}

std::uint64_t random_tag() {
  thread_local std::mt19937_64 engine{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }()};
  return engine();
}

}  // namespace internal

struct FileReplacement::State {
  std::filesystem::path target;
  std::filesystem::path temporary;
  std::ofstream out;
  bool replaces = false;
  bool placed = false;

  ~State() {
    if (placed) return;
    // Closed first, since Windows does not normally remove a file that is still open.
    if (out.is_open()) out.close();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
};

FileReplacement::FileReplacement(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

std::expected<FileReplacement, std::string> FileReplacement::begin(
    const std::filesystem::path& target) {
  auto temporary = create_temporary_beside(target);
  if (!temporary) return std::unexpected(temporary.error());
  auto state = std::make_unique<State>();
  state->target = target;
  state->temporary = std::move(*temporary);
  std::error_code ignored;
  state->replaces = std::filesystem::is_regular_file(target, ignored);
  // The file exists, empty, and is ours: the exclusive create above made it. It is opened
  // without truncating it again: on ext4 a truncation to nothing marks the file as rewritten in
  // place, and its close then pushes every byte toward the disk before it returns.
  state->out.open(state->temporary, std::ios::binary | std::ios::in | std::ios::out);
  // Returning here destroys state, which removes the temporary just made.
  if (!state->out) return std::unexpected(std::string("the file could not be written"));
  return FileReplacement(std::move(state));
}

std::ostream& FileReplacement::out() {
  return state_->out;
}

const std::filesystem::path& FileReplacement::temporary() const {
  return state_->temporary;
}

void FileReplacement::start_writeback() {
  State& s = *state_;
  // The flush hands the stream's own buffer to the system, so those bytes are included; a failure
  // stays in the stream for commit to report.
  if (!s.replaces || !s.out.flush()) return;
  internal::start_writeback(s.temporary);
}

std::expected<void, std::string> FileReplacement::commit(Mode mode) {
  State& s = *state_;
  // Closing writes the last buffered bytes, so the stream is tested only afterwards.
  s.out.close();
  if (!s.out) return std::unexpected(std::string("the file could not be written"));
  std::error_code ec;
  using std::filesystem::perms;
  const perms wanted = mode == kExecutable
                           ? perms::owner_all | perms::group_read | perms::group_exec |
                                 perms::others_read | perms::others_exec
                           : perms::owner_read | perms::owner_write;
  // The mode is set before the rename, so the new file never stands under its final name with
  // another one.
  std::filesystem::permissions(s.temporary, wanted, ec);
  if (!ec) std::filesystem::rename(s.temporary, s.target, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  s.placed = true;
  return {};
}

void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view file_name) {
  const std::uint32_t self = current_process_id();
  const std::string made_for = file_name.empty() ? std::string() : fmt::format(".{}.", file_name);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = base::path_to_utf8(entry.path().filename());
    if (!name.starts_with(made_for)) continue;
    const auto owner = internal::temporary_owner(name);
    if (!owner || *owner == self || is_process_alive(*owner)) continue;
    std::error_code link_ec;
    // is_regular_file follows links, so links are tested separately; remove then takes the link,
    // not what it points to. Folders stay, even empty ones, which remove would delete.
    if (!entry.is_symlink(link_ec) && !entry.is_regular_file(link_ec)) continue;
    std::filesystem::remove(entry.path(), link_ec);
  }
}

}  // namespace zorvek::platform

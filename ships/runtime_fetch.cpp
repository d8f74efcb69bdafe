/*
 * Returns the runtime's path in a folder, fetching and unpacking the release archive first when
 * the file is missing. Each step runs only if the one before it succeeded, and its error goes back
 * unchanged.
 */
#include "ships/runtime_fetch.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/path_text.hpp"
#include "platform/file_status.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/download.hpp"
#include "runtime/unpack.hpp"
#include "state/events.hpp"

namespace zorvek::ships {

namespace {

void log_line(const state::AppHandle& app, const std::optional<std::string>& pier_path,
              std::string_view line) {
  if (pier_path) {
    state::events::emit_ship_log(app, *pier_path, line);
  } else {
    app.emit(state::events::ship_log_without_pier(line));
  }
}

}  // namespace

std::expected<std::string, std::string> ensure_runtime_executable(
    const state::AppHandle& app, const std::filesystem::path& folder,
    const std::optional<std::string>& pier_path) {
  const auto target = folder / platform::runtime_executable_name();
  // Readable metadata is enough here; the file is neither opened nor run.
  if (platform::metadata_readable(target)) return base::path_to_utf8(target);

  log_line(app, pier_path,
           fmt::format("[zorvek] urbit binary not found in {}, downloading for {}/{}\u2026",
                       base::path_to_utf8(folder), platform::build_os(), platform::build_arch()));
  // The text is a prefix for a failed status: a 404 reply ends as "Failed to download urbit
  // binary: HTTP 404 Not Found".
  auto archive = runtime::fetch_release_archive("Failed to download urbit binary: ");
  if (!archive) return std::unexpected(archive.error());
  auto unpacked = runtime::unpack_runtime_executable(*archive, folder);
  if (!unpacked) return std::unexpected(unpacked.error());
  // Sent only after unpacking succeeded, so a failed attempt leaves just the first line.
  log_line(app, pier_path, "[zorvek] urbit binary downloaded and ready.");
  return unpacked;
}

}  // namespace zorvek::ships

#include "runtime/download.hpp"

#include <fmt/format.h>

#include <optional>

#include "base/path_text.hpp"
#include "platform/http.hpp"
#include "runtime/progress.hpp"
#include "runtime/release.hpp"
#include "runtime/unpack.hpp"
#include "state/events.hpp"

namespace zorvek::runtime {

namespace {

std::string too_large_text() {
  return fmt::format("the runtime archive is larger than {} MiB; refusing to download it",
                     kMaxArchiveBytes / (1024 * 1024));
}

bool success_status(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace

std::expected<void, std::string> stream_release_archive(std::string_view status_prefix,
                                                        const ArchiveChunk& on_chunk,
                                                        const ArchiveProgress& on_progress) {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::optional<int> refused_status;
  bool too_large = false;

  platform::HttpGetOptions options;
  options.on_head = [&](const platform::HttpResponse& head) {
    if (!success_status(head.status)) {
      refused_status = head.status;
      return;
    }
    total = head.content_length.value_or(0);
    if (total > kMaxArchiveBytes) too_large = true;
  };
  options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t>) {
    if (refused_status || too_large) return false;
    if (chunk.size() > kMaxArchiveBytes - downloaded) {
      too_large = true;
      return false;
    }
    downloaded += chunk.size();
    if (on_chunk) on_chunk(chunk);
    if (on_progress) on_progress(downloaded, total);
    return true;
  };

  auto response = platform::http_get(release_archive_url(), options);
  const auto status_failure = [&](int status) {
    return std::unexpected(fmt::format("{}HTTP {}", status_prefix, platform::status_text(status)));
  };
  if (refused_status) return status_failure(*refused_status);
  if (too_large) return std::unexpected(too_large_text());
  if (!response) return std::unexpected(response.error());
  if (!success_status(response->status)) return status_failure(response->status);
  return {};
}

std::expected<std::string, std::string> fetch_release_archive(std::string_view status_prefix,
                                                              const ArchiveProgress& on_progress) {
  std::string body;
  auto fetched = stream_release_archive(
      status_prefix, [&body](std::string_view chunk) { body.append(chunk); }, on_progress);
  if (!fetched) return std::unexpected(fetched.error());
  return body;
}

std::expected<std::string, std::string> download_runtime_archive(
    const state::AppHandle& app, const std::filesystem::path& dest_dir) {
  // Each chunk goes straight on to the inflater, the tar reader and the runtime's temporary
  // file: the archive is never held whole, and a download that fails or stops early takes the
  // temporary file with it, leaving the folder as it was.
  RuntimeUnpacker unpacker(dest_dir);
  auto fetched = stream_release_archive(
      {}, [&unpacker](std::string_view chunk) { unpacker.feed(chunk); },
      [&app](std::uint64_t downloaded, std::uint64_t total) {
        app.emit(state::events::download_progress(progress_payload(downloaded, total)));
      });
  if (!fetched) return std::unexpected(fetched.error());
  return unpacker.finish();
}

std::expected<std::string, std::string> download_urbit(std::string dest_dir,
                                                       const state::AppHandle& app) {
  return download_runtime_archive(app, base::path_from_utf8(dest_dir));
}

}  // namespace zorvek::runtime

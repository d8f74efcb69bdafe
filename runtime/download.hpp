// Downloading the runtime's latest release archive and unpacking the runtime from it.
//
// One GET of `release_archive_url()` (redirects followed, no time limit while it moves; fewer
// than 1 KiB a second over a whole stall window, platform/http.hpp, ends it with
// `platform::stalled_text()`). Every body chunk goes
// straight on to a `RuntimeUnpacker`, with a `download-progress` event (`progress_payload`)
// after it; the runtime is moved into the destination folder only once the whole body is in and
// the archive checked, and a failed download leaves the folder as it was.
//
//   auto path = runtime::download_urbit(dest_dir, app);   // "{dest_dir}/urbit" or an error text
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::runtime {

// The largest archive accepted. Release archives are tens of megabytes; anything past this is
// refused rather than allowed to exhaust memory.
inline constexpr std::uint64_t kMaxArchiveBytes = 512ull * 1024 * 1024;

// Called after every body chunk with the bytes so far and the announced length (0 if none).
using ArchiveProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
// Called with every body chunk, in order, before its progress call.
using ArchiveChunk = std::function<void(std::string_view chunk)>;

// One GET of `release_archive_url()`, its body handed over chunk by chunk. Errors as for
// `fetch_release_archive`; chunks already handed over are the caller's to drop.
[[nodiscard]] std::expected<void, std::string> stream_release_archive(
    std::string_view status_prefix, const ArchiveChunk& on_chunk,
    const ArchiveProgress& on_progress = {});

// The release archive's bytes, from one GET of `release_archive_url()`. A final status outside
// 200-299 fails with `status_prefix` followed by "HTTP {code} {standard reason phrase}", without
// reading the body; an archive over `kMaxArchiveBytes` is refused; otherwise the HTTP client's
// error text.
[[nodiscard]] std::expected<std::string, std::string> fetch_release_archive(
    std::string_view status_prefix = {}, const ArchiveProgress& on_progress = {});

// Errors: the HTTP client's text; "HTTP {code} {standard reason phrase}" for a final status
// outside 200-299 (the body is not read); a refusal of an archive over `kMaxArchiveBytes`; the
// unpacker's text.
[[nodiscard]] std::expected<std::string, std::string> download_runtime_archive(
    const state::AppHandle& app, const std::filesystem::path& dest_dir);

// The `download_urbit` command: `dest_dir` is used as given (UTF-8, untrimmed, unchecked).
[[nodiscard]] std::expected<std::string, std::string> download_urbit(std::string dest_dir,
                                                                     const state::AppHandle& app);

}  // namespace zorvek::runtime

#include "runtime/unpack.hpp"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/gzip_stream.hpp"
#include "runtime/tar_reader.hpp"

namespace zorvek::runtime {

namespace {

namespace fs = std::filesystem;

// A name no runtime file matches and no other writer into the folder picks.
fs::path temporary_beside(const fs::path& target) {
  std::random_device random;
  const auto tag = (static_cast<std::uint64_t>(random()) << 32) | random();
  return target.parent_path() /
         fmt::format(".{}.{:016x}.part", base::path_to_utf8(target.filename()), tag);
}

// Streams the current entry's data into a new file beside `target` and renames it over
// `target`. Any failure removes the new file and leaves `target` as it was.
bool write_entry(TarReader& tar, const fs::path& target) {
  const fs::path temporary = temporary_beside(target);
  std::error_code ignored;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // On the heap: this runs on task and worker threads whose stacks may be small.
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      auto n = tar.read_data(buffer);
      if (!n || !out.write(buffer.data(), static_cast<std::streamsize>(n.value_or(0)))) {
        out.close();
        fs::remove(temporary, ignored);
        return false;
      }
      if (*n == 0) break;
    }
    out.close();
    if (!out) {
      fs::remove(temporary, ignored);
      return false;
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
    return false;
  }
  return true;
}

}  // namespace

bool is_runtime_file_name(std::string_view name) {
  return name == "urbit.exe" || name == "urbit" || name.starts_with("urbit-") ||
         name.starts_with("vere-");
}

std::optional<std::string_view> archive_file_name(std::string_view path) {
  std::optional<std::string_view> last;
  while (!path.empty()) {
    const auto separator = path.find_first_of("/\\");
    const std::string_view part = path.substr(0, separator);
    if (!part.empty() && part != ".") last = part;
    if (separator == std::string_view::npos) break;
    path.remove_prefix(separator + 1);
  }
  if (last == "..") return std::nullopt;
  return last;
}

std::expected<std::string, std::string> unpack_runtime_executable(std::string_view archive,
                                                                  const fs::path& dest_dir) {
  GzipStream gz(archive);
  TarReader tar([&gz](std::span<char> out) { return gz.read(out); });
  const fs::path target = dest_dir / base::path_from_utf8(platform::runtime_executable_name());
  for (;;) {
    auto entry = tar.next();
    if (!entry) return std::unexpected(fmt::format("failed to read archive: {}", entry.error()));
    if (!*entry) return std::unexpected(std::string("urbit binary not found in archive"));
    const TarEntry& e = **entry;
    const auto name = archive_file_name(e.path);
    if (!name || !base::is_valid_utf8(*name) || !is_runtime_file_name(*name)) continue;
    // A folder or link named like the runtime (a release's wrapper folder, say) is not the
    // runtime; writing it out would leave an empty or dangling `urbit` that boots then trust.
    if (!e.is_regular_file()) continue;
    if (!write_entry(tar, target)) {
      return std::unexpected(fmt::format("failed to unpack `{}` into `{}`",
                                         base::decode_utf8_lossy(e.path),
                                         base::path_to_utf8(target)));
    }
    return base::path_to_utf8(target);
  }
}

}  // namespace zorvek::runtime

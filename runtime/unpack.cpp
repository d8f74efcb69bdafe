#include "runtime/unpack.hpp"

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/gzip_stream.hpp"
#include "runtime/tar_reader.hpp"

namespace zorvek::runtime {

namespace {

namespace fs = std::filesystem;

// The runtime's bytes reach the disk in writes at least this large: smaller pieces are gathered
// first, larger ones (what the inflater hands over, as a rule) go as they are.
constexpr std::size_t kWriteBlock = 128 * 1024;
// How much is written between the calls that send it on toward the disk.
constexpr std::uint64_t kWritebackEvery = 8 * 1024 * 1024;

std::string read_failure(std::string_view why) {
  return fmt::format("failed to read archive: {}", why);
}

}  // namespace

struct RuntimeUnpacker::Impl {
  explicit Impl(const fs::path& dest_dir)
      : target(dest_dir / base::path_from_utf8(platform::runtime_executable_name())),
        tar({.on_entry = [this](const TarEntry& e) { return take(e); },
             .on_data = [this](std::string_view piece) { write(piece); }}) {}

  ~Impl() { discard(); }

  bool take(const TarEntry& e) {
    const auto name = archive_file_name(e.path);
    if (!name || !base::is_valid_utf8(*name) || !is_runtime_file_name(*name)) return false;
    // A folder or link named like the runtime (a release's wrapper folder, say) is not the
    // runtime; writing it out would leave an empty or dangling `urbit` that boots then trust.
    if (!e.is_regular_file()) return false;
    entry_path = e.path;
    if (e.size > kMaxRuntimeBytes) {
      fail(read_failure(fmt::format("the runtime in it is larger than {} MiB",
                                    kMaxRuntimeBytes / (1024 * 1024))));
      return false;
    }
    auto begun = platform::FileReplacement::begin(target);
    if (begun) {
      file.emplace(std::move(*begun));
    } else {
      fail(unpack_failure());
    }
    buffer.reserve(kWriteBlock);
    return true;
  }

  void write(std::string_view piece) {
    if (failure) return;
    if (buffer.size() + piece.size() < kWriteBlock) {
      buffer.insert(buffer.end(), piece.data(), piece.data() + piece.size());
      return;
    }
    if (!flush()) return;
    if (piece.size() < kWriteBlock) {
      buffer.insert(buffer.end(), piece.data(), piece.data() + piece.size());
    } else {
      put(piece);
    }
  }

  bool flush() {
    if (!buffer.empty() && !put(std::string_view(buffer.data(), buffer.size()))) return false;
    buffer.clear();
    return true;
  }

  bool put(std::string_view bytes) {
    if (!file->out().write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      fail(unpack_failure());
      return false;
    }
    unsent += bytes.size();
    if (unsent >= kWritebackEvery) {
      file->start_writeback();
      unsent = 0;
    }
    return true;
  }

  std::string unpack_failure() const {
    return fmt::format("failed to unpack `{}` into `{}`", base::decode_utf8_lossy(entry_path),
                       base::path_to_utf8(target));
  }

  void fail(std::string why) {
    if (!failure) failure = std::move(why);
  }

  void discard() { file.reset(); }

  std::expected<std::string, std::string> finish() {
    if (!failure && tar.taking()) fail(unpack_failure());  // the runtime's data stopped early
    if (!failure && !gz.ended()) fail(read_failure(GzipInflater::kCutShort));
    if (!failure) {
      if (auto ended = tar.finish(); !ended) fail(read_failure(ended.error()));
    }
    if (!failure && !tar.taken_complete()) fail("urbit binary not found in archive");
    if (!failure && flush()) {
      if (!file->commit(platform::FileReplacement::kExecutable)) fail(unpack_failure());
    }
    if (failure) {
      discard();
      return std::unexpected(*failure);
    }
    file.reset();
    return base::path_to_utf8(target);
  }

  fs::path target;
  GzipInflater gz;
  TarReader tar;
  std::string entry_path;
  // The runtime's file, from its entry on until it is renamed into place.
  std::optional<platform::FileReplacement> file;
  std::vector<char> buffer;
  std::uint64_t unsent = 0;  // bytes written since the last start_writeback
  std::optional<std::string> failure;
};

RuntimeUnpacker::RuntimeUnpacker(const fs::path& dest_dir)
    : impl_(std::make_unique<Impl>(dest_dir)) {}

RuntimeUnpacker::~RuntimeUnpacker() = default;

void RuntimeUnpacker::feed(std::string_view compressed) {
  Impl& s = *impl_;
  if (s.failure) return;
  auto fed =
      s.gz.feed(compressed, [&s](std::string_view inflated) -> std::expected<void, std::string> {
        // Once the runtime is complete, or the archive has ended, the rest is inflated only for
        // the stream's own check at its end.
        if (s.failure) return std::unexpected(*s.failure);
        auto taken = s.tar.feed(inflated);
        if (!taken) {
          // Damage inside the runtime's own data means it could not be written whole.
          s.fail(s.tar.taking() ? s.unpack_failure() : read_failure(taken.error()));
          return std::unexpected(*s.failure);
        }
        if (s.failure) return std::unexpected(*s.failure);
        return {};
      });
  if (!fed) s.fail(s.tar.taking() ? s.unpack_failure() : read_failure(fed.error()));
}

std::expected<std::string, std::string> RuntimeUnpacker::finish() {
  return impl_->finish();
}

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
  RuntimeUnpacker unpacker(dest_dir);
  unpacker.feed(archive);
  return unpacker.finish();
}

}  // namespace zorvek::runtime

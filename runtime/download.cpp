#include "runtime/download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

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

// The unpacker on a thread of its own beside the transfer: while it inflates, checks and writes
// one block of the archive, the transfer receives the next. At most `kBlocks` blocks of
// `kBlockBytes` are ever held between the two, so a network faster than the disk waits for the
// writing instead of filling memory.
class UnpackBeside {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;
  static constexpr std::size_t kBlocks = 4;

  explicit UnpackBeside(const std::filesystem::path& dest_dir) : unpacker_(dest_dir) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // Without a thread of its own the unpacker runs on the transfer's thread, as it always
      // could.
    }
  }

  ~UnpackBeside() { stop(); }
  UnpackBeside(const UnpackBeside&) = delete;
  UnpackBeside& operator=(const UnpackBeside&) = delete;

  // Copies the chunk into blocks for the unpacker; waits while every block is still waiting.
  void feed(std::string_view chunk) {
    if (!worker_.joinable()) {
      unpacker_.feed(chunk);
      return;
    }
    rethrow_failure();
    while (!chunk.empty()) {
      if (!filling_) filling_ = free_block();
      const std::size_t take = std::min(kBlockBytes - filling_->size(), chunk.size());
      filling_->insert(filling_->end(), chunk.data(), chunk.data() + take);
      chunk.remove_prefix(take);
      if (filling_->size() == kBlockBytes) hand_over();
    }
  }

  // The archive is complete: the unpacker takes what is still waiting and then its verdict.
  std::expected<std::string, std::string> finish() {
    if (filling_ && !filling_->empty()) hand_over();
    stop();
    rethrow_failure();
    return unpacker_.finish();
  }

 private:
  using Block = std::unique_ptr<std::vector<char>>;

  Block free_block() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || made_ < kBlocks || thrown_; });
    if (thrown_) {
      lock.unlock();
      rethrow_failure();
    }
    if (!free_.empty()) {
      Block block = std::move(free_.front());
      free_.pop_front();
      return block;
    }
    ++made_;
    auto block = std::make_unique<std::vector<char>>();
    block->reserve(kBlockBytes);
    return block;
  }

  void hand_over() {
    {
      const std::lock_guard lock(mutex_);
      full_.push_back(std::move(filling_));
    }
    changed_.notify_all();
  }

  void work() {
    for (;;) {
      Block block;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_.empty() || closed_; });
        if (full_.empty()) return;
        block = std::move(full_.front());
        full_.pop_front();
      }
      try {
        unpacker_.feed(std::string_view(block->data(), block->size()));
      } catch (...) {
        const std::lock_guard lock(mutex_);
        thrown_ = std::current_exception();
        full_.clear();
        closed_ = true;
      }
      block->clear();
      {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(block));
      }
      changed_.notify_all();
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  // What the unpacker threw is thrown on the transfer's side, as if it had run there.
  void rethrow_failure() {
    std::exception_ptr thrown;
    {
      const std::lock_guard lock(mutex_);
      thrown = thrown_;
    }
    if (thrown) std::rethrow_exception(thrown);
  }

  RuntimeUnpacker unpacker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> full_;
  std::deque<Block> free_;
  std::size_t made_ = 0;
  bool closed_ = false;
  std::exception_ptr thrown_;
  Block filling_;
  std::thread worker_;
};

}  // namespace

std::expected<void, std::string> stream_release_archive(std::string_view status_prefix,
                                                        const ArchiveChunk& on_chunk,
                                                        const ArchiveProgress& on_progress) {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::optional<int> refused_status;
  bool too_large = false;

  platform::HttpGetOptions options;
  // No time limit while the archive keeps coming, however slowly; a host that stops sending,
  // before its head or within the body, ends the download.
  options.end_when_stalled = true;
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
  UnpackBeside unpacker(dest_dir);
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

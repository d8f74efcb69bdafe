/*
 * Starts child processes through posix_spawn and returns an object for using their pipes, waiting
 * for them and killing them. Descriptor actions, signal settings, arguments and environment are
 * all prepared before the launch, and the parent's pipe ends then move into the child object, from
 * which the caller takes them. Waiting and killing share a mutex and a remembered exit code, so a
 * process id is not signalled once it has been reaped.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"

extern char** environ;

namespace zorvek::platform {

namespace {

class FdReader : public PipeReader {
 public:
  explicit FdReader(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    return posix::read_some(fd_.get(), buffer);
  }

 private:
  posix::UniqueFd fd_;
};

class FdWriter : public PipeWriter {
 public:
  explicit FdWriter(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    // After close() there is no descriptor left, so a late write returns an error text instead of
    // reaching the pipe.
    if (!fd_) return std::unexpected(os_error_text(EBADF));
    return posix::write_all_no_sigpipe(fd_.get(), bytes);
  }
  // Closing the write end is how the child gets to see the end of its input.
  void close() override { fd_.reset(); }

 private:
  posix::UniqueFd fd_;
};

// Folds a wait status into one number as shells do: a child that exits with 3 gives 3, one killed
// by SIGKILL (9) gives 128 + 9 = 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

class PosixChild : public Child {
 public:
  PosixChild(pid_t pid, posix::UniqueFd in, posix::UniqueFd out, posix::UniqueFd err)
      : pid_(pid), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {}

  std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }

  // Ownership moves to the returned writer, so a second call, or a stream that was not piped,
  // gives null. The two readers below work the same way.
  std::unique_ptr<PipeWriter> take_stdin() override {
    if (!in_) return nullptr;
    return std::make_unique<FdWriter>(std::move(in_));
  }
  std::unique_ptr<PipeReader> take_stdout() override {
    if (!out_) return nullptr;
    return std::make_unique<FdReader>(std::move(out_));
  }
  std::unique_ptr<PipeReader> take_stderr() override {
    if (!err_) return nullptr;
    return std::make_unique<FdReader>(std::move(err_));
  }

  // Polls without blocking; an empty optional means the child is still running. A successful
  // waitpid reaps the child and can't be repeated, so the code is kept for later calls.
  std::expected<std::optional<int>, std::string> try_wait() override {
    std::lock_guard lock(mutex_);
    if (exit_code_) return exit_code_;
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0) return std::nullopt;
    if (got < 0) return std::unexpected(last_os_error_text());
    exit_code_ = exit_code_of(status);
    return exit_code_;
  }

  std::expected<int, std::string> wait() override {
    // Block without reaping, so that a concurrent kill() never signals a recycled process id:
    // the id stays ours until the reap below, which happens under the lock.
    {
      // Held only for this check: keeping it through the blocking wait would make kill() wait for
      // the child to end by itself.
      std::lock_guard lock(mutex_);
      if (exit_code_) return *exit_code_;
    }
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      // A concurrent try_wait() or wait() may have reaped the child, which makes waitid fail; the
      // stored code is then the answer, not the error.
      std::lock_guard lock(mutex_);
      if (exit_code_) return *exit_code_;
      return std::unexpected(last_os_error_text());
    }
    std::lock_guard lock(mutex_);
    // Another thread may have reaped the child between waitid returning and this lock.
    if (exit_code_) return *exit_code_;
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(last_os_error_text());
    exit_code_ = exit_code_of(status);
    return *exit_code_;
  }

  std::expected<void, std::string> kill() override {
    std::lock_guard lock(mutex_);
    // Once reaped, the id may already belong to another process, so killing an ended child just
    // succeeds.
    if (exit_code_) return {};
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(last_os_error_text());
    return {};
  }

 private:
  pid_t pid_;
  posix::UniqueFd in_, out_, err_;
  // Guards exit_code_ and every reap or signal of pid_.
  std::mutex mutex_;
  std::optional<int> exit_code_;
};

// The environment of the child: ours, with `extra` added or replacing variables of that name.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    const auto eq = item.find('=');
    // An entry without '=' counts as a name in full, since substr then runs to the end.
    const std::string_view name = item.substr(0, eq);
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) result.emplace_back(item);
  }
  // With PATH=/bin in our environment and PATH=/opt in `extra`, the loop above drops the first and
  // the child sees only PATH=/opt.
  for (const auto& [key, value] : extra) result.push_back(key + "=" + value);
  return result;
}

// Ties the destroy call to the scope, so the early returns of spawn release it too; a copy would
// destroy the same object twice.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

}  // namespace

std::expected<std::unique_ptr<Child>, std::string> spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv[0].empty()) {
    return std::unexpected(os_error_text(ENOENT));
  }
  FileActions files;
  // Our own ends are created close-on-exec, so no other child (a sibling ship started from
  // another thread at the same moment) ever holds them; dup2 onto 0/1/2 clears the flag only on
  // the copy this child receives.
  posix::UniqueFd parent_in, parent_out, parent_err;
  // These must stay open until the launch, which duplicates them in the child. They close when
  // spawn returns; if the parent kept a write end of the child's output, its reader would never
  // see the end.
  posix::UniqueFd child_ends[3];
  const StdioKind kinds[3] = {options.stdin_kind, options.stdout_kind, options.stderr_kind};
  posix::UniqueFd* parent_ends[3] = {&parent_in, &parent_out, &parent_err};
  for (int stream = 0; stream < 3; ++stream) {
    switch (kinds[stream]) {
      case StdioKind::Inherit:
        break;
      case StdioKind::Null: {
        const int flags = stream == 0 ? O_RDONLY : O_WRONLY;
        posix_spawn_file_actions_addopen(&files.actions, stream, "/dev/null", flags, 0);
        break;
      }
      case StdioKind::Piped: {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
        posix::UniqueFd read_end(fds[0]), write_end(fds[1]);
        // The child reads its standard input but writes the other two streams, so the ends swap
        // roles.
        if (stream == 0) {
          child_ends[0] = std::move(read_end);
          *parent_ends[0] = std::move(write_end);
        } else {
          child_ends[stream] = std::move(write_end);
          *parent_ends[stream] = std::move(read_end);
        }
        posix_spawn_file_actions_adddup2(&files.actions, child_ends[stream].get(), stream);
        break;
      }
    }
  }
  if (options.working_dir) {
    posix_spawn_file_actions_addchdir_np(&files.actions, options.working_dir->c_str());
  }

  // The child starts with every signal at its default and none blocked: a runtime must not
  // inherit, say, a blocked SIGPIPE from whichever of our threads started it.
  SpawnAttr attr;
  // Exec resets caught signals by itself but leaves ignored ones ignored, so these are put back to
  // their default explicitly.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr.attr, &none);
  posix_spawnattr_setsigdefault(&attr.attr, &defaults);
  // Without these flags the mask and the default set above would have no effect.
  posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Both pointer arrays borrow their text from options.argv and env_text, which must stay
  // unchanged until the launch, and both need a closing null.
  std::vector<char*> argv;
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment(options.extra_env);
  std::vector<char*> envp;
  for (auto& item : env_text) envp.push_back(item.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // A bare name such as "git" is looked up in PATH, while "./git" or "/usr/bin/git" is taken as a
  // path.
  const bool search_path = options.argv[0].find('/') == std::string::npos;
  const int rc =
      search_path
          ? posix_spawnp(&pid, argv[0], &files.actions, &attr.attr, argv.data(), envp.data())
          : posix_spawn(&pid, argv[0], &files.actions, &attr.attr, argv.data(), envp.data());
  // The posix_spawn functions return the error number instead of setting errno.
  if (rc != 0) return std::unexpected(os_error_text(rc));
  return std::make_unique<PosixChild>(pid, std::move(parent_in), std::move(parent_out),
                                      std::move(parent_err));
}

}  // namespace zorvek::platform

// Starting programs and looking after them.
//
// A program starts from an argv array (argv[0] is the program's path), never through a shell, so
// no outside text can change what runs. Each standard stream is inherited, null or piped. Pipes
// are never inherited by other children (O_CLOEXEC on Linux, an explicit inherit list on
// Windows): otherwise a ship's runtime would keep a sibling's pipe open and that sibling's
// watcher would never see end of output.
//
//   platform::SpawnOptions options;
//   options.argv = {runtime, "-t", pier};
//   options.stdout_kind = platform::StdioKind::Piped;
//   auto child = platform::spawn(options);
//   auto out = (*child)->take_stdout();
//   while (auto n = out->read(buffer); n && *n > 0) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::platform {

enum class StdioKind { Inherit, Null, Piped };

struct SpawnOptions {
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> working_dir;
  StdioKind stdin_kind = StdioKind::Inherit;
  StdioKind stdout_kind = StdioKind::Inherit;
  StdioKind stderr_kind = StdioKind::Inherit;
  // Windows: start without a console window (CREATE_NO_WINDOW). Nothing on Linux.
  bool no_console_window = false;
  // Variables added to (or replacing those of) the inherited environment.
  std::vector<std::pair<std::string, std::string>> extra_env;
};

// The read end of a child's output pipe. Thread-compatible: one reader at a time.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Blocks until some bytes arrive; 0 means end of output.
  [[nodiscard]] virtual std::expected<std::size_t, std::string> read(std::span<char> buffer) = 0;
};

// The write end of a child's input pipe; closing it (or destroying it) gives the child EOF.
class PipeWriter {
 public:
  virtual ~PipeWriter() = default;
  [[nodiscard]] virtual std::expected<void, std::string> write_all(std::string_view bytes) = 0;
  virtual void close() = 0;
};

// A started program. Destroying the handle neither waits for nor kills the program.
class Child {
 public:
  virtual ~Child() = default;
  [[nodiscard]] virtual std::uint32_t id() const = 0;
  // Each pipe can be taken once; nothing when that stream was not piped or was taken.
  virtual std::unique_ptr<PipeWriter> take_stdin() = 0;
  virtual std::unique_ptr<PipeReader> take_stdout() = 0;
  virtual std::unique_ptr<PipeReader> take_stderr() = 0;
  // The exit code once the program has ended, nothing while it runs.
  [[nodiscard]] virtual std::expected<std::optional<int>, std::string> try_wait() = 0;
  // Waits for the end; the exit code (on Linux a signal death gives 128 + the signal).
  [[nodiscard]] virtual std::expected<int, std::string> wait() = 0;
  // Ends the program at once (SIGKILL / TerminateProcess). Killing one that already ended is
  // success.
  [[nodiscard]] virtual std::expected<void, std::string> kill() = 0;
};

// Starts a program; the error text is the system's ("{message} (os error {n})").
[[nodiscard]] std::expected<std::unique_ptr<Child>, std::string> spawn(const SpawnOptions& options);

}  // namespace zorvek::platform

#include "channels/internal/bounded_run.hpp"

#include <array>
#include <memory>
#include <thread>

#include "channels/call_bound.hpp"
#include "channels/internal/bounded.hpp"

namespace zorvek::channels::internal {

namespace {

std::string read_to_end(platform::PipeReader& reader) {
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    auto n = reader.read(buffer);
    if (!n || *n == 0) return text;
    text.append(buffer.data(), *n);
  }
}

std::expected<std::shared_ptr<platform::Child>, std::string> start(std::vector<std::string> argv) {
  platform::SpawnOptions options;
  options.argv = std::move(argv);
  options.stdin_kind = platform::StdioKind::Null;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  auto started = platform::spawn(options);
  if (!started) return std::unexpected(started.error());
  return std::shared_ptr<platform::Child>(std::move(*started));
}

// The program's output and exit code, once it has ended.
std::function<std::expected<ClickRun, std::string>()> run_to_end(
    std::shared_ptr<platform::Child> child) {
  return [child]() -> std::expected<ClickRun, std::string> {
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    ClickRun run;
    // Both streams are drained at once: a program that fills the pipe nobody reads would
    // otherwise never end.
    std::thread err_reader([&] { run.err = read_to_end(*err); });
    run.out = read_to_end(*out);
    err_reader.join();
    auto code = child->wait();
    if (!code) return std::unexpected(code.error());
    run.exit_code = static_cast<std::uint32_t>(*code);
    return run;
  };
}

}  // namespace

std::expected<ClickRun, std::string> run_bounded(std::vector<std::string> argv) {
  auto child = start(std::move(argv));
  if (!child) return std::unexpected(child.error());
  auto result = wait_bounded<ClickRun>("click", run_to_end(*child), call_bound());
  if (!result) {
    (void)(*child)->kill();
    return std::unexpected(no_answer_text());
  }
  return std::move(*result);
}

std::expected<StartedRun, std::string> start_bounded(std::vector<std::string> argv) {
  auto child = start(std::move(argv));
  if (!child) return std::unexpected(child.error());
  auto result = Pending<ClickRun>::start("click", run_to_end(*child));
  if (!result) {
    (void)(*child)->kill();
    return std::unexpected(result.error());
  }
  return StartedRun{std::move(*child), std::move(*result)};
}

}  // namespace zorvek::channels::internal

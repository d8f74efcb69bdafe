#include "platform/run_capture.hpp"

#include <array>
#include <thread>

#include "platform/process.hpp"

namespace zorvek::platform {

namespace {

std::string read_to_end(PipeReader& reader) {
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    auto n = reader.read(buffer);
    if (!n || *n == 0) return text;
    text.append(buffer.data(), *n);
  }
}

}  // namespace

std::expected<CapturedRun, std::string> run_capture(
    std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env,
    std::stop_token stop) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.extra_env = std::move(extra_env);
  options.stdin_kind = StdioKind::Null;
  options.stdout_kind = StdioKind::Piped;
  options.stderr_kind = StdioKind::Piped;
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());
  Child& program = **child;
  // Runs at once when the stop was asked for before the start; the handle's kill is safe beside
  // the wait below.
  std::stop_callback kill_on_stop(stop, [&program] { (void)program.kill(); });
  auto out = program.take_stdout();
  auto err = program.take_stderr();
  CapturedRun run;
  // Both streams are drained at once: a program that fills the pipe we do not read would
  // otherwise block forever.
  std::thread err_reader([&] { run.err = read_to_end(*err); });
  run.out = read_to_end(*out);
  err_reader.join();
  auto code = program.wait();
  if (!code) return std::unexpected(code.error());
  run.exit_code = *code;
  return run;
}

}  // namespace zorvek::platform

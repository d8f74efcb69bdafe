/*
 * Starts a child program with its three standard streams piped and turns its output into data a
 * test can query. Two reader threads drain stdout and stderr; under one mutex they fill a list of
 * parsed lines and a text, and the stdout reader wakes waiters through a condition variable.
 * Requests are written from the calling thread, and a reply is found by scanning that list for its
 * id. A reader ends only when its pipe does, so a join must come after the process has ended or
 * been told to.
 */
#include "tests/app/headless_host.hpp"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/runtime_names.hpp"
#include "tests/support/end_program.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/headless_env.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {

namespace {

// Bounds a wait for a reply and, in `finish`, the wait for the process to end.
constexpr auto kReplyTimeout = std::chrono::seconds(60);

}  // namespace

HeadlessHost::HeadlessHost(const std::filesystem::path& base,
                           std::optional<std::filesystem::path> working_dir,
                           std::vector<std::pair<std::string, std::string>> env)
    : base_(base) {
  platform::SpawnOptions& options = options_;
  options.argv = {
      (std::filesystem::path(ZORVEK_BIN_DIR) / platform::executable_name("zorvek-headless"))
          .string()};
  options.stdin_kind = platform::StdioKind::Piped;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  options.working_dir = working_dir.value_or(base);
  // The single-instance lock file lives in the base too, so it goes with the test's folder.
  std::filesystem::create_directories(base / "run");
  // So does the temporary folder: the start-up sweep of key copies and half-written runtimes
  // then only ever meets this test's own.
  std::filesystem::create_directories(base / "tmp");
  // Tests never reach the outside, unless a test serves its own host.
  options.extra_env = headless_env(base);
  // A variable given by the test replaces the default of the same name: the old entry is erased
  // first, so one name never has two values. If `env` itself repeats a name, the last one wins.
  for (auto& item : env) {
    std::erase_if(options.extra_env, [&](const auto& have) { return have.first == item.first; });
    options.extra_env.push_back(std::move(item));
  }
  start();
}

// `call` uses this for a second start too. Both reader threads must have been joined by then,
// since assigning to a joinable `std::thread` terminates the program.
void HeadlessHost::start() {
  auto child = platform::spawn(options_);
  // When this throws out of the constructor, the destructor does not run; no thread has been
  // started yet, so none is left joinable.
  if (!child) throw std::runtime_error("cannot start zorvek-headless: " + child.error());
  child_ = std::move(*child);
  stdin_ = child_->take_stdin();
  out_thread_ = std::thread([this] { pump_stdout(); });
  err_thread_ = std::thread([this] { pump_stderr(); });
}

std::optional<int> HeadlessHost::ended_without_a_word() {
  {
    // The lock is dropped before the joins below: a reader needs the mutex to record its last
    // output, so joining while holding it would deadlock.
    std::lock_guard lock(mutex_);
    if (!stdout_closed_ || !lines_.empty()) return std::nullopt;
  }
  auto code = child_->wait();
  // stderr may still be in flight when stdout closes. Only after this join does an empty `stderr_`
  // mean that nothing was written.
  if (err_thread_.joinable()) err_thread_.join();
  if (out_thread_.joinable()) out_thread_.join();
  std::lock_guard lock(mutex_);
  if (!stderr_.empty()) return std::nullopt;
  return code.value_or(-1);
}

HeadlessHost::~HeadlessHost() {
  // The readers block in `read` until their pipes end, so the process is ended before they are
  // joined.
  if (stdin_) stdin_->close();
  if (child_) {
    (void)end_program(*child_);
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
}

void HeadlessHost::pump_stdout() {
  auto out = child_->take_stdout();
  std::string pending;
  char buffer[4096];
  while (out) {
    auto n = out->read(buffer);
    if (!n || *n == 0) break;
    // A read can stop in the middle of a line. After "ab\ncd" the line "ab" is taken and "cd"
    // waits for the next read; a last piece without a newline is dropped.
    pending.append(buffer, *n);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // Without exceptions a bad line gives a discarded value; a throw would leave the thread and
      // terminate the test program. The line is kept under a key that neither `wait_reply` nor
      // `events` looks for.
      auto parsed = Json::parse(line, nullptr, false);
      std::lock_guard lock(mutex_);
      lines_.push_back(parsed.is_discarded() ? Json{{"unparsable", line}} : parsed);
      changed_.notify_all();
    }
  }
  // Reached however the reading ends, so that a waiter gives up at once instead of sitting out the
  // whole timeout.
  std::lock_guard lock(mutex_);
  stdout_closed_ = true;
  changed_.notify_all();
}

void HeadlessHost::pump_stderr() {
  auto err = child_->take_stderr();
  char buffer[4096];
  while (err) {
    auto n = err->read(buffer);
    if (!n || *n == 0) break;
    std::lock_guard lock(mutex_);
    stderr_.append(buffer, *n);
  }
}

void HeadlessHost::send_line(const std::string& line) {
  auto written = stdin_->write_all(line + "\n");
  if (!written) ADD_FAILURE() << "cannot write to zorvek-headless: " << written.error();
}

Json HeadlessHost::wait_reply(const Json& id) {
  std::unique_lock lock(mutex_);
  Json found;
  bool ok = changed_.wait_for(lock, kReplyTimeout, [&] {
    // Each wake scans from the first line, so a reply that arrived before the wait began is found
    // as well. Lines are never removed: a reused id would match the older reply.
    for (const auto& line : lines_) {
      if (line.contains("id") && line["id"] == id) {
        found = line;
        return true;
      }
    }
    return stdout_closed_;
  });
  if (!ok || found.is_null()) {
    ADD_FAILURE() << "no reply for id " << id.dump() << "; stderr: " << stderr_;
    return Json{{"ok", false}, {"error", "<no reply>"}};
  }
  return found;
}

Json HeadlessHost::call(const std::string& cmd, const std::string& args_json) {
  const int id = next_id_++;
  const std::string request = R"({"id":)" + std::to_string(id) + R"(,"cmd":)" + Json(cmd).dump() +
                              R"(,"args":)" + args_json + "}";
  // Only the first request may be repeated, as no earlier one can have had an effect. Three rounds
  // at most, then the request goes to a fourth process without another retry.
  for (int again = 0; id == 1 && on_windows() && again < 3; ++again) {
    (void)stdin_->write_all(request + "\n");
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, kReplyTimeout, [&] { return !lines_.empty() || stdout_closed_; });
    }
    const auto ended = ended_without_a_word();
    if (!ended) return wait_reply(id);
    std::cerr << "zorvek-headless ended with code " << *ended
              << " before it wrote a word; it is started again\n";
    stdin_.reset();
    {
      std::lock_guard lock(mutex_);
      // Left set from the ended process, this would make the next wait return at once. Its reader
      // has been joined, so nothing sets it again before the new start.
      stdout_closed_ = false;
    }
    start();
  }
  send_line(request);
  return wait_reply(id);
}

std::vector<Json> HeadlessHost::events() {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& line : lines_) {
    if (line.contains("event")) out.push_back(line);
  }
  return out;
}

int HeadlessHost::finish() {
  stdin_->close();
  if (!eventually([&] { return has_ended(*child_); }, kReplyTimeout)) {
    ADD_FAILURE() << "zorvek-headless did not end within " << kReplyTimeout.count()
                  << " s of the end of its input; it is killed";
    (void)end_program(*child_);
  }
  auto code = child_->wait();
  // After these joins `stderr_text` and `events` hold everything the process wrote.
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
  return code ? *code : -1;
}

void HeadlessHost::kill() {
  (void)end_program(*child_);
}

std::string HeadlessHost::stderr_text() {
  std::lock_guard lock(mutex_);
  return stderr_;
}

}  // namespace zorvek::testing

/*
 * Reads requests from standard input, dispatches them as commands, and writes replies and events
 * through one shared LineWriter. A reply may arrive after serve_line has returned, so a dispatched
 * request is counted in Outstanding first and taken off once its reply is written. At end of
 * input, run waits for that count to reach zero. Refused and malformed requests are answered at
 * once and not counted.
 */
#include "tests/headless/headless_shell.hpp"

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "app/dispatch.hpp"
#include "app/page_call.hpp"
#include "base/json_text.hpp"
#include "platform/console.hpp"
#include "platform/current_process.hpp"

namespace zorvek::headless {

namespace {

using state::Json;

class LineWriter {
 public:
  void write(const Json& message) {
    // The newline is part of the same string, so a line and its end go out under one lock and
    // lines from other threads cannot split them.
    std::string line = base::compact_json(message) + "\n";
    std::lock_guard lock(mutex_);
    platform::write_stdout(line);
  }

 private:
  std::mutex mutex_;
};

class StdoutSink : public state::EventSink {
 public:
  explicit StdoutSink(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}
  void emit(std::string_view event, const Json& payload) override {
    Json message = Json::object();
    message["event"] = std::string(event);
    message["payload"] = payload;
    writer_->write(message);
  }

 private:
  std::shared_ptr<LineWriter> writer_;
};

// Counts the answers still owed, so the host can wait for them at end of input.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    zero_.notify_all();
  }
  void wait_for_all() {
    std::unique_lock lock(mutex_);
    // The count is tested under the lock before sleeping, so answers that finished before the wait
    // began are not missed.
    zero_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int count_ = 0;
};

Json reply_message(const Json& id, const app::Reply& reply) {
  Json message = Json::object();
  message["id"] = id;
  message["ok"] = reply.has_value();
  if (reply) {
    // Parsing without exceptions: a reply that is not valid JSON becomes a null value while "ok"
    // stays true.
    auto value = Json::parse(*reply, nullptr, false);
    message["value"] = value.is_discarded() ? Json(nullptr) : value;
  } else {
    message["error"] = reply.error();
  }
  return message;
}

void serve_line(const std::string& line, const state::AppHandle& app,
                const std::shared_ptr<LineWriter>& writer,
                const std::shared_ptr<Outstanding>& outstanding) {
  auto request = app::read_page_call(line);
  if (request && request->refused) {
    writer->write(reply_message(request->id, std::unexpected(*request->refused)));
    return;
  }
  if (!request || !request->has_command) {
    writer->write(reply_message(request ? request->id : Json(nullptr),
                                std::unexpected("bad request: " + line)));
    return;
  }
  // Copied now because the call is moved into the dispatcher, and the not-found text still needs
  // the name.
  const std::string name = request->call.name;
  // Counted before dispatch, since the reply may come before dispatch_command returns.
  outstanding->add();
  auto respond = [writer, outstanding, id = request->id](app::Reply reply) {
    // Written before done(), so the wait at end of input cannot finish with this line still
    // unsent.
    writer->write(reply_message(id, reply));
    outstanding->done();
  };
  // False means no such command; answering through respond also takes the request off the count.
  if (!app::dispatch_command(app, std::move(request->call), respond)) {
    respond(std::unexpected(app::command_not_found_text(name)));
  }
}

}  // namespace

int HeadlessShell::run(std::shared_ptr<state::ShipState> state,
                       std::function<void(const state::AppHandle&)> setup) {
  platform::use_binary_output();
  auto writer = std::make_shared<LineWriter>();
  std::filesystem::path exe_dir;
  if (auto exe = platform::current_executable_path()) exe_dir = exe->parent_path();
  state::AppHandle app(std::make_shared<StdoutSink>(writer), std::move(state), exe_dir, exe_dir);
  setup(app);

  auto outstanding = std::make_shared<Outstanding>();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    try {
      serve_line(line, app, writer, outstanding);
    } catch (const std::exception& e) {
      // The request's id is out of reach here, so the reply carries null, and the loop goes on
      // with the next line.
      writer->write(
          reply_message(nullptr, std::unexpected(std::string("bad request: ") + e.what())));
    }
  }
  outstanding->wait_for_all();
  return 0;
}

}  // namespace zorvek::headless

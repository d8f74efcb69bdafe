#include "app/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <memory>

#include "app/arguments.hpp"
#include "app/command_table.hpp"
#include "base/channel.hpp"
#include "base/json_text.hpp"
#include "platform/thread.hpp"

namespace zorvek::app {

namespace {

// Runs one call to its answer; nothing thrown inside escapes to the thread that runs it.
void run_call(const CommandRow& row, const state::AppHandle& app, const CallRecord& call,
              const Responder& respond) {
  Reply reply;
  try {
    ArgumentReader args(call);
    auto result = row.handler(call.name, args, app);
    if (result) {
      reply = base::compact_json(*result);
    } else {
      reply = std::unexpected(std::move(result).error());
    }
  } catch (const std::exception& e) {
    reply = std::unexpected(std::string(e.what()));
  } catch (...) {
    reply = std::unexpected(std::string("unknown error"));
  }
  try {
    respond(std::move(reply));
  } catch (...) {
    // The host could not deliver the answer; there is nobody left to tell.
  }
}

// The one command thread: in-call commands run here one at a time, in arrival order. It lives
// for the whole process, like the window's event loop it stands in for.
class CommandThread {
 public:
  CommandThread() {
    auto [tx, rx] = base::make_channel<std::function<void()>>();
    sender_ = std::make_unique<base::Sender<std::function<void()>>>(std::move(tx));
    auto receiver = std::make_shared<base::Receiver<std::function<void()>>>(std::move(rx));
    auto started = platform::start_detached("command", [receiver] {
      while (auto job = receiver->recv()) (*job)();
    });
    if (!started) throw std::runtime_error(started.error());
  }
  void post(std::function<void()> job) { sender_->send(std::move(job)); }

 private:
  std::unique_ptr<base::Sender<std::function<void()>>> sender_;
};

CommandThread& command_thread() {
  // Never destroyed: the thread may still be serving a call while the process ends.
  static auto* thread = new CommandThread();
  return *thread;
}

}  // namespace

bool dispatch_command(const state::AppHandle& app, CallRecord call, Responder respond) {
  const CommandRow* row = find_command(call.name);
  if (!row) return false;
  auto shared_respond = std::make_shared<Responder>(std::move(respond));
  auto job = [row, app, call = std::move(call), shared_respond] {
    run_call(*row, app, call, *shared_respond);
  };
  if (row->runs == RunsAs::InCall) {
    command_thread().post(std::move(job));
    return true;
  }
  if (auto started = platform::start_detached(std::string(row->name), std::move(job)); !started) {
    // Without a thread of its own the task still owes its call an answer.
    (*shared_respond)(std::unexpected(started.error()));
  }
  return true;
}

}  // namespace zorvek::app

// Drives one zorvek-headless process: requests in, replies and events out.
//
//   HeadlessHost host(scratch);
//   auto reply = host.call("get_running_ships", "{}");
//   EXPECT_TRUE(reply["ok"]);
//   int code = host.finish();
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::testing {

using Json = nlohmann::ordered_json;

class HeadlessHost {
 public:
  // `base` becomes ZORVEK_DATA_BASE; the data folder is base/zorvek.
  // `env` adds to (or replaces) the variables the host is started with.
  explicit HeadlessHost(const std::filesystem::path& base,
                        std::optional<std::filesystem::path> working_dir = std::nullopt,
                        std::vector<std::pair<std::string, std::string>> env = {});
  ~HeadlessHost();

  std::filesystem::path data_dir() const { return base_ / "zorvek"; }

  // Sends {"id":N,"cmd":cmd,"args":<args_json>} (args_json is sent as written) and waits for the
  // reply with that id. Under Wine on a loaded machine a new process now and then ends before
  // the program runs, having written nothing; the first request then goes to a new start.
  Json call(const std::string& cmd, const std::string& args_json = "{}");
  // Sends one request line as written; the caller gives it the id it waits for.
  void send_line(const std::string& line);
  Json wait_reply(const Json& id);

  // Every event line so far.
  std::vector<Json> events();
  // Closes standard input and waits for the exit code; a program still running a minute later
  // fails the test and is killed.
  int finish();
  // Ends the process at once.
  void kill();
  std::string stderr_text();

 private:
  void start();
  // Whether the process has ended without a line on either stream, and how it ended.
  std::optional<int> ended_without_a_word();
  void pump_stdout();
  void pump_stderr();

  std::filesystem::path base_;
  platform::SpawnOptions options_;
  std::shared_ptr<platform::Child> child_;
  std::unique_ptr<platform::PipeWriter> stdin_;
  std::thread out_thread_;
  std::thread err_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  std::string stderr_;
  bool stdout_closed_ = false;
  int next_id_ = 1;
};

}  // namespace zorvek::testing

// One run of the whole program in its window, walked through a flow by zorvek-e2e.
//
//   e2e::Session session("first_start");          // its own home, data folder and picture folder
//   e2e::ReleaseHost host;                          // the runtime archive from 127.0.0.1
//   auto walk = session.run({e2e::step("welcome", "await E.seen('Welcome'); return E.text();")},
//                           {{"ZORVEK_E2E_RELEASE_HOST", host.url()}});
//   EXPECT_TRUE(walk.passed()) << walk.report();
//
// Each run's pictures go to <build>/e2e-shots/<flow>/walk-<n>/ and every path is printed, so they
// stay with the build as the run's record. The person's browser is a stand-in `xdg-open` that
// writes each address it is given to a file (`opened()`), so "open in the browser" is seen without
// one.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/runtime_names.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Json step(std::string name, std::string script, bool shot = true) {
  return {{"name", std::move(name)}, {"script", std::move(script)}, {"shot", shot}};
}

// The same, answering the file chooser the step opens with `path`.
inline Json choose(std::string name, std::string script, const fs::path& path) {
  Json s = step(std::move(name), std::move(script));
  s["choose"] = path.string();
  return s;
}

// What one walk did, step by step.
struct WalkResult {
  int exit_code = -1;
  std::vector<Json> steps;
  std::string output;

  [[nodiscard]] const Json* find(const std::string& name) const {
    for (const auto& s : steps) {
      if (s.value("name", "") == name) return &s;
    }
    return nullptr;
  }
  [[nodiscard]] Json value(const std::string& name) const {
    const Json* s = find(name);
    return s && s->contains("value") ? (*s)["value"] : Json();
  }
  [[nodiscard]] bool passed(std::size_t expected_steps) const {
    if (exit_code != 0 || steps.size() != expected_steps) return false;
    for (const auto& s : steps) {
      if (!s.value("ok", false)) return false;
    }
    return true;
  }
  [[nodiscard]] std::string report() const {
    std::string text = fmt::format("exit code {}\n", exit_code);
    for (const auto& s : steps) text += s.dump() + "\n";
    return text + "program output:\n" + output;
  }
};

// The runtime's release archive as the release host serves it, with `urbit` inside (a copy of
// the stand-in runtime), sent in pieces with pauses so the download shows its progress; and the
// latest runtime version text.
class ReleaseHost {
 public:
  explicit ReleaseHost(std::chrono::milliseconds gap = std::chrono::milliseconds(60))
      : archive_(std::make_shared<std::string>(
            runtime::testing::gzip(runtime::testing::TarBuilder()
                                       .file("urbit", read_text(fake_urbit::program()))
                                       .finish()))),
        server_([this, gap](const platform::testing::Request& request) {
          using platform::testing::Reply;
          if (request.path == archive_path()) {
            Reply reply;
            constexpr std::size_t kPieces = 40;
            const std::size_t size = archive_->size() / kPieces + 1;
            for (std::size_t at = 0; at < archive_->size(); at += size) {
              reply.pieces.push_back(archive_->substr(at, size));
            }
            reply.gap = gap;
            return reply;
          }
          if (request.path == "/vere/edge/last") return Reply::ok("3.1\n");
          return Reply::status("HTTP/1.1 404 Not Found", "not here");
        }) {}

  [[nodiscard]] std::string url() const { return server_.base_url(); }
  [[nodiscard]] int requests() const { return server_.requests(); }
  static std::string archive_path() {
    return "/urbit/vere/releases/latest/download/" + std::string(platform::release_archive_name());
  }

 private:
  std::shared_ptr<const std::string> archive_;
  platform::testing::LoopbackHttpServer server_;
};

class Session {
 public:
  explicit Session(std::string flow)
      : flow_(std::move(flow)),
        home_(fs::temp_directory_path() /
              fmt::format("zorvek-e2e-{}-{:08x}", flow_, std::random_device{}())),
        shots_(fs::path(ZORVEK_BIN_DIR).parent_path() / "e2e-shots" / flow_) {
    fs::remove_all(home_);
    fs::remove_all(shots_);
    for (const char* folder : {"data", "config", "cache", "run", "tmp", "bin", "ships"}) {
      fs::create_directories(home_ / folder);
    }
    fs::permissions(home_ / "run", fs::perms::owner_all);
    fs::create_directories(shots_);
    // The person's browser: it only notes the address.
    const fs::path opener = home_ / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_file().string()
                          << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    // Any stand-in runtime still running belongs to this flow alone.
    for (const auto& record : fake_urbit::records_of(records_file(), "start")) {
      if (record.contains("pid")) ::kill(static_cast<pid_t>(record["pid"].get<long>()), SIGKILL);
    }
    testing::remove_scratch_dir(home_);
  }

  [[nodiscard]] const fs::path& home() const { return home_; }
  [[nodiscard]] fs::path ships() const { return home_ / "ships"; }
  [[nodiscard]] fs::path data_folder() const { return home_ / "data" / "zorvek"; }
  [[nodiscard]] fs::path records_file() const { return home_ / "fake-urbit.jsonl"; }
  [[nodiscard]] fs::path opened_file() const { return home_ / "opened.txt"; }
  [[nodiscard]] std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(opened_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Starts the program, walks `steps` and waits for the window to close (4 minutes at most).
  WalkResult run(const std::vector<Json>& steps,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    const int walk = ++walks_;
    const fs::path steps_file = home_ / fmt::format("steps-{}.json", walk);
    // Each walk's pictures in a folder of their own, so a flow's second start keeps the first's.
    const fs::path results = shots_ / fmt::format("walk-{}", walk) / "steps.jsonl";
    fs::create_directories(results.parent_path());
    std::ofstream(steps_file) << Json(steps).dump(2);
    platform::SpawnOptions options;
    options.argv = {(fs::path(ZORVEK_BIN_DIR) / "zorvek-e2e").string(), steps_file.string(),
                    results.string()};
    options.stdin_kind = platform::StdioKind::Null;
    options.stdout_kind = platform::StdioKind::Piped;
    options.stderr_kind = platform::StdioKind::Piped;
    const char* path = std::getenv("PATH");
    options.extra_env = {
        {"HOME", home_.string()},
        {"XDG_DATA_HOME", (home_ / "data").string()},
        {"XDG_CONFIG_HOME", (home_ / "config").string()},
        {"XDG_CACHE_HOME", (home_ / "cache").string()},
        {"XDG_RUNTIME_DIR", (home_ / "run").string()},
        // What the program leaves in its temporary folder goes with the flow's home.
        {"TMPDIR", (home_ / "tmp").string()},
        {"GDK_BACKEND", "x11"},
        // The file chooser's settings must not reach the user's.
        {"GSETTINGS_BACKEND", "memory"},
        {"MESA_SHADER_CACHE_DISABLE", "true"},
        {"NO_AT_BRIDGE", "1"},
        {"PATH", (home_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
        {"FAKE_URBIT_RECORD", records_file().string()},
    };
    for (auto& e : env) options.extra_env.push_back(std::move(e));
    WalkResult result;
    auto child = platform::spawn(options);
    if (!child) {
      result.output = child.error();
      return result;
    }
    // Both outputs are read to their end so the program never blocks on a full pipe.
    auto drain = [](std::unique_ptr<platform::PipeReader> pipe) {
      return std::async(std::launch::async, [pipe = std::move(pipe)] {
        std::string text;
        std::array<char, 4096> buffer;
        while (auto n = pipe->read(buffer)) {
          if (*n == 0) break;
          text.append(buffer.data(), *n);
        }
        return text;
      });
    };
    auto out = drain((*child)->take_stdout());
    auto err = drain((*child)->take_stderr());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    std::optional<int> code;
    while (!code && std::chrono::steady_clock::now() < give_up) {
      auto ended = (*child)->try_wait();
      if (!ended) break;
      code = *ended;
      if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!code) (void)(*child)->kill();
    result.exit_code = code.value_or(-1);
    result.output = out.get() + err.get();
    std::ifstream in(results);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) result.steps.push_back(Json::parse(line));
    }
    for (const auto& s : result.steps) {
      if (s.contains("shot")) std::cout << "screenshot: " << s["shot"].get<std::string>() << "\n";
    }
    return result;
  }

 private:
  std::string flow_;
  fs::path home_;
  fs::path shots_;
  int walks_ = 0;
};

}  // namespace zorvek::e2e

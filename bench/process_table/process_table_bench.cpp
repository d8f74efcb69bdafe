// What a crowded machine costs the commands that read the process table. With N other processes
// running (plain `sleep 3600` children of this program), one long-lived `zorvek-headless` host
// times, round after round:
//   delete_ship     a known, stopped pier, its folder made afresh just before the call;
//   boot_existing   a known, stopped pier run by the stand-in runtime `urbit` beside it, until
//                   the reply; the ship is then removed (untimed) and its runtime waited out;
//   walk            beside them, in this program, a walk over /proc that only reads each
//                   process's program file: the least any look at the process table costs.
// The difference of the medians between the smallest and the largest N, divided by the
// difference of N, is what each extra process costs; the commands' costs are also given as
// multiples of the walk's.
//
//   build/linux/bin/process_table_bench [--bin FOLDER] [--counts 0,2000] [--rounds 30]
//                                       [--scratch FOLDER] [--keep]
//
// FOLDER of --bin holds zorvek-headless and fake-urbit (default: this program's own folder).
// The scratch folder (default: a new one under /tmp) holds each host's data and piers; it is
// removed at the end unless --keep is given.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/current_process.hpp"
#include "platform/process.hpp"
#include "platform/process_alive.hpp"
#include "tests/support/headless_env.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = zorvek::platform;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr auto kReplyTimeout = std::chrono::seconds(60);
constexpr auto kRuntimeEndTimeout = std::chrono::seconds(10);

struct Options {
  fs::path bin;
  std::vector<int> counts = {0, 2000};
  int rounds = 30;
  std::optional<fs::path> scratch;
  bool keep = false;
};

[[noreturn]] void fail(const std::string& why);

// ---- the crowd: N sleeping children ---------------------------------------------------------

// The children's ids, where a signal handler can reach them: an interrupted run must not leave
// thousands of sleepers behind for an hour.
constexpr std::size_t kMaxCrowd = 1 << 16;
pid_t g_crowd[kMaxCrowd];
std::atomic<std::size_t> g_crowd_size{0};
// The host that runs now, for the same reason; 0 when none does.
std::atomic<pid_t> g_host_pid{0};

void end_crowd_on_signal(int signal_number) {
  const std::size_t n = g_crowd_size.load();
  for (std::size_t i = 0; i < n; ++i) ::kill(g_crowd[i], SIGKILL);
  if (const pid_t host = g_host_pid.load(); host > 0) ::kill(host, SIGKILL);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void start_crowd(int count) {
  if (static_cast<std::size_t>(count) > kMaxCrowd) fail("too many processes asked for");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The sleepers hold none of this program's streams, so a pipe it writes to ends with it.
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The ending signals wait while a sleeper starts and its id is written down, so none can
  // start unrecorded; the sleepers themselves start with none blocked.
  sigset_t ending, before, none;
  sigemptyset(&ending);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  sigemptyset(&none);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char program[] = "sleep";
  char seconds[] = "3600";
  char* argv[] = {program, seconds, nullptr};
  for (int i = 0; i < count; ++i) {
    pid_t pid = 0;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const int err = posix_spawnp(&pid, "sleep", &actions, &attributes, argv, environ);
    if (err == 0) {
      g_crowd[g_crowd_size.load()] = pid;
      g_crowd_size.fetch_add(1);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (err != 0) fail(std::string("cannot start sleep: ") + std::strerror(err));
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

void end_crowd() {
  const std::size_t n = g_crowd_size.load();
  for (std::size_t i = 0; i < n; ++i) ::kill(g_crowd[i], SIGKILL);
  for (std::size_t i = 0; i < n; ++i) {
    while (::waitpid(g_crowd[i], nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  g_crowd_size = 0;
}

// ---- the baseline: a walk over /proc reading each program file --------------------------------

// Answers how many numbered entries the walk met.
std::size_t walk_process_table() {
  DIR* proc = ::opendir("/proc");
  if (!proc) fail(std::string("cannot open /proc: ") + std::strerror(errno));
  std::size_t seen = 0;
  char path[sizeof(dirent::d_name) + 16];
  char target[4096];
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    std::snprintf(path, sizeof path, "/proc/%s/exe", name);
    // The target itself is not wanted; the read is the cost. Another user's process, or one
    // that ended meanwhile, refuses the read, as it would refuse the program's own.
    (void)::readlink(path, target, sizeof target);
    ++seen;
  }
  ::closedir(proc);
  return seen;
}

// ---- the host ------------------------------------------------------------------------------

// The host that runs now, so that a failed run does not leave it behind.
platform::Child* g_host = nullptr;

// One zorvek-headless process: a request out, its reply and the moment the reply's line arrived
// back. Events are read and dropped.
class Host {
 public:
  Host(const fs::path& program, const fs::path& base) {
    platform::SpawnOptions options;
    options.argv = {program.string()};
    options.stdin_kind = platform::StdioKind::Piped;
    options.stdout_kind = platform::StdioKind::Piped;
    options.stderr_kind = platform::StdioKind::Piped;
    options.working_dir = base;
    options.extra_env = zorvek::testing::headless_env(base);
    auto child = platform::spawn(options);
    if (!child) fail("cannot start zorvek-headless: " + child.error());
    child_ = std::move(*child);
    g_host = child_.get();
    g_host_pid = static_cast<pid_t>(child_->id());
    stdin_ = child_->take_stdin();
    out_thread_ = std::thread([this] { pump_stdout(); });
    err_thread_ = std::thread([this] { pump_stderr(); });
  }

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ~Host() {
    stdin_.reset();
    g_host = nullptr;
    g_host_pid = 0;
    if (child_) {
      (void)child_->kill();
      (void)child_->wait();
    }
    if (out_thread_.joinable()) out_thread_.join();
    if (err_thread_.joinable()) err_thread_.join();
  }

  struct Reply {
    Json line;
    Clock::duration took;
  };

  // Sends the request and waits for its reply; `took` runs from just before the request is
  // written to the moment its reply's line was read.
  Reply call(const std::string& cmd, const Json& args) {
    const int id = next_id_++;
    const std::string request = Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    const auto sent = Clock::now();
    if (auto written = stdin_->write_all(request); !written) {
      fail("cannot write to zorvek-headless: " + written.error());
    }
    std::unique_lock lock(mutex_);
    const bool arrived = changed_.wait_for(lock, kReplyTimeout,
                                           [&] { return replies_.contains(id) || stdout_closed_; });
    const auto found = replies_.find(id);
    if (!arrived || found == replies_.end()) {
      fail("no reply to " + cmd + " from zorvek-headless; its error output:\n" + stderr_);
    }
    Reply reply{std::move(found->second.first), found->second.second - sent};
    replies_.erase(found);
    return reply;
  }

  // Closes its input and waits for its end; one that outlives the wait is killed.
  void finish() {
    stdin_.reset();
    const auto until = Clock::now() + kReplyTimeout;
    while (Clock::now() < until) {
      auto done = child_->try_wait();
      if (!done || done->has_value()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)child_->kill();
    (void)child_->wait();
    g_host = nullptr;
    g_host_pid = 0;
    child_.reset();
    if (out_thread_.joinable()) out_thread_.join();
    if (err_thread_.joinable()) err_thread_.join();
  }

 private:
  void pump_stdout() {
    auto out = child_->take_stdout();
    std::string pending;
    char buffer[65536];
    while (out) {
      auto n = out->read(buffer);
      if (!n || *n == 0) break;
      const auto now = Clock::now();
      pending.append(buffer, *n);
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string_view line(pending.data() + start, end - start);
        // Only replies start with their id; the many event lines are not parsed.
        if (!line.starts_with("{\"id\":")) continue;
        auto parsed = Json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed["id"].is_number_integer()) continue;
        const int id = parsed["id"].get<int>();
        std::lock_guard lock(mutex_);
        replies_[id] = {std::move(parsed), now};
        changed_.notify_all();
      }
      pending.erase(0, start);
    }
    std::lock_guard lock(mutex_);
    stdout_closed_ = true;
    changed_.notify_all();
  }

  void pump_stderr() {
    auto err = child_->take_stderr();
    char buffer[4096];
    while (err) {
      auto n = err->read(buffer);
      if (!n || *n == 0) break;
      std::lock_guard lock(mutex_);
      // Kept for a failure's report; a chatty host must not grow it for ever.
      if (stderr_.size() < (1u << 20)) stderr_.append(buffer, *n);
    }
  }

  std::shared_ptr<platform::Child> child_;
  std::unique_ptr<platform::PipeWriter> stdin_;
  std::thread out_thread_;
  std::thread err_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::pair<Json, Clock::time_point>> replies_;
  std::string stderr_;
  bool stdout_closed_ = false;
  int next_id_ = 1;
};

// ---- the base a host runs on ------------------------------------------------------------------

void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) fail("cannot write " + file.string());
}

// A stopped pier as a user's disk holds one: the runtime's folder and a few files.
void make_pier(const fs::path& pier) {
  std::error_code ec;
  fs::remove_all(pier, ec);
  write_file(pier / ".urb" / "log" / "data.mdb", std::string(4096, 'l'));
  write_file(pier / ".urb" / "chk" / "north.bin", std::string(4096, 'n'));
  write_file(pier / ".urb" / "chk" / "south.bin", std::string(4096, 's'));
  fs::create_directories(pier / ".urb" / "put");
  fs::create_directories(pier / ".urb" / "get");
  write_file(pier / "notes.txt", "a pier for timing\n");
}

struct Base {
  fs::path root, ships, record, over;
  std::vector<std::string> delete_piers, boot_piers;
};

// The host's data folder with a ships file of 2 × rounds stopped ships, every one run by the
// stand-in `urbit` in the ships folder: one pier per round to delete and one to boot, so each
// timed call meets a pier the registry knows and nothing has touched since the host started.
Base make_base(const fs::path& root, const fs::path& bin, int rounds) {
  Base base;
  base.root = root;
  base.ships = root / "ships";
  base.record = root / "record.jsonl";
  base.over = root / "over";
  for (const char* folder : {"run", "tmp", "config", "zorvek"})
    fs::create_directories(root / folder);
  // The development click files a boot copies into the pier, found from the working folder.
  write_file(root / "tools" / "click" / "click", "click file");
  write_file(root / "tools" / "click" / "click-format", "click-format file");

  fs::create_directories(base.ships);
  const fs::path runtime = base.ships / "urbit";
  std::error_code ec;
  fs::copy_file(bin / "fake-urbit", runtime, fs::copy_options::overwrite_existing, ec);
  if (ec) fail("cannot copy " + (bin / "fake-urbit").string() + ": " + ec.message());
  // The stand-in prints its version and waits; it records its id so that its end can be waited
  // for. Each one lives for one round, far less than its lifetime, and the end of the run ends
  // any left; one that a broken run leaves behind ends by itself after five minutes.
  write_file(base.ships / "fake-urbit.script",
             "set record " + base.record.string() + "\nset lifetime 300\nset end-file " +
                 base.over.string() + "\nset lens-fail 1000000\nversion\nwait\n");

  Json ships = Json::array();
  const auto known = [&](const std::string& pier) {
    ships.push_back({{"name", fs::path(pier).filename().string()},
                     {"pierPath", pier},
                     {"url", ""},
                     {"accessCode", ""},
                     {"status", "stopped"},
                     {"binaryPath", runtime.string()}});
  };
  for (int i = 0; i < rounds; ++i) {
    base.delete_piers.push_back((base.ships / ("del-" + std::to_string(i))).string());
    base.boot_piers.push_back((base.ships / ("boot-" + std::to_string(i))).string());
    make_pier(base.delete_piers.back());
    make_pier(base.boot_piers.back());
    known(base.delete_piers.back());
    known(base.boot_piers.back());
  }
  write_file(root / "zorvek" / "zorvek_ships.json", ships.dump());
  return base;
}

// Waits until no stand-in of the base still runs, so a round's boot leaves nothing behind in the
// next round's process table. A runtime the host killed writes no end of its own, so each start
// record is followed by its process; `ended` holds the start records (by line) already seen
// gone, whose ids may since belong to another process.
void wait_for_stand_ins(const Base& base, std::set<std::size_t>& ended) {
  const auto until = Clock::now() + kRuntimeEndTimeout;
  for (;;) {
    bool running = false;
    std::ifstream in(base.record, std::ios::binary);
    std::size_t index = 0;
    for (std::string line; std::getline(in, line); ++index) {
      if (in.eof()) break;
      if (ended.contains(index)) continue;
      const auto record = Json::parse(line, nullptr, false);
      if (record.is_discarded() || record.value("event", "") != "start") continue;
      // Id 0 would ask about this program's whole process group.
      const auto pid = record.value("pid", std::uint32_t{0});
      if (pid != 0 && platform::is_process_alive(pid)) {
        running = true;
      } else {
        ended.insert(index);
      }
    }
    if (!running) return;
    if (Clock::now() >= until) {
      std::fprintf(stderr, "a stand-in runtime still runs %lld s after its ship was removed\n",
                   static_cast<long long>(kRuntimeEndTimeout.count()));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- one N ---------------------------------------------------------------------------------

struct Figures {
  int count = 0;
  std::size_t seen_min = 0, seen_max = 0;
  double delete_ms = 0, boot_ms = 0, walk_ms = 0;
};

double median_ms(std::vector<Clock::duration> times) {
  std::ranges::sort(times);
  const std::size_t n = times.size();
  const auto mid = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return std::chrono::duration<double, std::milli>(mid).count();
}

void expect_ok(const Host::Reply& reply, const std::string& what) {
  if (!reply.line.value("ok", false)) {
    fail(what + " failed: " + reply.line.value("error", reply.line.dump()));
  }
}

Figures measure(const Options& options, const fs::path& scratch, int count) {
  const Base base = make_base(scratch / ("n" + std::to_string(count)), options.bin, options.rounds);
  start_crowd(count);
  Figures figures;
  figures.count = count;
  {
    Host host(options.bin / "zorvek-headless", base.root);
    // The first request also waits out the host's start; it is not one of the timed ones.
    const auto listed = host.call("get_running_ships", Json::object());
    expect_ok(listed, "get_running_ships");
    if (listed.line["value"].size() != 2 * static_cast<std::size_t>(options.rounds)) {
      fail("the host does not list the ships of its ships file: " + listed.line.dump());
    }
    std::vector<Clock::duration> deletes, boots, walks;
    std::set<std::size_t> ended;
    figures.seen_min = SIZE_MAX;
    for (int i = 0; i < options.rounds; ++i) {
      const std::string& doomed = base.delete_piers[i];
      make_pier(doomed);
      const auto deleted = host.call("delete_ship", {{"pierPath", doomed}});
      expect_ok(deleted, "delete_ship " + doomed);
      // A pier the registry does not know is only forgotten, never deleted: such a call would
      // time the wrong thing.
      if (fs::exists(doomed)) fail("delete_ship left " + doomed + " behind");
      deletes.push_back(deleted.took);

      const std::string& booted_pier = base.boot_piers[i];
      const auto booted = host.call("boot_existing", {{"pierPath", booted_pier}});
      expect_ok(booted, "boot_existing " + booted_pier);
      boots.push_back(booted.took);
      expect_ok(host.call("remove_ship", {{"pierPath", booted_pier}}), "remove_ship");
      wait_for_stand_ins(base, ended);

      const auto walk_start = Clock::now();
      const std::size_t seen = walk_process_table();
      walks.push_back(Clock::now() - walk_start);
      figures.seen_min = std::min(figures.seen_min, seen);
      figures.seen_max = std::max(figures.seen_max, seen);
    }
    host.finish();
    figures.delete_ms = median_ms(deletes);
    figures.boot_ms = median_ms(boots);
    figures.walk_ms = median_ms(walks);
  }
  write_file(base.over, "");
  end_crowd();
  return figures;
}

// ---- the command line and the report --------------------------------------------------------

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "process_table_bench: %s\n", why.c_str());
  if (g_host) (void)g_host->kill();
  end_crowd();
  platform::end_process_now(1);
}

int parse_int(std::string_view text, const char* what) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    fail(std::string("not a count for ") + what + ": " + std::string(text));
  }
  return value;
}

Options parse_options(int argc, char** argv) {
  Options options;
  const auto usage = [] {
    std::fputs(
        "usage: process_table_bench [--bin FOLDER] [--counts N,N,...] [--rounds R]\n"
        "                           [--scratch FOLDER] [--keep]\n",
        stderr);
    platform::end_process_now(2);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--bin") {
      options.bin = value();
    } else if (arg == "--counts") {
      options.counts.clear();
      std::string_view list = value();
      while (!list.empty()) {
        const auto comma = list.find(',');
        options.counts.push_back(parse_int(list.substr(0, comma), "--counts"));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    } else if (arg == "--rounds") {
      options.rounds = parse_int(value(), "--rounds");
    } else if (arg == "--scratch") {
      options.scratch = fs::path(value());
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      usage();
    }
  }
  if (options.counts.empty() || options.rounds < 1) usage();
  if (options.bin.empty()) {
    auto self = platform::current_executable_path();
    if (!self) fail("cannot find this program's folder: " + self.error());
    options.bin = self->parent_path();
  }
  options.bin = fs::absolute(options.bin);
  return options;
}

void print_ms(int count, const char* what, double ms) {
  std::printf("N=%d %s median: %.3f ms\n", count, what, ms);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, end_crowd_on_signal);
  ::signal(SIGPIPE, SIG_IGN);

  fs::path scratch;
  // A folder of the user's own keeps whatever else it holds; only a folder made here goes.
  bool own_scratch = false;
  if (options.scratch) {
    scratch = fs::absolute(*options.scratch);
    fs::create_directories(scratch);
  } else {
    std::string pattern = (fs::temp_directory_path() / "zorvek-process-table-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      fail(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    scratch = pattern;
    own_scratch = true;
  }

  std::printf("rounds: %d\n", options.rounds);
  std::vector<Figures> all;
  for (const int count : options.counts) {
    const Figures f = measure(options, scratch, count);
    std::printf("N=%d processes in /proc during the rounds: %zu to %zu\n", f.count, f.seen_min,
                f.seen_max);
    print_ms(f.count, "delete_ship", f.delete_ms);
    print_ms(f.count, "boot_existing", f.boot_ms);
    print_ms(f.count, "/proc exe walk", f.walk_ms);
    std::fflush(stdout);
    all.push_back(f);
  }

  const auto [low, high] = std::ranges::minmax(all, {}, &Figures::count);
  if (high.count > low.count) {
    const double extra = high.count - low.count;
    const auto per_extra_us = [&](double Figures::*field) {
      return (high.*field - low.*field) * 1000.0 / extra;
    };
    const double del = per_extra_us(&Figures::delete_ms);
    const double boot = per_extra_us(&Figures::boot_ms);
    const double walk = per_extra_us(&Figures::walk_ms);
    std::printf("delete_ship cost per extra process (N=%d to %d): %.3f us\n", low.count, high.count,
                del);
    std::printf("boot_existing cost per extra process (N=%d to %d): %.3f us\n", low.count,
                high.count, boot);
    std::printf("/proc exe walk cost per extra process (N=%d to %d): %.3f us\n", low.count,
                high.count, walk);
    if (walk > 0) {
      std::printf("delete_ship / walk, per extra process: %.2f\n", del / walk);
      std::printf("boot_existing / walk, per extra process: %.2f\n", boot / walk);
    } else {
      std::printf("the walk cost nothing measurable per extra process: no ratios\n");
    }
  }

  if (!options.keep) {
    std::error_code ec;
    if (own_scratch) {
      fs::remove_all(scratch, ec);
    } else {
      for (const int count : options.counts)
        fs::remove_all(scratch / ("n" + std::to_string(count)), ec);
    }
  } else {
    std::printf("scratch folder kept: %s\n", scratch.string().c_str());
  }
  platform::end_process_now(0);
}

// How fast a running ship's output reaches the page. The stand-in runtime, started as a comet by
// `start_ship`, writes 10^6 lines of 80 bytes as fast as its pipe takes them; every line becomes
// one `ship-log` event.
//
// FastPage: a sink that only counts. Reports the lines per second that reach it and the
// runtime's own write rate.
// SlowPage: the page takes 1 ms per event. Like the window's, the sink only queues each event and
// the page drains the queue on a thread of its own, so the runtime should write as fast as with
// the fast page. Reports the runtime's write rate, how many events the page had taken when the
// runtime was done, and the program's resident memory with the rest still queued.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/path_text.hpp"
#include "ships/start.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorvek;
using Clock = std::chrono::steady_clock;

constexpr long long kLines = 1'000'000;
constexpr int kLineBytes = 80;

class CountingSink : public state::EventSink {
 public:
  void emit(std::string_view event, const state::Json&) override {
    if (event == "ship-log") logs_.fetch_add(1, std::memory_order_relaxed);
  }
  long long logs() const { return logs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<long long> logs_{0};
};

// Queues events like the window's main-thread FIFO; a page thread takes one per millisecond.
class SlowPageSink : public state::EventSink {
 public:
  SlowPageSink() {
    page_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      for (;;) {
        ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        queue_.pop_front();
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        taken_.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
      }
    });
  }
  ~SlowPageSink() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      queue_.clear();
    }
    ready_.notify_all();
    page_.join();
  }
  void emit(std::string_view event, const state::Json& payload) override {
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(std::string(event), payload);
    }
    ready_.notify_one();
  }
  long long taken() const { return taken_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::string, state::Json>> queue_;
  bool stop_ = false;
  std::atomic<long long> taken_{0};
  std::thread page_;
};

double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One started comet flooding its output, and what it recorded.
struct Flood {
  fs::path dir;
  fs::path record;
  std::shared_ptr<state::ShipState> state;
  std::string pier;

  explicit Flood(const std::string& name) {
    dir = fs::temp_directory_path() / ("zorvek-bench-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "ships");
    record = dir / "record.jsonl";
    state = std::make_shared<state::ShipState>(dir / "data");
  }
  ~Flood() {
    std::vector<state::RunningShip> running;
    running.swap(*state->running_ships.lock());
    for (auto& entry : running) (void)state::kill_child_process(*entry.child);
    state->stdin_channels.lock()->clear();
  }

  bool start(const std::shared_ptr<state::EventSink>& sink) {
    const auto runtime = fake_urbit::install(dir / "bin", fake_urbit::runtime_name());
    fake_urbit::write_script(dir / "bin", "set record " + record.string() + "\nflood " +
                                              std::to_string(kLines) + " " +
                                              std::to_string(kLineBytes) + "\nwait\n");
    state::AppHandle app(sink, state, dir, dir);
    pier = base::path_to_utf8(dir / "ships" / "zod");
    return start_ship(base::path_to_utf8(runtime), base::path_to_utf8(dir / "ships"), "zod",
                      std::nullopt, app, *state)
        .has_value();
  }

  // The runtime's own seconds of writing, once it has written everything.
  std::optional<double> runtime_seconds() const {
    auto floods = fake_urbit::records_of(record, "flood");
    if (floods.empty()) return std::nullopt;
    return floods.front()["seconds"].get<double>();
  }
};

void BM_FastPage(benchmark::State& bench) {
  for (auto _ : bench) {
    Flood flood("fast");
    auto sink = std::make_shared<CountingSink>();
    const auto started = Clock::now();
    if (!flood.start(sink)) {
      bench.SkipWithError("the ship did not start");
      return;
    }
    while (sink->logs() < kLines) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::chrono::duration<double> delivered = Clock::now() - started;
    std::optional<double> written;
    while (!(written = flood.runtime_seconds())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bench.SetIterationTime(delivered.count());
    bench.counters["delivered_lines_per_s"] = kLines / delivered.count();
    bench.counters["runtime_lines_per_s"] = kLines / *written;
  }
}

void BM_SlowPage(benchmark::State& bench) {
  for (auto _ : bench) {
    Flood flood("slow");
    auto sink = std::make_shared<SlowPageSink>();
    if (!flood.start(sink)) {
      bench.SkipWithError("the ship did not start");
      return;
    }
    std::optional<double> written;
    while (!(written = flood.runtime_seconds())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bench.SetIterationTime(*written);
    bench.counters["runtime_lines_per_s"] = kLines / *written;
    bench.counters["page_events_taken"] = static_cast<double>(sink->taken());
    // Give the watcher the moment it needs to queue the last lines, then weigh the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bench.counters["resident_mb"] = resident_megabytes();
  }
}

BENCHMARK(BM_FastPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// How fast a running ship's output reaches the page. The stand-in runtime, started as a comet by
// `start_ship`, writes 10^6 lines of 80 bytes as fast as its pipe takes them; every line becomes
// one `ship-log` event.
//
// SinkOnly: a sink that only counts, so the figure is the watcher's own pace.
// FastPage: the page takes each event at once. Reports the lines per second that reach it and
// the runtime's own write rate.
// SlowPage: the page takes 1 ms per event. As in the window, events wait in a queue that the
// watcher never waits on, so the runtime should write as fast as with the fast page. Reports the
// runtime's write rate, how many events the page had taken when the runtime was done, and the
// program's resident memory with the rest still queued.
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
#include <system_error>
#include <thread>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "ships/running_ships.hpp"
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

// A sink that also knows when the ship's standard-output watcher is done: `ship-exited` is the
// last thing it does.
class FloodSink : public state::EventSink {
 public:
  [[nodiscard]] bool exited() const { return exited_.load(); }

 protected:
  void note(std::string_view event) {
    if (event == "ship-exited") exited_ = true;
  }

 private:
  std::atomic<bool> exited_{false};
};

// Counts the `ship-log` events as they are emitted: the watcher's own pace.
class CountingSink : public FloodSink {
 public:
  void emit(std::string_view event, const state::Json&) override {
    if (event == "ship-log") logs_.fetch_add(1, std::memory_order_relaxed);
    note(event);
  }
  long long logs() const { return logs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<long long> logs_{0};
};

// A page as the window feeds it: `emit` turns the event into its script text and queues it, the
// way the window's main-thread FIFO does, and never waits; the page takes the queue in batches
// and spends `page_time` on each event.
class PageSink : public FloodSink {
 public:
  explicit PageSink(std::chrono::microseconds page_time) : page_time_(page_time) {
    page_ = std::thread([this] {
      std::deque<std::string> batch;
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
          if (stop_) return;
          batch.swap(queue_);
        }
        for (const auto& script : batch) {
          if (page_time_.count() > 0) std::this_thread::sleep_for(page_time_);
          if (script.find("\"ship-log\"") != std::string::npos) {
            logs_.fetch_add(1, std::memory_order_relaxed);
          }
          if (stopping()) return;
        }
        batch.clear();
      }
    });
  }
  ~PageSink() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    page_.join();
  }
  void emit(std::string_view event, const state::Json& payload) override {
    note(event);
    std::string script = "[0,\"" + std::string(event) + "\"," + payload.dump() + "]";
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      wake = queue_.empty();
      queue_.push_back(std::move(script));
    }
    if (wake) ready_.notify_one();
  }
  // The `ship-log` events the page has taken so far.
  long long logs() const { return logs_.load(std::memory_order_relaxed); }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  std::chrono::microseconds page_time_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool stop_ = false;
  std::atomic<long long> logs_{0};
  std::thread page_;
};

double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One started comet flooding its output, and what it recorded. Each flood has a folder of its
// own: the watchers of the one before may still be finishing in theirs.
struct Flood {
  fs::path dir;
  fs::path record;
  std::shared_ptr<state::ShipState> state;
  std::shared_ptr<FloodSink> sink;
  std::string pier;

  explicit Flood(const std::string& name) {
    static std::atomic<int> floods{0};
    dir = fs::temp_directory_path() /
          ("zorvek-bench-" + name + "-" + std::to_string(platform::current_process_id()) + "-" +
           std::to_string(++floods));
    fs::create_directories(dir / "ships");
    record = dir / "record.jsonl";
    state = std::make_shared<state::ShipState>(dir / "data");
  }
  // Ends the runtime, waits for its watcher to finish with the folder, and removes it.
  ~Flood() {
    std::vector<state::RunningShip> running;
    running.swap(*state->running_ships.lock());
    for (auto& entry : running) (void)ships::kill_child_process(entry.child);
    state->stdin_channels.lock()->clear();
    const auto give_up = Clock::now() + std::chrono::minutes(1);
    while (sink && !sink->exited() && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  bool start(const std::shared_ptr<FloodSink>& flood_sink) {
    const auto runtime = fake_urbit::install(dir / "bin", fake_urbit::runtime_name());
    fake_urbit::write_script(dir / "bin", "set record " + record.string() + "\nflood " +
                                              std::to_string(kLines) + " " +
                                              std::to_string(kLineBytes) + "\nwait\n");
    state::AppHandle app(flood_sink, state, dir, dir);
    pier = base::path_to_utf8(dir / "ships" / "zod");
    if (!ships::start_ship(base::path_to_utf8(runtime), base::path_to_utf8(dir / "ships"), "zod",
                           std::nullopt, app, *state)) {
      return false;
    }
    sink = flood_sink;
    return true;
  }

  // The runtime's own seconds of writing, once it has written everything.
  std::optional<double> runtime_seconds() const {
    auto floods = fake_urbit::records_of(record, "flood");
    if (floods.empty()) return std::nullopt;
    return floods.front()["seconds"].get<double>();
  }
};

// Every line delivered: how long until the sink has seen them all.
template <typename MakeSink>
void run_delivered(benchmark::State& bench, MakeSink make_sink) {
  for (auto _ : bench) {
    Flood flood("delivered");
    auto sink = make_sink();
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

void BM_SinkOnly(benchmark::State& bench) {
  run_delivered(bench, [] { return std::make_shared<CountingSink>(); });
}

void BM_FastPage(benchmark::State& bench) {
  run_delivered(bench, [] { return std::make_shared<PageSink>(std::chrono::microseconds(0)); });
}

void BM_SlowPage(benchmark::State& bench) {
  for (auto _ : bench) {
    Flood flood("slow");
    auto sink = std::make_shared<PageSink>(std::chrono::milliseconds(1));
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
    bench.counters["page_events_taken"] = static_cast<double>(sink->logs());
    // Give the watcher the moment it needs to queue the last lines, then weigh the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bench.counters["resident_mb"] = resident_megabytes();
  }
}

BENCHMARK(BM_SinkOnly)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// What a user waits for when Zorvek fetches the runtime: a ~100 MB release archive from a
// loopback release host, streamed through the inflater and the tar reader to disk. In the same
// run, `curl -s -o /dev/null` of the same address is the yardstick for the transfer alone, and
// `curl | gzip -dc | tar x` for the transfer and the unpacking together. The trailer's CRC-32 is
// timed beside zlib's own.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/path_text.hpp"
#include "bench/download/bench_archive.hpp"
#include "platform/process.hpp"
#include "runtime/crc32.hpp"
#include "runtime/download.hpp"
#include "runtime/release.hpp"
#include "runtime/unpack.hpp"
#include "state/app_handle.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/test_archive.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorvek;

class NullSink : public state::EventSink {
 public:
  void emit(std::string_view, const state::Json&) override {}
};

// The archive every run serves, built once.
const std::shared_ptr<const std::string>& shared_archive() {
  static const auto bytes = std::make_shared<const std::string>(bench::runtime_archive());
  return bytes;
}

const std::string& archive() {
  return *shared_archive();
}

struct Host {
  platform::testing::LoopbackHttpServer server{[](const platform::testing::Request&) {
    platform::testing::Reply reply;
    reply.shared_body = shared_archive();
    return reply;
  }};
  fs::path dir = fs::temp_directory_path() / "zorvek-download-bench";
  Host() {
    (void)shared_archive();  // built before any timing starts
    fs::create_directories(dir);
    runtime::set_release_host(server.base_url());
  }
  ~Host() { fs::remove_all(dir); }
};

Host& host() {
  static Host instance;
  return instance;
}

void BM_DownloadAndUnpack(benchmark::State& state) {
  Host& h = host();
  const state::AppHandle app(std::make_shared<NullSink>(), nullptr, {}, {});
  for (auto _ : state) {
    auto path = runtime::download_urbit(base::path_to_utf8(h.dir), app);
    if (!path) state.SkipWithError(path.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive().size()));
}
BENCHMARK(BM_DownloadAndUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlToDevNull(benchmark::State& state) {
  Host& h = host();
  const std::string url = runtime::release_archive_url();
  for (auto _ : state) {
    platform::SpawnOptions options;
    options.argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", url};
    auto child = platform::spawn(options);
    if (!child) {
      state.SkipWithError(child.error().c_str());
      break;
    }
    auto code = (*child)->wait();
    if (!code || *code != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive().size()));
  (void)h;
}
BENCHMARK(BM_CurlToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlGunzipTar(benchmark::State& state) {
  Host& h = host();
  const std::string url = runtime::release_archive_url();
  const fs::path out = h.dir / "tar-x";
  for (auto _ : state) {
    fs::create_directories(out);
    platform::SpawnOptions options;
    options.argv = {"/bin/sh", "-c", "curl -s \"$1\" | gzip -dc | tar x -C \"$2\"",
                    "sh",      url,  base::path_to_utf8(out)};
    auto child = platform::spawn(options);
    if (!child) {
      state.SkipWithError(child.error().c_str());
      break;
    }
    auto code = (*child)->wait();
    if (!code || *code != 0) state.SkipWithError("curl | gzip | tar failed");
    fs::remove_all(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive().size()));
}
BENCHMARK(BM_CurlGunzipTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The transfer alone through our client: discarded as it arrives, then kept in memory.
void BM_HttpGet(benchmark::State& state) {
  (void)host();
  const bool keep = state.range(0) != 0;
  const std::string url = runtime::release_archive_url();
  for (auto _ : state) {
    std::string body;
    platform::HttpGetOptions options;
    options.on_head = [&](const platform::HttpResponse& head) {
      if (keep) body.reserve(head.content_length.value_or(0));
    };
    options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t>) {
      if (keep) body.append(chunk);
      return true;
    };
    auto response = platform::http_get(url, options);
    if (!response) state.SkipWithError(response.error().c_str());
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive().size()));
}
BENCHMARK(BM_HttpGet)
    ->ArgName("keep")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The unpacking alone, from the archive already in memory.
void BM_UnpackFromMemory(benchmark::State& state) {
  Host& h = host();
  for (auto _ : state) {
    auto path = runtime::unpack_runtime_executable(archive(), h.dir);
    if (!path) state.SkipWithError(path.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive().size()));
}
BENCHMARK(BM_UnpackFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The trailer's CRC-32 over 1 MiB: ours (folded), and zlib's beside it.
void BM_Crc32(benchmark::State& state) {
  const std::string bytes(archive().substr(0, 1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(runtime::crc32(0, bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Crc32);

void BM_Crc32Zlib(benchmark::State& state) {
  const std::string bytes(archive().substr(0, 1 << 20));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Crc32Zlib);

}  // namespace

// What the window waits for on every page request: finding a file and decompressing it.
#include <benchmark/benchmark.h>

#include <string>

#include "web/native/asset_provider.hpp"
#include "web/native/embedded_assets.hpp"

namespace {

using namespace zorvek::web;

// Picks by `plain_size`, not by the stored size. With `>=` the later of two equal entries wins,
// and if no path has the extension the result is an empty string.
std::string largest_of(std::string_view extension) {
  std::string best;
  std::size_t size = 0;
  for (const AssetEntry& e : embedded_asset_table().entries) {
    if (e.path.ends_with(extension) && e.plain_size >= size) {
      best = std::string(e.path);
      size = e.plain_size;
    }
  }
  return best;
}

void BM_FindByPath(benchmark::State& state) {
  const AssetTable& table = embedded_asset_table();
  // Stepping through the table spreads the time over all its paths, so every lookup is for a path
  // that exists; the modulo needs a table that is not empty.
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_asset(table, table.entries[i++ % table.entries.size()].path));
  }
}
BENCHMARK(BM_FindByPath);

void BM_Serve(benchmark::State& state, std::string path) {
  // Built once before the loop, so its construction is not timed.
  AssetProvider provider(embedded_asset_table());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = serve_page_file(provider, path);
    // A path with no file adds 0 bytes, so a miss lowers the reported throughput and does not stop
    // the run.
    bytes += file ? file->bytes.size() : 0;
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_Serve, index_page, std::string("/"));
// The search for the largest file runs before the timed loop starts, so it does not count.
BENCHMARK_CAPTURE(BM_Serve, page_script, largest_of(".js"));
BENCHMARK_CAPTURE(BM_Serve, logo, largest_of(".png"));
BENCHMARK_CAPTURE(BM_Serve, rocket_icon, std::string("/1F680.svg"));
BENCHMARK_CAPTURE(BM_Serve, unknown_path_falls_back, std::string("/no/such/page"));

}  // namespace

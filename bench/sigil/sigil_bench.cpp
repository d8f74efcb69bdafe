// How long the page waits for ship sigils: 10,000 different four-symbol names (the shape of a
// planet's name) drawn as the ship card asks for them, and drawn small without the icon marks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sigil/glyph.hpp"
#include "sigil/render.hpp"

namespace {

constexpr std::size_t kNames = 10'000;

std::vector<std::string> four_symbol_names() {
  const auto entries = zorvek::sigil::glyph_entries();
  const std::size_t n = entries.size();
  std::vector<std::string> names;
  names.reserve(kNames);
  for (std::size_t i = 0; i < kNames; ++i) {
    // (i mod n, i div n) differ for every i, so every name is different.
    std::string name = "~";
    name += entries[i % n].key;
    name += entries[i / n].key;
    name += '-';
    name += entries[(i * 37 + 11) % n].key;
    name += entries[(i * 101 + 3) % n].key;
    names.push_back(std::move(name));
  }
  return names;
}

void render_all(benchmark::State& state, const zorvek::sigil::SigilOptions& options) {
  const std::vector<std::string> names = four_symbol_names();
  for (auto _ : state) {
    for (const std::string& name : names) {
      auto svg = zorvek::sigil::sigil_svg(name, options);
      benchmark::DoNotOptimize(svg);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void BM_SigilShipCard(benchmark::State& state) {
  render_all(state, {.size = 108, .margin = false, .icon = true});
}
BENCHMARK(BM_SigilShipCard)->Unit(benchmark::kMillisecond);

void BM_SigilBaseShapesOnly(benchmark::State& state) {
  render_all(state, {});
}
BENCHMARK(BM_SigilBaseShapesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

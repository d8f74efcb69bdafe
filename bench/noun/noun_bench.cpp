// What a conn pipe exchange waits for in the codec: jam and cue of one large atom, of a long
// list of small atoms, and of a tree that repeats its subtrees.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "noun/cue.hpp"
#include "noun/jam.hpp"

namespace zorvek::noun {
namespace {

Noun megabyte_atom() {
  std::mt19937_64 rng(1);
  std::vector<std::uint8_t> bytes(1 << 20);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  bytes.back() = 0x7f;
  return Atom::from_bytes(bytes);
}

// [1 2 ... 100000 0], the atoms small and mostly distinct.
Noun long_list() {
  Noun list = Atom();
  for (std::uint64_t i = 100'000; i > 0; --i) list = Noun::cell(Atom::from_u64(i), std::move(list));
  return list;
}

// [[0 s] [1 s] ... [999 s] 0] where s is one list of 200 distinct atoms: half the repeats share
// s's box, the other half are equal copies that the encoder must recognise by value.
Noun repeated_tree() {
  Noun sub = Atom();
  for (std::uint64_t i = 200; i > 0; --i) {
    sub = Noun::cell(Atom::from_u64(i * 7919), std::move(sub));
  }
  const SharedNoun shared(sub);
  Noun tree = Atom();
  for (std::uint64_t i = 1000; i-- > 0;) {
    Noun repeat = i % 2 == 0 ? *shared : cue(jam(sub)).value();
    tree = Noun::cell(Noun::cell(Atom::from_u64(i), std::move(repeat)), std::move(tree));
  }
  return tree;
}

void jam_bench(benchmark::State& state, const Noun& noun) {
  const std::size_t out_bytes = jam(noun).bytes().size();
  for (auto _ : state) benchmark::DoNotOptimize(jam(noun));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out_bytes));
}

void cue_bench(benchmark::State& state, const Noun& noun) {
  const Atom input = jam(noun);
  for (auto _ : state) benchmark::DoNotOptimize(cue(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes().size()));
}

void BM_JamMegabyteAtom(benchmark::State& state) {
  jam_bench(state, megabyte_atom());
}
void BM_CueMegabyteAtom(benchmark::State& state) {
  cue_bench(state, megabyte_atom());
}
void BM_JamLongList(benchmark::State& state) {
  jam_bench(state, long_list());
}
void BM_CueLongList(benchmark::State& state) {
  cue_bench(state, long_list());
}
void BM_JamRepeatedTree(benchmark::State& state) {
  jam_bench(state, repeated_tree());
}
void BM_CueRepeatedTree(benchmark::State& state) {
  cue_bench(state, repeated_tree());
}

BENCHMARK(BM_JamMegabyteAtom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueMegabyteAtom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamLongList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueLongList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamRepeatedTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueRepeatedTree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvek::noun

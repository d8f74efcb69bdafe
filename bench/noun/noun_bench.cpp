// What a conn pipe exchange waits for in the codec: jam and cue of one large atom, of a long
// list of small atoms, and of a tree that repeats its subtrees.
//
// The long list's cases print `per_element`, the time per cell and atom. (The peak memory of a
// large reply is cue_peak_bench's.)
//
// The large atom's cases also copy the same bytes with memcpy between the timed runs, and print
// `x_memcpy`: the codec's time over the copy's, the yardstick for a pass over the bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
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

// [a r r ... r] with a million backreferences r to the atom a: a reply of 1.25 MB that names
// one atom over and over.
Atom backreferences_to_one_atom() {
  BitWriter w;
  w.write_bits(0b01, 2);
  write_sized_atom(Atom::from_u64(0xdeadbeefcafe), w);
  for (int i = 1; i < 1'000'000; ++i) {
    w.write_bits(0b01, 2);
    w.write_bits(0b11, 2);
    w.write_bits(0b100100, 6);  // mat(2): the atom's position
  }
  w.write_bits(0b11, 2);
  w.write_bits(0b100100, 6);
  return w.take_atom();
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

// Times `codec` against a memcpy of `bytes` bytes, the two in turn so that both see the same
// machine; the benchmark's own time is the codec's.
template <class Codec>
void against_memcpy(benchmark::State& state, std::size_t bytes, Codec codec) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::uint8_t> from(bytes, 0x5a);
  std::vector<std::uint8_t> to(bytes, 0);
  double codec_seconds = 0;
  double memcpy_seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    codec();
    const auto middle = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    const double codec_time = std::chrono::duration<double>(middle - start).count();
    codec_seconds += codec_time;
    memcpy_seconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(codec_time);
  }
  state.counters["x_memcpy"] = memcpy_seconds > 0 ? codec_seconds / memcpy_seconds : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_JamMegabyteAtom(benchmark::State& state) {
  const Noun atom = megabyte_atom();
  const std::size_t bytes = atom.as_atom()->bytes().size();
  against_memcpy(state, bytes, [&] { benchmark::DoNotOptimize(jam(atom)); });
}
void BM_CueMegabyteAtom(benchmark::State& state) {
  const Atom input = jam(megabyte_atom());
  against_memcpy(state, input.bytes().size(), [&] { benchmark::DoNotOptimize(cue(input)); });
}
// The same atom inside a cell, where it has to be hashed and entered in the table.
void BM_JamMegabyteAtomInCell(benchmark::State& state) {
  const Noun cell = Noun::cell(megabyte_atom(), Atom::from_u64(1));
  const std::size_t bytes = cell.as_cell()->head().as_atom()->bytes().size();
  against_memcpy(state, bytes, [&] { benchmark::DoNotOptimize(jam(cell)); });
}
void BM_MemcpyMegabyte(benchmark::State& state) {
  std::vector<std::uint8_t> from(1 << 20, 0x5a);
  std::vector<std::uint8_t> to(1 << 20, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}
// `per_element`: the time for one cell and its atom, in seconds.
void per_element(benchmark::State& state) {
  state.counters["per_element"] = benchmark::Counter(
      100'000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_JamLongList(benchmark::State& state) {
  jam_bench(state, long_list());
  per_element(state);
}
void BM_CueLongList(benchmark::State& state) {
  cue_bench(state, long_list());
  per_element(state);
}
void BM_CueBackreferences(benchmark::State& state) {
  const Atom input = backreferences_to_one_atom();
  for (auto _ : state) benchmark::DoNotOptimize(cue(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes().size()));
}
void BM_JamRepeatedTree(benchmark::State& state) {
  jam_bench(state, repeated_tree());
}
void BM_CueRepeatedTree(benchmark::State& state) {
  cue_bench(state, repeated_tree());
}

BENCHMARK(BM_JamMegabyteAtom)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_CueMegabyteAtom)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_JamMegabyteAtomInCell)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_MemcpyMegabyte)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JamLongList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueLongList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueBackreferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamRepeatedTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueRepeatedTree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvek::noun

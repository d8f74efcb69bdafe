// The peak memory of one large cue: a 10 MB reply that decodes to 20 M cells and 20 M atoms,
// written straight into bits so that nothing but the decoded noun is built.
//
//   cue_peak_bench [list|tree] [cells]
//
// `list` is [0 0 ... 0], nested as deep as it is long; `tree` is a balanced tree of the same
// cells over 0 leaves. Prints the input's size, the decode time and the process's peak resident
// memory (VmHWM) before and after the cue; run it under `/usr/bin/time -v` for a second opinion.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "noun/cue.hpp"
#include "noun/jam.hpp"

namespace {

using zorvek::noun::Atom;
using zorvek::noun::BitWriter;

double peak_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void write_cell_tag(BitWriter& w) {
  w.write_bits(0b01, 2);
}
void write_zero(BitWriter& w) {
  w.write_bits(0b10, 2);
}

Atom list_of_zeros(std::uint64_t cells) {
  BitWriter w;
  for (std::uint64_t i = 0; i < cells; ++i) {
    write_cell_tag(w);
    write_zero(w);
  }
  write_zero(w);
  return w.take_atom();
}

// A balanced tree of `cells` cells in the encoder's order: head first, then tail.
Atom tree_of_zeros(std::uint64_t cells) {
  BitWriter w;
  std::vector<std::uint64_t> pending{cells};
  while (!pending.empty()) {
    const std::uint64_t n = pending.back();
    pending.pop_back();
    if (n == 0) {
      write_zero(w);
      continue;
    }
    write_cell_tag(w);
    const std::uint64_t head = (n - 1) / 2;
    pending.push_back(n - 1 - head);
    pending.push_back(head);
  }
  return w.take_atom();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = argc > 1 ? argv[1] : "list";
  const std::uint64_t cells = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20'000'000;
  const Atom input = shape == "tree" ? tree_of_zeros(cells) : list_of_zeros(cells);
  const double before = peak_megabytes();
  const auto start = std::chrono::steady_clock::now();
  auto decoded = zorvek::noun::cue(input);
  const auto end = std::chrono::steady_clock::now();
  const double after = peak_megabytes();
  if (!decoded) {
    std::fprintf(stderr, "cue failed: %s\n", std::string(to_string(decoded.error())).c_str());
    return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(end - start).count();
  std::printf(
      "shape=%s cells=%llu atoms=%llu input_mb=%.2f cue_ms=%.0f peak_mb_before=%.0f "
      "peak_mb=%.0f bytes_per_noun=%.1f\n",
      shape.c_str(), static_cast<unsigned long long>(cells),
      static_cast<unsigned long long>(cells + 1), static_cast<double>(input.bytes().size()) / 1e6,
      ms, before, after, (after - before) * 1024 * 1024 / static_cast<double>(2 * cells + 1));
  return 0;
}

/*
 * Builds a noun from raw argument bytes and jams it; both entry points share one helper for the
 * framing and base64.
 */
#include "noun/jam_base64.hpp"

#include <vector>

#include "noun/base64.hpp"
#include "noun/jam.hpp"

namespace zorvek::noun {
namespace {

std::string framed_base64(const Atom& jammed) {
  const auto& bytes = jammed.bytes();
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::vector<std::uint8_t> frame;
  frame.reserve(4 + bytes.size());
  // Shifts put the low byte first whatever the host's byte order: size 5 gives 05 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    frame.push_back(static_cast<std::uint8_t>(size >> shift));
  }
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  // Count and jam are encoded as one run: [1 2] gives 02 00 00 00 31 12, eight characters without
  // padding.
  return encode_base64(frame);
}

}  // namespace

std::string jam_atom_base64(std::span<const std::uint8_t> data) {
  return framed_base64(jam(Atom::from_bytes(data)));
}

std::string jam_cell_base64(std::span<const std::uint8_t> head_data,
                            std::span<const std::uint8_t> tail_data) {
  return framed_base64(jam(Noun::cell(Atom::from_bytes(head_data), Atom::from_bytes(tail_data))));
}

}  // namespace zorvek::noun

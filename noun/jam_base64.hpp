// Bodies of the `jam_atom` and `jam_cell` commands: the jam of one atom, or of a cell of two
// atoms, framed and base64-encoded. They never fail; the dispatcher checks the arguments.
//
// The frame is the jam's byte count as 4 bytes little-endian, then the jam's bytes (the conn
// pipe frame without its leading byte). Each argument is an atom's bytes, least significant
// first, as `Atom::from_bytes` takes them.
//
//   jam_atom_base64({})            == "AQAAAAI="
//   jam_atom_base64({97, 98, 99})  == "BQAAAMALExsD"
//   jam_cell_base64({1}, {2})      == "AgAAADES"
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvek::noun {

[[nodiscard]] std::string jam_atom_base64(std::span<const std::uint8_t> data);
[[nodiscard]] std::string jam_cell_base64(std::span<const std::uint8_t> head_data,
                                          std::span<const std::uint8_t> tail_data);

}  // namespace zorvek::noun

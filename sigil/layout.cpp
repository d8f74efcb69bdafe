/*
 * Computes the two halves of symbol placement: the shape, scale and translation of the whole grid,
 * and the cell of one symbol in it. Both functions switch on the same symbol count, so their cases
 * must agree: a cell from symbol_cell has to lie inside the columns and rows that grid_placement
 * gives for that count.
 */
#include "sigil/internal/layout.hpp"

#include <array>

namespace zorvek::sigil::internal {

GridPlacement grid_placement(std::size_t symbols, bool margin) {
  GridPlacement grid;
  switch (symbols) {
    case 1:
      break;
    case 2:
      grid.columns = 2;
      break;
    case 4:
      grid.columns = grid.rows = 2;
      break;
    default:  // 8 and 16
      grid.columns = grid.rows = 4;
  }
  const std::size_t side = grid.columns > grid.rows ? grid.columns : grid.rows;
  if (margin) {
    grid.scale = side == 4 ? 0.2 : 0.4;
    // Half of the room left on each axis: two symbols at 0.4 span 102.4 by 51.2, so x is 12.8 and
    // y is 38.4.
    grid.translation =
        Translation{(128.0 - static_cast<double>(grid.columns) * grid.scale * 128.0) * 0.5,
                    (128.0 - static_cast<double>(grid.rows) * grid.scale * 128.0) * 0.5};
  } else {
    grid.scale = side == 4 ? 0.25 : side == 2 ? 0.5 : 1.0;
  }
  return grid;
}

std::expected<Cell, SigilError> symbol_cell(std::size_t symbols, std::size_t index) {
  if (index >= symbols)
    return std::unexpected(SigilError{SigilErrorKind::SymbolIndexOutOfRange, {}, symbols, index});
  switch (symbols) {
    case 1:
      return Cell{0, 0};
    case 2:
      return Cell{index, 0};
    case 4:
      return Cell{index % 2, index / 2};
    case 8: {
      static constexpr std::array<Cell, 8> kCornersThenCentre{
          {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}};
      return kCornersThenCentre[index];
    }
    default:
      return Cell{index % 4, index / 4};
  }
}

}  // namespace zorvek::sigil::internal

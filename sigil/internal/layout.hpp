// Where the symbols of a sigil sit: the grid of 128 x 128 cells, its scale into the view box and,
// with a margin, its translation to the centre.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "sigil/internal/svg_text.hpp"
#include "sigil/sigil_error.hpp"

namespace zorvek::sigil::internal {

struct Cell {
  std::size_t column = 0;
  std::size_t row = 0;
};

struct GridPlacement {
  std::size_t columns = 1;
  std::size_t rows = 1;
  double scale = 1;
  std::optional<Translation> translation;  // only with a margin
};

// Grid of `symbols` (1, 2, 4, 8 or 16) symbols, with or without margin.
[[nodiscard]] GridPlacement grid_placement(std::size_t symbols, bool margin);

// Cell of symbol `index` of `symbols`. Eight symbols take the four corners of a 4 x 4 grid and
// then its central 2 x 2 block. SymbolIndexOutOfRange when `index` is not below `symbols`.
[[nodiscard]] std::expected<Cell, SigilError> symbol_cell(std::size_t symbols, std::size_t index);

}  // namespace zorvek::sigil::internal

/*
 * Checks grid_placement and symbol_cell for the symbol counts 1, 2, 4, 8 and 16. The grid is
 * compared through symbol_transform, so the expected strings also pin how the numbers are written
 * and that the translation comes before the scale.
 */
#include "sigil/internal/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek::sigil::internal {
namespace {

TEST(GridPlacement, FollowsTheLargerSide) {
  struct Case {
    std::size_t symbols;
    bool margin;
    std::size_t columns, rows;
    std::string transform;
  };
  // The scale goes by the larger side: two symbols make a 2 x 1 grid and still get 0.5, which
  // leaves the lower half empty without a margin.
  const std::vector<Case> cases{
      {1, false, 1, 1, "scale(1)"},
      {2, false, 2, 1, "scale(0.5)"},
      {4, false, 2, 2, "scale(0.5)"},
      {8, false, 4, 4, "scale(0.25)"},
      {16, false, 4, 4, "scale(0.25)"},
      {1, true, 1, 1, "translate(38.4 38.4) scale(0.4)"},
      {2, true, 2, 1, "translate(12.8 38.4) scale(0.4)"},
      {4, true, 2, 2, "translate(12.8 12.8) scale(0.4)"},
      {8, true, 4, 4, "translate(12.8 12.8) scale(0.2)"},
      {16, true, 4, 4, "translate(12.8 12.8) scale(0.2)"},
  };
  for (const Case& c : cases) {
    const GridPlacement grid = grid_placement(c.symbols, c.margin);
    EXPECT_EQ(grid.columns, c.columns) << c.symbols;
    EXPECT_EQ(grid.rows, c.rows) << c.symbols;
    EXPECT_EQ(symbol_transform(grid.translation, grid.scale), c.transform) << c.symbols << c.margin;
  }
}

TEST(SymbolCell, EightTakeTheCornersThenTheCentre) {
  const std::vector<std::pair<std::size_t, std::size_t>> eight{{0, 0}, {3, 0}, {0, 3}, {3, 3},
                                                               {1, 1}, {2, 1}, {1, 2}, {2, 2}};
  for (std::size_t i = 0; i < eight.size(); ++i) {
    auto cell = symbol_cell(8, i);
    ASSERT_TRUE(cell);
    EXPECT_EQ(std::make_pair(cell->column, cell->row), eight[i]) << i;
  }
  for (std::size_t n : {1u, 2u, 4u, 16u}) {
    // Row by row from the left: n = 4 has 2 columns, so index 3 lands in column 1, row 1; with n =
    // 2 the row stays 0.
    const std::size_t columns = n == 1 ? 1 : n == 16 ? 4 : 2;
    for (std::size_t i = 0; i < n; ++i) {
      auto cell = symbol_cell(n, i);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->column, i % columns) << n << " " << i;
      EXPECT_EQ(cell->row, i / columns) << n << " " << i;
    }
  }
}

TEST(SymbolCell, IndexPastTheCountIsRefused) {
  for (std::size_t n : {1u, 2u, 4u, 8u, 16u}) {
    // The count itself is the smallest index to refuse; for eight symbols it would read one past
    // the end of the corner table.
    auto cell = symbol_cell(n, n);
    ASSERT_FALSE(cell) << n;
    EXPECT_EQ(display_text(cell.error()), "symbol index " + std::to_string(n) +
                                              " is out of range for symbol count " +
                                              std::to_string(n));
  }
}

}  // namespace
}  // namespace zorvek::sigil::internal

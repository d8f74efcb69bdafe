// Draws the sigil of an `@p` ship name as one self-contained SVG document.
//
// Each three-letter phoneme becomes one symbol from the glyph table, placed in a grid of
// 128 x 128 cells that is scaled into a 128 x 128 view box. Pure: no files, no state, any thread.
//
//   auto svg = zorvek::sigil::sigil_svg("~sampel-palnet", {.size = 108, .margin = false,
//                                                          .icon = true});
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sigil/sigil_error.hpp"

namespace zorvek::sigil {

struct SigilOptions {
  // Fill of the symbols; value of every glyph attribute marked foreground.
  std::string foreground = "white";
  // Fill of the background square and stroke of the symbols.
  std::string background = "black";
  // Width and height in px; with `icon` off it also sets the stroke width.
  std::uint32_t size = 128;
  // Shrinks the grid and centres it in the view box.
  bool margin = true;
  // Every element of each glyph with a thin stroke; off: only each glyph's base shape.
  bool icon = false;
};

// The SVG text of the sigil of `patp`, or why it cannot be drawn. The name is not trimmed.
[[nodiscard]] std::expected<std::string, SigilError> sigil_svg(std::string_view patp,
                                                               const SigilOptions& options);

// Body of the `render_sigil` command: the default options with every given one replaced; the
// error is the display text of the SigilError alone.
[[nodiscard]] std::expected<std::string, std::string> render_sigil_command(
    std::string patp, std::optional<bool> icon, std::optional<std::uint32_t> size,
    std::optional<std::string> foreground, std::optional<std::string> background,
    std::optional<bool> margin);

}  // namespace zorvek::sigil

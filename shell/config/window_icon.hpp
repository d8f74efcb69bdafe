// The window's own icon: 32 by 32 RGBA pixels, 8 bits a channel, row by row from the top; a white
// star in rings on a dark blue ground, like the page's logo. Computed at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace zorvek::shell {

inline constexpr int kWindowIconSize = 32;

[[nodiscard]] const std::array<std::uint8_t, 4096>& window_icon_rgba();

}  // namespace zorvek::shell

/*
 * Draws the window icon during compilation and hands out a reference to the finished pixels. For
 * each pixel, draw_icon tests 16 sample points against the star, the two rings and the round
 * ground; the share of hits gives the colour blend and the opacity, which smooths the edges.
 * Coordinates are in pixels with the centre at (16, 16).
 */
#include "shell/config/window_icon.hpp"

namespace zorvek::shell {
namespace {

struct Point {
  double x, y;
};

// A five-pointed star around the centre (outer radius 7.5, inner 3.1), first point up.
constexpr std::array<Point, 10> kStar{{{16.0000, 8.5000},
                                       {17.8221, 13.4920},
                                       {23.1329, 13.6824},
                                       {18.9483, 16.9580},
                                       {20.4084, 22.0676},
                                       {16.0000, 19.1000},
                                       {11.5916, 22.0676},
                                       {13.0517, 16.9580},
                                       {8.8671, 13.6824},
                                       {14.1779, 13.4920}}};

// Even-odd test: each edge crossed to the right of the point flips the result. At y = 16 the
// outline is crossed near x = 11.83 and 20.17, so x = 16 flips once and is inside, while x = 10
// flips twice and is outside. The first condition also skips level edges, which would otherwise
// divide by zero.
constexpr bool inside_star(double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = kStar.size() - 1; i < kStar.size(); j = i++) {
    const Point a = kStar[i], b = kStar[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// Works on the squared distance, so no square root is needed; both borders count as inside.
constexpr bool in_ring(double d2, double inner, double outer) {
  return d2 >= inner * inner && d2 <= outer * outer;
}

// Coverage of one pixel by the white shapes and by the rounded ground, 4 x 4 samples each.
constexpr std::array<std::uint8_t, 4096> draw_icon() {
  std::array<std::uint8_t, 4096> pixels{};
  constexpr int kSamples = 4;
  for (int py = 0; py < kWindowIconSize; ++py) {
    for (int px = 0; px < kWindowIconSize; ++px) {
      int white = 0, ground = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          const double dx = x - 16.0, dy = y - 16.0;
          const double d2 = dx * dx + dy * dy;
          if (d2 <= 16.0 * 16.0) ++ground;
          if (d2 <= 16.0 * 16.0 &&
              (inside_star(x, y) || in_ring(d2, 9.6, 11.0) || in_ring(d2, 12.8, 13.8))) {
            ++white;
          }
        }
      }
      constexpr int kTotal = kSamples * kSamples;
      // Dark blue ground (#0f2a5c) blended towards white by the white coverage.
      const auto mix = [&](int base) {
        // With 8 of 16 samples white, 0x0f becomes (15 * 8 + 255 * 8) / 16 = 135; with none, the
        // base colour stays.
        return static_cast<std::uint8_t>((base * (kTotal - white) + 255 * white) / kTotal);
      };
      const std::size_t at = static_cast<std::size_t>((py * kWindowIconSize + px) * 4);
      pixels[at + 0] = mix(0x0f);
      pixels[at + 1] = mix(0x2a);
      pixels[at + 2] = mix(0x5c);
      pixels[at + 3] = static_cast<std::uint8_t>(255 * ground / kTotal);
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, 4096> kIcon = draw_icon();

}  // namespace

const std::array<std::uint8_t, 4096>& window_icon_rgba() {
  return kIcon;
}

}  // namespace zorvek::shell

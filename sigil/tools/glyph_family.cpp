// How the family is composed
// ==========================
//
// Every symbol is drawn on a 128 x 128 cell. The renderer fills shapes with the foreground
// colour and strokes them with the background colour, so a symbol is one solid base shape with
// a few marks cut into it or laid over it:
//
//   base shape (always the first element, the only one drawn for small icons), one of 22:
//     the full disc, the full square, a quarter disc of radius 128 around each corner (4), a
//     half disc of radius 64 resting on each edge (4), a square with one side rounded into a
//     half disc (4), a lens between two opposite corners (2), a square with one corner rounded
//     to radius 64 (4), a square with two opposite corners rounded (2);
//   marks, drawn after it in this order:
//     cut-outs  - a hole (background disc of radius 16 or 32) or a notch (background half disc
//                 of radius 32 on an edge), only where the base is solid;
//     discs     - a small disc (radius 16) where the base is empty, or a thin circle outline;
//     rings     - a foreground ring (radius 11.5 around a background dot of radius 9) on the
//                 32/64/96 grid, singly, in symmetric pairs or in fours; on the base it reads as
//                 a dot, beside it as a ring;
//     strokes   - full lines across the cell at 32, 64 or 96, the diagonals, half lines from
//                 the centre, quarter arcs around a corner and half arcs on an edge.
//
// Each syllable draws a base and zero to three marks with a pseudo-random generator seeded by
// its own letters, and keeps the first draw that passes the family's rules:
//   - every element changes what is seen (a line over empty cell, a hole over nothing is refused),
//   - rings sit on one colour only, away from every line and edge, and apart from each other,
//   - at most two full lines, never the same mark twice,
//   - the symbol, rasterised, looks different from every symbol already given out, so two
//     syllables never share a picture.
// The five syllables whose drawings are fixed (zod, bin, fes, nec, sun) are given out first.

#include "sigil/tools/glyph_family.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zorvek::sigil::family {
namespace {

enum class Kind { Literal, Foreground, Background };

struct Attr {
  std::string name;
  Kind kind = Kind::Literal;
  std::string text;
};

struct Element {
  std::string name;
  std::vector<Attr> attrs;
};

// Seen at half resolution: enough to tell symbols apart, cheap enough to test thousands.
constexpr int kRes = 64;
constexpr double kPixel = 128.0 / kRes;
using Raster = std::bitset<kRes * kRes>;
using Paint = std::function<void(Raster&)>;

struct Point {
  double x = 0;
  double y = 0;
};

// Directions in quarter turns, y pointing down: right, down, left, up.
constexpr std::array<Point, 4> kDir{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
constexpr Point kCentre{64, 64};
constexpr double kKappa = 0.55228474983079;  // control arm of a quarter circle per unit radius

Point at(Point c, double r, int q) {
  const Point d = kDir[((q % 4) + 4) % 4];
  return {c.x + r * d.x, c.y + r * d.y};
}

Point add(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}

double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return distance(p, {a.x + t * dx, a.y + t * dy});
}

// Six significant digits, the table's number form.
std::string num(double v) {
  if (std::fabs(v) < 1e-9) v = 0;
  return fmt::format("{:.6g}", v);
}

class PathData {
 public:
  PathData& move(Point p) { return command('M', {p.x, p.y}); }
  PathData& line(Point p) { return command('L', {p.x, p.y}); }
  // Straight to `p`, written H or V when the line is level or upright.
  PathData& edge(Point p) {
    if (std::fabs(p.y - pen_.y) < 1e-9) return command('H', {p.x}, p);
    if (std::fabs(p.x - pen_.x) < 1e-9) return command('V', {p.y}, p);
    return line(p);
  }
  // A quarter circle around `c` from direction q0 to the neighbouring direction q1.
  PathData& arc(Point c, double r, int q0, int q1) {
    const Point p0 = at(c, r, q0);
    const Point p3 = at(c, r, q1);
    const Point p1 = at(p0, kKappa * r, q1);
    const Point p2 = at(p3, kKappa * r, q0);
    return command('C', {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}, p3);
  }
  PathData& close() {
    d_ += 'Z';
    return *this;
  }
  [[nodiscard]] std::string str() const { return d_; }

 private:
  PathData& command(char c, std::initializer_list<double> values, std::optional<Point> end = {}) {
    d_ += c;
    bool first = true;
    for (double v : values) {
      if (!first) d_ += ' ';
      d_ += num(v);
      first = false;
    }
    if (end) {
      pen_ = *end;
    } else {
      auto it = values.end();
      pen_ = {*(it - 2), *(it - 1)};
    }
    return *this;
  }
  std::string d_;
  Point pen_;
};

Attr lit(std::string name, std::string text) {
  return {std::move(name), Kind::Literal, std::move(text)};
}
Attr marker(std::string name, Kind kind) {
  return {std::move(name), kind, {}};
}
Attr scaling() {
  return lit("vector-effect", "non-scaling-stroke");
}

template <typename Fn>
void for_each_pixel(Fn&& fn) {
  for (int j = 0; j < kRes; ++j)
    for (int i = 0; i < kRes; ++i) fn(j * kRes + i, Point{(i + 0.5) * kPixel, (j + 0.5) * kPixel});
}

Paint fill_where(std::function<bool(Point)> inside, bool value) {
  return [inside = std::move(inside), value](Raster& r) {
    for_each_pixel([&](int k, Point p) {
      if (inside(p)) r[k] = value;
    });
  };
}

// ---- base shapes ----

struct Base {
  std::string label;
  Element element;
  std::function<bool(Point)> inside;
};

Element base_path(std::string d) {
  return {"path", {lit("d", std::move(d)), scaling()}};
}

Element circle_element(Point c, std::string_view r) {
  return {"circle",
          {lit("cx", num(c.x)), lit("cy", num(c.y)), lit("r", std::string(r)), scaling()}};
}

// The two quarter discs whose outlines are fixed by the fes and nec symbols keep those exact
// numbers, so a symbol built on the same shape draws it identically.
constexpr std::string_view kQuarterAroundBottomRight =
    "M128 0C57.3075 8.42999e-07 -8.42999e-07 57.3075 0 128H128V0Z";
constexpr std::string_view kQuarterAroundBottomLeft =
    "M128 128C128 57.3076 70.6925 6.18013e-06 1.11901e-05 0L0 128L128 128Z";

// Corner of the square between directions q and q + 1.
Point corner(int q) {
  return add(at(kCentre, 64, q), at({0, 0}, 64, q + 1));
}

std::vector<Base> base_shapes() {
  std::vector<Base> bases;
  bases.push_back(
      {"disc", circle_element(kCentre, "64"), [](Point p) { return distance(p, kCentre) <= 64; }});
  bases.push_back({"square",
                   {"rect", {lit("width", "128"), lit("height", "128"), scaling()}},
                   [](Point) { return true; }});
  for (int q = 0; q < 4; ++q) {  // quarter disc of radius 128 around corner(q)
    const Point c = corner(q);
    std::string d;
    if (c.x == 128 && c.y == 128) {
      d = std::string(kQuarterAroundBottomRight);
    } else if (c.x == 0 && c.y == 128) {
      d = std::string(kQuarterAroundBottomLeft);
    } else {
      // The directions from the corner into the square are q + 2 and q + 3.
      d = PathData().move(at(c, 128, q + 2)).arc(c, 128, q + 2, q + 3).line(c).close().str();
    }
    bases.push_back({fmt::format("quarter{}", q), base_path(d),
                     [c](Point p) { return distance(p, c) <= 128; }});
  }
  for (int e = 0; e < 4; ++e) {  // half disc resting on the edge in direction e
    const Point m = at(kCentre, 64, e);
    const std::string d = PathData()
                              .move(at(m, 64, e + 1))
                              .arc(m, 64, e + 1, e + 2)
                              .arc(m, 64, e + 2, e + 3)
                              .close()
                              .str();
    bases.push_back(
        {fmt::format("half{}", e), base_path(d), [m](Point p) { return distance(p, m) <= 64; }});
  }
  for (int s = 0; s < 4; ++s) {  // square whose side s is rounded into a half disc
    const Point start = add(at(kCentre, 64, s - 1), at({0, 0}, 64, s + 2));
    const std::string d = PathData()
                              .move(start)
                              .edge(at(kCentre, 64, s - 1))
                              .arc(kCentre, 64, s - 1, s)
                              .arc(kCentre, 64, s, s + 1)
                              .edge(add(at(kCentre, 64, s + 1), at({0, 0}, 64, s + 2)))
                              .close()
                              .str();
    const Point out = kDir[s];
    bases.push_back({fmt::format("rounded{}", s), base_path(d), [out](Point p) {
                       const double along = (p.x - 64) * out.x + (p.y - 64) * out.y;
                       return along <= 0 || distance(p, kCentre) <= 64;
                     }});
  }
  for (int q = 0; q < 2; ++q) {  // lens from corner(q) to corner(q + 2)
    const Point a = corner(q + 1);
    const Point b = corner(q + 3);
    const Point from = corner(q);
    const Point to = corner(q + 2);
    // Around a: from `from` to `to`; around b: back again.
    auto dir_of = [](Point c, Point p) {
      for (int k = 0; k < 4; ++k) {
        const Point t = at(c, 128, k);
        if (std::fabs(t.x - p.x) < 1e-9 && std::fabs(t.y - p.y) < 1e-9) return k;
      }
      return 0;
    };
    const std::string d = PathData()
                              .move(from)
                              .arc(a, 128, dir_of(a, from), dir_of(a, to))
                              .arc(b, 128, dir_of(b, to), dir_of(b, from))
                              .close()
                              .str();
    bases.push_back({fmt::format("lens{}", q), base_path(d),
                     [a, b](Point p) { return distance(p, a) <= 128 && distance(p, b) <= 128; }});
  }
  auto outside_round_corner = [](Point p, int q) {
    const Point a = kDir[q % 4];
    const Point b = kDir[(q + 1) % 4];
    const double u = (p.x - 64) * a.x + (p.y - 64) * a.y;
    const double v = (p.x - 64) * b.x + (p.y - 64) * b.y;
    return u > 0 && v > 0 && distance(p, kCentre) > 64;
  };
  for (int q = 0; q < 4; ++q) {  // square with corner(q) rounded to radius 64
    const std::string d = PathData()
                              .move(at(kCentre, 64, q))
                              .arc(kCentre, 64, q, q + 1)
                              .edge(corner(q + 1))
                              .edge(corner(q + 2))
                              .edge(corner(q + 3))
                              .close()
                              .str();
    bases.push_back({fmt::format("corner{}", q), base_path(d),
                     [q, outside_round_corner](Point p) { return !outside_round_corner(p, q); }});
  }
  for (int q = 0; q < 2; ++q) {  // square with corner(q) and corner(q + 2) rounded
    const std::string d = PathData()
                              .move(at(kCentre, 64, q))
                              .arc(kCentre, 64, q, q + 1)
                              .edge(corner(q + 1))
                              .edge(at(kCentre, 64, q + 2))
                              .arc(kCentre, 64, q + 2, q + 3)
                              .edge(corner(q + 3))
                              .close()
                              .str();
    bases.push_back({fmt::format("corners{}", q), base_path(d), [q, outside_round_corner](Point p) {
                       return !outside_round_corner(p, q) && !outside_round_corner(p, q + 2);
                     }});
  }
  return bases;
}

// ---- marks ----

enum class Rank { CutOut, Disc, Ring, Stroke };

struct Part {
  Rank rank = Rank::Stroke;
  std::vector<Element> elements;
  Paint paint;
  // Where the part must find solid base (cut-outs) or empty base (discs), and ring centres.
  std::function<bool(Point)> needs_solid;
  std::function<bool(Point)> needs_empty;
  std::vector<Point> ring_centres;
  bool full_line = false;
};

// Marks are drawn a little wider than the thinnest stroke so that they count when the symbol is
// compared with others.
constexpr double kLineHalfWidth = 2.0;

Element stroke_path(std::string d) {
  return {"path", {lit("d", std::move(d)), scaling(), lit("fill", "none")}};
}

Part straight(Point a, Point b, bool as_line_element, bool full) {
  Part part;
  if (as_line_element) {
    part.elements.push_back({"line",
                             {lit("x1", num(a.x)), lit("y1", num(a.y)), lit("x2", num(b.x)),
                              lit("y2", num(b.y)), scaling(), lit("fill", "none")}});
  } else {
    part.elements.push_back(
        stroke_path(fmt::format("M{} {}L{} {}", num(a.x), num(a.y), num(b.x), num(b.y))));
  }
  part.paint =
      fill_where([a, b](Point p) { return segment_distance(p, a, b) <= kLineHalfWidth; }, false);
  part.full_line = full;
  return part;
}

// An arc of the circle around c through the quarter turns q0 .. q1 (q1 > q0), clipped to the cell.
Part arc_stroke(Point c, double r, int q0, int q1) {
  PathData d;
  d.move(at(c, r, q0));
  for (int q = q0; q < q1; ++q) d.arc(c, r, q, q + 1);
  Part part;
  part.elements.push_back(stroke_path(d.str()));
  part.paint = fill_where(
      [c, r](Point p) { return std::fabs(distance(p, c) - r) <= kLineHalfWidth; }, false);
  return part;
}

Part ring_part(std::vector<Point> centres) {
  Part part;
  part.rank = Rank::Ring;
  for (Point c : centres) {
    part.elements.push_back({"circle",
                             {lit("cx", num(c.x)), lit("cy", num(c.y)), lit("r", "11.5"), scaling(),
                              marker("stroke", Kind::Foreground)}});
    part.elements.push_back({"circle",
                             {lit("cx", num(c.x)), lit("cy", num(c.y)), lit("r", "9"),
                              marker("fill", Kind::Background), scaling()}});
  }
  part.paint = [centres](Raster& r) {
    for (Point c : centres) {
      fill_where([c](Point p) { return distance(p, c) <= 11.5; }, true)(r);
      fill_where([c](Point p) { return distance(p, c) < 9; }, false)(r);
    }
  };
  part.ring_centres = std::move(centres);
  return part;
}

Part hole(Point c, double radius) {
  Part part;
  part.rank = Rank::CutOut;
  part.elements.push_back({"circle",
                           {lit("cx", num(c.x)), lit("cy", num(c.y)), lit("r", num(radius)),
                            marker("fill", Kind::Background), scaling()}});
  part.paint = fill_where([c, radius](Point p) { return distance(p, c) <= radius; }, false);
  part.needs_solid = [c, radius](Point p) { return distance(p, c) <= radius + 3; };
  return part;
}

Part notch(int e) {
  const Point m = at(kCentre, 64, e);
  const std::string d = PathData()
                            .move(at(m, 32, e + 1))
                            .arc(m, 32, e + 1, e + 2)
                            .arc(m, 32, e + 2, e + 3)
                            .close()
                            .str();
  Part part;
  part.rank = Rank::CutOut;
  part.elements.push_back({"path",
                           {lit("fill-rule", "evenodd"), lit("clip-rule", "evenodd"),
                            lit("stroke", "none"), lit("d", d), marker("fill", Kind::Background)}});
  part.paint = fill_where([m](Point p) { return distance(p, m) <= 32; }, false);
  part.needs_solid = [m](Point p) { return distance(p, m) <= 35; };
  return part;
}

Part small_disc(Point c) {
  Part part;
  part.rank = Rank::Disc;
  part.elements.push_back(circle_element(c, "16"));
  part.paint = fill_where([c](Point p) { return distance(p, c) <= 16; }, true);
  part.needs_empty = [c](Point p) { return distance(p, c) <= 19; };
  return part;
}

Part outline(Point c, double radius) {
  Part part;
  part.rank = Rank::Disc;
  part.elements.push_back({"circle",
                           {lit("cx", num(c.x)), lit("cy", num(c.y)), lit("r", num(radius)),
                            scaling(), lit("fill", "none")}});
  part.paint = fill_where(
      [c, radius](Point p) { return std::fabs(distance(p, c) - radius) <= kLineHalfWidth; }, false);
  return part;
}

// Every mark a symbol may draw, grouped so that the generator can weigh the kinds.
struct Menu {
  std::vector<Part> strokes;
  std::vector<Part> rings;
  std::vector<Part> cut_outs;
  std::vector<Part> discs;
};

Menu marks() {
  Menu menu;
  for (double v : {32.0, 64.0, 96.0}) {
    menu.strokes.push_back(straight({v, 0}, {v, 128}, false, true));
    menu.strokes.push_back(straight({0, v}, {128, v}, false, true));
  }
  menu.strokes.push_back(straight({0, 0}, {128, 128}, true, true));
  menu.strokes.push_back(straight({128, 0}, {0, 128}, true, true));
  for (int q = 0; q < 4; ++q) {
    menu.strokes.push_back(straight(kCentre, at(kCentre, 64, q), false, false));
    menu.strokes.push_back(straight(kCentre, corner(q), true, false));
    // Quarter arc of radius 64 around corner(q), from one edge to the next.
    menu.strokes.push_back(arc_stroke(corner(q), 64, q + 2, q + 3));
    // Half arc of radius 64 standing on edge q.
    menu.strokes.push_back(arc_stroke(at(kCentre, 64, q), 64, q + 1, q + 3));
  }
  const std::array<Point, 4> quadrants{{{32, 32}, {96, 32}, {96, 96}, {32, 96}}};
  for (double x : {32.0, 64.0, 96.0})
    for (double y : {32.0, 64.0, 96.0}) menu.rings.push_back(ring_part({{x, y}}));
  menu.rings.push_back(ring_part({{32, 32}, {96, 96}}));
  menu.rings.push_back(ring_part({{96, 32}, {32, 96}}));
  menu.rings.push_back(ring_part({{32, 64}, {96, 64}}));
  menu.rings.push_back(ring_part({{64, 32}, {64, 96}}));
  menu.rings.push_back(ring_part({quadrants.begin(), quadrants.end()}));
  menu.rings.push_back(ring_part({{48, 48}, {80, 48}, {80, 80}, {48, 80}}));
  menu.cut_outs.push_back(hole(kCentre, 16));
  menu.cut_outs.push_back(hole(kCentre, 32));
  for (Point c : quadrants) menu.cut_outs.push_back(hole(c, 16));
  for (int e = 0; e < 4; ++e) menu.cut_outs.push_back(notch(e));
  for (Point c : quadrants) menu.discs.push_back(small_disc(c));
  menu.discs.push_back(small_disc(kCentre));
  menu.discs.push_back(outline(kCentre, 32));
  menu.discs.push_back(outline(kCentre, 48));
  return menu;
}

// ---- composing ----

struct Glyph {
  std::vector<Element> elements;
  Raster raster;
};

// splitmix64: small, fully specified, the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

std::uint64_t seed_of(const std::string& syllable) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (unsigned char c : syllable) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

std::string element_key(const Element& e) {
  std::string key = e.name;
  for (const Attr& a : e.attrs)
    key += fmt::format("|{}={}{}", a.name, static_cast<int>(a.kind), a.text);
  return key;
}

std::string glyph_key(const std::vector<Element>& elements) {
  std::string key;
  for (const Element& e : elements) key += element_key(e) + "\n";
  return key;
}

bool all_pixels(const Raster& r, const std::function<bool(Point)>& where, bool value) {
  bool ok = true;
  for_each_pixel([&](int k, Point p) {
    if (where(p) && r[k] != value) ok = false;
  });
  return ok;
}

Raster paint_all(const Base& base, const std::vector<const Part*>& parts, const Part* skip) {
  Raster r;
  fill_where(base.inside, true)(r);
  for (const Part* part : parts)
    if (part != skip) part->paint(r);
  return r;
}

// The family's rules for one draw; the parts are already in drawing order.
bool acceptable(const Base& base, const std::vector<const Part*>& parts) {
  // The renderer draws at most 11 elements per symbol.
  std::size_t elements = 1;
  for (const Part* part : parts) elements += part->elements.size();
  if (elements > 11) return false;
  int full_lines = 0;
  std::set<std::string> seen;
  std::vector<Point> rings;
  for (const Part* part : parts) {
    full_lines += part->full_line ? 1 : 0;
    for (const Element& e : part->elements)
      if (!seen.insert(element_key(e)).second) return false;
    rings.insert(rings.end(), part->ring_centres.begin(), part->ring_centres.end());
  }
  if (full_lines > 2) return false;
  for (std::size_t i = 0; i < rings.size(); ++i)
    for (std::size_t j = i + 1; j < rings.size(); ++j)
      if (distance(rings[i], rings[j]) < 28) return false;

  // Cut-outs need solid base and discs empty base under whatever was drawn before them.
  Raster so_far;
  fill_where(base.inside, true)(so_far);
  for (const Part* part : parts) {
    if (part->needs_solid && !all_pixels(so_far, part->needs_solid, true)) return false;
    if (part->needs_empty && !all_pixels(so_far, part->needs_empty, false)) return false;
    if (part->rank != Rank::Ring) part->paint(so_far);
  }
  // Rings sit on one colour, clear of every edge and line.
  for (Point c : rings) {
    auto near = [c](Point p) { return distance(p, c) <= 15; };
    if (!all_pixels(so_far, near, true) && !all_pixels(so_far, near, false)) return false;
  }
  // Every element changes the picture.
  const Raster whole = paint_all(base, parts, nullptr);
  for (const Part* part : parts)
    if ((paint_all(base, parts, part) ^ whole).count() < 12) return false;
  return true;
}

class Composer {
 public:
  Composer() : bases_(base_shapes()), menu_(marks()) {}

  void give_out(const std::string& key, Glyph glyph) {
    used_shapes_.insert(glyph_key(glyph.elements));
    used_pictures_.insert(glyph.raster.to_string());
    glyphs_[key] = std::move(glyph);
  }

  // The fixed symbols, built from the same parts as the family.
  void give_out_fixed() {
    auto find_base = [&](std::string_view label) -> const Base& {
      return *std::find_if(bases_.begin(), bases_.end(),
                           [&](const Base& b) { return b.label == label; });
    };
    give_out("zod", compose(find_base("disc"), {}));
    give_out("bin", compose(find_base("square"), {}));
    const Part fes_line = straight({32, 0}, {32, 128}, false, true);
    give_out("fes", compose(find_base("quarter0"), {&fes_line}));
    const Part nec_rings = ring_part({{32, 32}, {96, 96}});
    const Part nec_line = straight({64, 0}, {64, 128}, false, true);
    give_out("nec", compose(find_base("quarter1"), {&nec_rings, &nec_line}));
    const Part sun_rings = ring_part({{80, 80}, {80, 48}, {48, 48}, {48, 80}});
    Glyph sun = compose(find_base("disc"), {&sun_rings});
    sun.elements[0] = {"circle",
                       {lit("cx", "64"), lit("cy", "64"), lit("r", "64"), lit("stroke", "none")}};
    give_out("sun", std::move(sun));
  }

  std::expected<void, std::string> give_out_drawn(const std::string& key) {
    if (glyphs_.contains(key)) return {};
    Random random(seed_of(key));
    for (int attempt = 0; attempt < 20000; ++attempt) {
      const Base& base = bases_[random.below(bases_.size())];
      const std::size_t roll = random.below(100);
      const std::size_t count = roll < 2 ? 0 : roll < 35 ? 1 : roll < 77 ? 2 : 3;
      std::vector<const Part*> parts;
      for (std::size_t i = 0; i < count; ++i) parts.push_back(draw_mark(random));
      std::stable_sort(parts.begin(), parts.end(),
                       [](const Part* a, const Part* b) { return a->rank < b->rank; });
      if (!acceptable(base, parts)) continue;
      Glyph glyph = compose(base, parts);
      if (used_shapes_.contains(glyph_key(glyph.elements))) continue;
      if (used_pictures_.contains(glyph.raster.to_string())) continue;
      give_out(key, std::move(glyph));
      return {};
    }
    return std::unexpected(fmt::format("no distinct glyph left for {}", key));
  }

  [[nodiscard]] const std::map<std::string, Glyph>& glyphs() const { return glyphs_; }

 private:
  const Part* draw_mark(Random& random) {
    const std::size_t roll = random.below(100);
    const std::vector<Part>& kind = roll < 45   ? menu_.strokes
                                    : roll < 75 ? menu_.rings
                                    : roll < 90 ? menu_.cut_outs
                                                : menu_.discs;
    return &kind[random.below(kind.size())];
  }

  static Glyph compose(const Base& base, const std::vector<const Part*>& parts) {
    Glyph glyph;
    glyph.elements.push_back(base.element);
    for (const Part* part : parts)
      glyph.elements.insert(glyph.elements.end(), part->elements.begin(), part->elements.end());
    glyph.raster = paint_all(base, parts, nullptr);
    return glyph;
  }

  std::vector<Base> bases_;
  Menu menu_;
  std::set<std::string> used_shapes_;
  std::set<std::string> used_pictures_;
  std::map<std::string, Glyph> glyphs_;
};

bool is_syllable(const std::string& s) {
  return s.size() == 3 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string value_source(const Attr& a) {
  switch (a.kind) {
    case Kind::Foreground:
      return "kForeground";
    case Kind::Background:
      return "kBackground";
    case Kind::Literal:
      break;
  }
  return fmt::format("lit(\"{}\")", a.text);
}

std::string table_source(const std::map<std::string, Glyph>& glyphs) {
  std::string attrs;
  std::string elements;
  std::string entries;
  std::map<std::string, std::size_t> attr_offsets;  // one attribute run per distinct element
  std::size_t attr_count = 0;
  std::size_t element_count = 0;
  for (const auto& [key, glyph] : glyphs) {
    entries += fmt::format("    {{\"{}\", {{kElements + {}, {}}}}},\n", key, element_count,
                           glyph.elements.size());
    for (const Element& e : glyph.elements) {
      const std::string ekey = element_key(e);
      auto it = attr_offsets.find(ekey);
      if (it == attr_offsets.end()) {
        it = attr_offsets.emplace(ekey, attr_count).first;
        for (const Attr& a : e.attrs)
          attrs += fmt::format("    {{\"{}\", {}}},\n", a.name, value_source(a));
        attr_count += e.attrs.size();
      }
      elements += fmt::format("    {{\"{}\", {{kAttributes + {}, {}}}}},\n", e.name, it->second,
                              e.attrs.size());
      ++element_count;
    }
  }
  return fmt::format(
      "// Generated by sigil/tools/generate_glyphs (see sigil/tools/glyph_family.cpp) from the\n"
      "// syllable lists in sigil/data. Do not edit: change the generator and build the\n"
      "// sigil_glyph_table target.\n"
      "// clang-format off\n\n"
      "constexpr GlyphAttribute kAttributes[] = {{\n{}}};\n\n"
      "constexpr GlyphElement kElements[] = {{\n{}}};\n\n"
      "constexpr GlyphEntry kEntries[] = {{\n{}}};\n",
      attrs, elements, entries);
}

}  // namespace

std::expected<std::vector<std::string>, std::string> read_syllables(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::expected<std::string, std::string> glyph_table_source(std::span<const std::string> prefixes,
                                                           std::span<const std::string> suffixes) {
  if (prefixes.size() != 256 || suffixes.size() != 256)
    return std::unexpected(fmt::format("expected 256 prefixes and 256 suffixes, got {} and {}",
                                       prefixes.size(), suffixes.size()));
  std::set<std::string> keys;
  for (auto list : {prefixes, suffixes}) {
    for (const std::string& s : list) {
      if (!is_syllable(s)) return std::unexpected(fmt::format("not a syllable: '{}'", s));
      if (!keys.insert(s).second) return std::unexpected(fmt::format("syllable twice: {}", s));
    }
  }
  for (std::string_view fixed : {"zod", "bin", "fes", "nec", "sun"})
    if (!keys.contains(std::string(fixed)))
      return std::unexpected(fmt::format("missing syllable: {}", fixed));

  Composer composer;
  composer.give_out_fixed();
  // Suffixes first: they are the names of the oldest ships, so they get first pick.
  for (auto list : {suffixes, prefixes})
    for (const std::string& s : list)
      if (auto drawn = composer.give_out_drawn(s); !drawn) return std::unexpected(drawn.error());
  return table_source(composer.glyphs());
}

}  // namespace zorvek::sigil::family

// Point symbols drawn as line segments.
#include "drivers/common/point_symbol.h"

#include <cstddef>

#include "plot/limits.h"

namespace {

// Turns a point into a few line segments, so a device needs nothing beyond its line operation.
// draw_point_symbol reads the shape from the colour word's top bits, builds a second word for
// solid lines, and either draws two crossing strokes or passes a corner list to outline.
constexpr double HALF_SIZE = 0.008;         // window units
constexpr double DIAGONAL = 0.005656;       // about HALF_SIZE / sqrt(2)
constexpr std::uint32_t SOLID = 0x2000000;  // line style 1, default width

constexpr std::uint32_t SYMBOL_PLUS = 1;
constexpr std::uint32_t SYMBOL_SQUARE = 3;
constexpr std::uint32_t SYMBOL_OCTAGON = 4;

struct Offset {
  double dx, dy;
};

// A closed outline through the given corners, from the last one back to the first.
template <std::size_t N>
void outline(PlotDevice* device, double x, double y, const Offset (&corners)[N],
             std::uint32_t colour) {
  for (std::size_t i = 0; i < N; ++i) {
    const Offset& a = corners[i];
    // The remainder closes the figure: with four corners, i = 3 joins corner 3 to corner 0.
    const Offset& b = corners[(i + 1) % N];
    device->line(device, x + a.dx, y + a.dy, x + b.dx, y + b.dy, colour);
  }
}

}  // namespace

void draw_point_symbol(PlotDevice* device, double x, double y, std::uint32_t colour) {
  const double d = HALF_SIZE, e = DIAGONAL;
  // The symbol code sits where a line keeps its thickness, so only the RGB bits are carried over.
  std::uint32_t word = (colour & PLOT_RGB_MASK) | SOLID;
  switch (colour >> PLOT_THICKNESS_SHIFT) {
    case SYMBOL_PLUS:
      device->line(device, x + d, y, x - d, y, word);
      device->line(device, x, y + d, x, y - d, word);
      break;
    case SYMBOL_SQUARE: {
      const Offset corners[] = {{d, d}, {d, -d}, {-d, -d}, {-d, d}};
      outline(device, x, y, corners, word);
      break;
    }
    case SYMBOL_OCTAGON: {
      // The corners at (e, e) lie about 0.008 from the centre, like those on the axes.
      const Offset corners[] = {{0, d}, {e, e}, {d, 0}, {e, -e}, {0, -d}, {-e, -e}, {-d, 0}, {-e, e}};
      outline(device, x, y, corners, word);
      break;
    }
    default: {
      const Offset corners[] = {{0, d}, {d, 0}, {0, -d}, {-d, 0}};
      outline(device, x, y, corners, word);
      break;
    }
  }
}

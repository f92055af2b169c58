// The screen form of the point symbols: fixed pixel patterns, one table per shape.
#include "worksheet/plots/point_symbols.h"

namespace {
constexpr ZSymbolPixel PLUS[] = {{0, 0}, {-1, 0}, {-2, 0}, {1, 0}, {2, 0}, {0, -1}, {0, -2}, {0, 1}, {0, 2}};
constexpr ZSymbolPixel SQUARE[] = {{-2, 2},  {-1, 2},  {0, 2},  {1, 2}, {2, 2}, {-2, -2}, {-1, -2}, {0, -2},
                                   {1, -2},  {2, -2},  {2, -1}, {2, 0}, {2, 1}, {-2, -1}, {-2, 0},  {-2, 1}};
// The square without its corners.
constexpr ZSymbolPixel CIRCLE[] = {{-1, 2},  {0, 2},  {1, 2},  {2, -1},  {2, 0},  {2, 1},
                                   {-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {-2, 0}, {-2, 1}};
constexpr ZSymbolPixel POINT[] = {{0, 0}};
constexpr ZSymbolPixel DIAMOND[] = {{0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-2, 0}, {-1, 1}};
}  // namespace

std::span<const ZSymbolPixel> pointSymbolPixels(int code) {
  switch (code) {
    case 1:
      return PLUS;
    case 3:
      return SQUARE;
    case 4:
      return CIRCLE;
    case 5:
      return POINT;
    default:
      return DIAMOND;
  }
}

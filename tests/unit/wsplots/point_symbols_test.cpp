// The screen form of the point symbols: each code's pixels around the point.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "worksheet/plots/point_symbols.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels pixelsOf(int code) {
  Pixels set;
  drawScreenPointSymbol(10, 20, code, [&](int x, int y) { set.insert({x - 10, y - 20}); });
  return set;
}

TEST(PointSymbolPixels, ShapesByCode) {
  const Pixels diamond = {{0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-2, 0}, {-1, 1}};
  const Pixels plus = {{0, 0}, {-1, 0}, {-2, 0}, {1, 0}, {2, 0}, {0, -1}, {0, -2}, {0, 1}, {0, 2}};
  Pixels square;
  for (int i = -2; i <= 2; ++i) square.insert({{i, -2}, {i, 2}, {-2, i}, {2, i}});
  Pixels circle = square;
  for (int dx : {-2, 2})
    for (int dy : {-2, 2}) circle.erase({dx, dy});
  struct Case {
    int code;
    const Pixels* want;
    size_t count;  // pixels set, so none is set twice
  } cases[] = {{0, &diamond, 8}, {1, &plus, 9}, {2, &diamond, 8},  {3, &square, 16}, {4, &circle, 12},
               {6, &diamond, 8}, {9, &diamond, 8}, {15, &diamond, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(pixelsOf(c.code), *c.want) << "code " << c.code;
    EXPECT_EQ(pointSymbolPixels(c.code).size(), c.count) << "code " << c.code;
  }
  // A point shows as its own pixel alone.
  EXPECT_EQ(pixelsOf(5), (Pixels{{0, 0}}));
}

TEST(PointSymbolPixels, CodeFromTheColourWord) {
  EXPECT_EQ(pointSymbolCode(0x5ff0000u), 0);
  EXPECT_EQ(pointSymbolCode(0x50000000u | 0xff00ff), 5);
  EXPECT_EQ(pointSymbolCode(0xf0000000u), 15);
}

}  // namespace

// Hidden lines: line segments in front of faces are drawn, those behind them are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plot/limits.h"
#include "tests/unit/plot/sweep_scene.h"

namespace {

using sweep_test::Output;
using sweep_test::Point3;
using sweep_test::Scene;
using sweep_test::Segment;

// Segments sorted by their lower end, rounded away from the sweep's tolerances.
std::vector<std::vector<double>> segments(const Output& out) {
  std::vector<std::vector<double>> result;
  for (const Segment& s : out.lines) {
    auto r = [](double v) { return std::round(v * 1e6) / 1e6; };
    std::vector<double> p = {r(s.x1), r(s.y1), r(s.x2), r(s.y2)};
    if (p[1] > p[3] || (p[1] == p[3] && p[0] > p[2])) p = {p[2], p[3], p[0], p[1]};
    result.push_back(p);
  }
  std::sort(result.begin(), result.end());
  return result;
}

// A square face over [2, 6] x [2, 6] at depth 1.
void square(Scene& s) { s.face({{2, 2, 1}, {6, 2, 1}, {6, 6, 1}, {2, 6, 1}}); }

TEST(HiddenLines, SegmentsBehindAFaceAreCutAway) {
  struct Case {
    const char* what;
    Point3 a, b;
    std::vector<std::vector<double>> expected;
  } cases[] = {
      {"vertical line behind", {4, 0, 2}, {4, 8, 2}, {{4, 0, 4, 2}, {4, 6, 4, 8}}},
      {"horizontal line behind", {0, 4, 2}, {8, 4, 2}, {{0, 4, 2, 4}, {6, 4, 8, 4}}},
      {"horizontal line walked leftward", {8, 4, 2}, {0, 4, 2}, {{0, 4, 2, 4}, {6, 4, 8, 4}}},
      {"slanted line behind", {0, 0, 2}, {8, 8, 2}, {{0, 0, 2, 2}, {6, 6, 8, 8}}},
      {"line in front", {4, 0, 0}, {4, 8, 0}, {{4, 0, 4, 8}}},
      {"line lying on the face", {3, 3, 1}, {5, 5, 1}, {{3, 3, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    square(s);
    s.line(c.a, c.b);
    s.box(0, 8, 0, 8, 0, 2);
    EXPECT_EQ(segments(sweep_test::sweep(s)), c.expected);
  }
}

TEST(HiddenLines, LinesShorterThanTheTolerancesAreNotDrawn) {
  Scene s;
  square(s);
  s.line({7, 7, 0}, {7 + 1e-12, 7 + 1e-12, 0});
  s.line({7, 1, 0}, {7 + 1e-9, 1 + 1e-9, 0});  // longer than the tolerance, within 10 of it
  s.line({0, 0, 0}, {1, 0.5, 0});
  s.box(0, 8, 0, 8, 0, 2);
  EXPECT_EQ(segments(sweep_test::sweep(s)), (std::vector<std::vector<double>>{{0, 0, 1, 0.5}}));
}

TEST(HiddenLines, GridLinesOfASurfaceBehindARidge) {
  // A wall in front, and a floor grid line running under it.
  Scene s;
  s.face({{0, 3, 0}, {8, 3, 0}, {8, 5, 0}, {0, 5, 0}});
  s.line({1, 0, 3}, {1, 8, 3});
  s.line({7, 8, 3}, {7, 0, 3});
  s.box(0, 8, 0, 8, 0, 3);
  EXPECT_EQ(segments(sweep_test::sweep(s)),
            (std::vector<std::vector<double>>{{1, 0, 1, 3}, {1, 5, 1, 8}, {7, 0, 7, 3}, {7, 5, 7, 8}}));
}

}  // namespace

namespace {

TEST(HiddenLines, MeshOfABumpySurfaceAgreesWithTheZBuffer) {
  // The hidden-line style: faces that only hide, and the mesh as lines.
  for (double tilt : {0.8, 1.5}) {
    SCOPED_TRACE("tilt " + std::to_string(tilt));
    Scene s;
    int n = 10;
    auto at = [&](int i, int j) {
      double x = 10.0 * i / n, y = 10.0 * j / n;
      double z = 2 * std::sin(x) * std::cos(y / 2);
      return Point3{x, y + tilt * z, y - z};
    };
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) {
        if (i < n && j < n) {
          s.face({at(i, j), at(i + 1, j), at(i + 1, j + 1)}, PLOT_NO_COLOUR);
          s.face({at(i, j), at(i + 1, j + 1), at(i, j + 1)}, PLOT_NO_COLOUR);
        }
        if (i < n) s.line(at(i, j), at(i + 1, j));
        if (j < n) s.line(at(i, j), at(i, j + 1));
      }
    }
    Output out = sweep_test::sweep(s);
    EXPECT_TRUE(out.regions.empty());
    sweep_test::Comparison c = sweep_test::compare_lines_with_zbuffer(s, out, 20, 0.05, 0.05);
    EXPECT_GT(c.compared, 2000);
    EXPECT_EQ(c.mismatches, 0) << c.first;
  }
}

}  // namespace

// The hidden-surface sweep against a z-buffer of its input faces, and its points, texts, limits
// and abort poll.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plot/hidden_sweep.h"
#include "plot/limits.h"
#include "tests/unit/plot/sweep_scene.h"

namespace {

using sweep_test::Comparison;
using sweep_test::Output;
using sweep_test::Point3;
using sweep_test::Scene;

void expect_oracle_agrees(Scene& scene, int resolution = 160, double depth_gap = 0) {
  Output out = sweep_test::sweep(scene);
  Comparison c = sweep_test::compare_with_zbuffer(scene, out, resolution, 1.5, depth_gap);
  EXPECT_GT(c.compared, resolution * resolution / 10);
  EXPECT_EQ(c.mismatches, 0) << c.first;
}

// A surface z = f(x, y) over [x0, x1] x [y0, y1] in n x n cells of two triangles, seen from above
// with the screen y tilted so that z also shifts it (ridges hide what lies behind them).
template <typename F>
void surface(Scene& s, int n, double x0, double x1, double y0, double y1, F f, double tilt = 0) {
  auto at = [&](int i, int j) {
    double x = x0 + (x1 - x0) * i / n;
    double y = y0 + (y1 - y0) * j / n;
    double z = f(x, y);
    return Point3{x, y + tilt * z, y - z};
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      s.face({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.face({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
}

TEST(HiddenSurface, OracleAgreesOnSimpleArrangements) {
  {
    SCOPED_TRACE("a square in front of another, one listed clockwise from its top");
    Scene s;
    s.face({{0, 0, 2}, {6, 0, 2}, {6, 6, 2}, {0, 6, 2}});
    s.face({{9, 9, 1}, {9, 2, 1}, {3, 2, 1}, {3, 9, 1}});
    expect_oracle_agrees(s);
  }
  {
    SCOPED_TRACE("a polygon wholly behind another");
    Scene s;
    s.face({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}});
    s.face({{3, 3, 5}, {6, 2, 5}, {7, 7, 5}});
    Output out = sweep_test::sweep(s);
    ASSERT_EQ(out.regions.size(), 1u);
    EXPECT_EQ(out.regions[0].colour, 1u);
    EXPECT_EQ(out.regions[0].xs.size(), 4u);  // its own outline, cleaned
    expect_oracle_agrees(s);
  }
  {
    SCOPED_TRACE("a polygon behind, showing where it leaves the front one");
    Scene s;
    s.face({{0, 0, 1}, {5, 0, 1}, {5, 5, 1}, {0, 5, 1}});
    s.face({{2, 1, 3}, {9, 2, 3}, {4, 8, 3}});
    expect_oracle_agrees(s);
  }
  {
    SCOPED_TRACE("tilted faces whose depth ranges overlap");
    Scene s;
    s.face({{0, 0, 0}, {8, 0, 4}, {8, 6, 4}, {0, 6, 0}});
    s.face({{1, 1, -0.5}, {7, 2, 2.6}, {4, 7, 0.9}});  // in front of the first where they overlap
    expect_oracle_agrees(s);
  }
  {
    SCOPED_TRACE("horizontal bottom and top edges, and a vertex on another face's edge");
    Scene s;
    s.face({{0, 0, 2}, {4, 0, 2}, {4, 4, 2}, {0, 4, 2}});
    s.face({{4, 3, 1}, {8, 3, 1}, {8, 1, 1}, {4, 1, 1}});
    s.face({{2, 2, 0.5}, {6, 2, 0.5}, {4, 6, 0.5}});
    expect_oracle_agrees(s);
  }
}

TEST(HiddenSurface, OracleAgreesOnSurfacesOfSharedEdges) {
  {
    SCOPED_TRACE("a bumpy surface hiding its own valleys");
    Scene s;
    surface(s, 14, 0, 10, 0, 10, [](double x, double y) { return 2 * std::sin(x) * std::cos(y / 2); },
            0.8);
    expect_oracle_agrees(s, 200);
  }
  {
    SCOPED_TRACE("two interpenetrating surfaces");
    Scene s;
    surface(s, 12, 0, 10, 0, 10, [](double x, double) { return 0.4 * x; });
    surface(s, 12, 0, 10, 0, 10, [](double x, double y) { return 4 - 0.4 * x + 0.1 * y; });
    // Near the line where they meet the sweep decides per face, not per point.
    expect_oracle_agrees(s, 160, 1.0);
  }
}

TEST(HiddenSurface, OracleAgreesOnRandomTriangles) {
  std::mt19937 random(25);
  std::uniform_real_distribution<double> coordinate(0, 10);
  std::uniform_real_distribution<double> tilt(-0.03, 0.03);
  for (int round = 0; round < 8; ++round) {
    // Planes that never meet keep the z-buffer answer exact: even rounds put every triangle in
    // a depth band of its own, odd rounds tilt them all alike with depth ranges that overlap.
    bool bands = round % 2 == 0;
    SCOPED_TRACE((bands ? "bands, round " : "parallel planes, round ") + std::to_string(round));
    Scene s;
    for (int k = 0; k < 30; ++k) {
      double base = bands ? k * 1.0 + 0.2 : 0.2 * ((k * 7) % 30);  // distinct, out of order
      double a = bands ? tilt(random) : 0.4, b = bands ? tilt(random) : -0.3;
      std::vector<Point3> t;
      for (int v = 0; v < 3; ++v) {
        double x = coordinate(random), y = coordinate(random);
        t.push_back({x, y, base + a * x + b * y});
      }
      s.face(t);
    }
    expect_oracle_agrees(s, 150);
  }
}

TEST(HiddenSurface, EdgeOnAndDegenerateFacesDrawAndHideNothing) {
  Scene s;
  s.face({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}});
  s.face({{1, 1, 0}, {9, 9, 1}, {5, 5, 3}});          // edge-on: a line on the screen
  s.face({{2, 2, 0}, {2, 2, 0}, {2, 2, 0}});          // one point
  s.face({{3, 7, 0}, {3 + 1e-13, 7, 0}, {3, 7 + 1e-13, 0}});  // within the tolerances
  Output out = sweep_test::sweep(s);
  ASSERT_EQ(out.regions.size(), 1u);
  EXPECT_EQ(out.regions[0].colour, 1u);
}

TEST(HiddenSurface, DuplicateFacesDoNotTakeTurnsInFront) {
  // Hundreds of copies of one face with their outlines as lines: the first copy is seen and
  // the others stay behind it, each start and crossing costing the same as for one face.
  Scene s;
  for (int k = 0; k < 400; ++k) {
    s.face({{0, 0, 1}, {10, 1, 1}, {3, 10, 1}});
    s.line({0, 0, 1}, {3, 10, 1});
  }
  Output out = sweep_test::sweep(s);
  ASSERT_EQ(out.regions.size(), 1u);
  EXPECT_EQ(out.regions[0].xs.size(), 3u);
  EXPECT_EQ(out.lines.size(), 400u);
}

TEST(HiddenSurface, RegionsOfManyPointsAreSentWhole) {
  Scene s;
  std::vector<Point3> circle;
  for (int k = 0; k < 300; ++k) {
    double a = 2 * M_PI * k / 300;
    circle.push_back({5 + 4 * std::cos(a), 5 + 4 * std::sin(a), 1});
  }
  s.face(circle);
  s.face({{-1, -1, 2}, {11, -1, 2}, {11, 11, 2}, {-1, 11, 2}});
  Output out = sweep_test::sweep(s);
  std::size_t largest = 0;
  for (const auto& r : out.regions) largest = std::max(largest, r.xs.size());
  EXPECT_GT(largest, 100u);
  expect_oracle_agrees(s, 200);
}

TEST(HiddenSurface, HidingFacesNeverReachTheDevice) {
  Scene s;
  s.face({{0, 0, 1}, {6, 0, 1}, {6, 6, 1}, {0, 6, 1}}, PLOT_NO_COLOUR | 0xff0000);
  s.face({{3, 3, 2}, {9, 3, 2}, {9, 9, 2}, {3, 9, 2}}, 0x00ff00);
  Output out = sweep_test::sweep(s);
  ASSERT_FALSE(out.regions.empty());
  for (const auto& r : out.regions) EXPECT_EQ(r.colour, 0x00ff00u);
  // The hider still covers its part of the green square.
  for (const auto& r : out.regions) {
    for (std::size_t i = 0; i < r.xs.size(); ++i) {
      EXPECT_FALSE(r.xs[i] < 6 - 1e-9 && r.ys[i] < 6 - 1e-9 && r.xs[i] > 3 + 1e-9 &&
                   r.ys[i] > 3 + 1e-9);
    }
  }
}

TEST(HiddenSurface, PointsAndTextsBehindAFaceAreHidden) {
  Scene s;
  s.face({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}});
  s.point({5, 5, 1});          // on the face: drawn
  s.point({4, 4, 1.5});        // behind it
  s.point({3, 3, 0.5});        // in front
  s.point({12, 5, 9});         // beside it
  auto* text = plot_alloc_array<TextPrimitive>(&s.arena, 2);
  text[0] = {s.vertex({2, 8, 4}), nullptr, 0, 0, "behind", 0};
  text[1] = {s.vertex({8, 2, 0}), &text[0], 0, 0, "front", 0};
  s.primitives.texts = &text[1];
  s.box(0, 12, 0, 10, 0, 10);
  Output out = sweep_test::sweep(s);
  ASSERT_EQ(out.points.size(), 3u);
  std::vector<double> xs;
  for (const Point3& p : out.points) xs.push_back(p.x);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{3, 5, 12}));
  EXPECT_EQ(out.texts, std::vector<std::string>{"front"});
}

TEST(HiddenSurface, BadGeometryIsLeftOut) {
  Scene s;
  s.face({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}});
  s.face({{1, 1, 0}, {NAN, 2, 0}, {3, 4, 0}});
  s.face({{1, 1, 0}, {INFINITY, 2, 0}, {3, 4, 0}});
  s.face({{1e300, -1e300, 0}, {-1e300, 1e300, 0}, {1e300, 1e300, 0}});
  s.line({NAN, 0, 0}, {1, 1, 0});
  s.point({NAN, NAN, NAN});
  s.box(0, 10, 0, 10, 0, 1);
  Output out = sweep_test::sweep(s);
  EXPECT_FALSE(out.regions.empty());
  EXPECT_TRUE(out.points.empty());
}

TEST(HiddenSurface, AbortPollEndsTheSweepAfter4096Events) {
  for (int abort_at : {0, 1}) {
    Scene s;
    // Every point is one event, and the face above them all comes last.
    for (int k = 0; k < 5000; ++k) s.point({0.5, k * 1e-3, 0});
    s.face({{0, 10, 0}, {1, 10, 0}, {1, 11, 0}});
    Output out = sweep_test::sweep(s, true, abort_at);
    if (abort_at == 1) {
      EXPECT_EQ(out.polls, 1);
      EXPECT_EQ(out.points.size(), 4096u);
      EXPECT_TRUE(out.regions.empty());
    } else {
      EXPECT_EQ(out.polls, 1);  // 5000 points and a few polygon events
      EXPECT_EQ(out.points.size(), 5000u);
      EXPECT_EQ(out.regions.size(), 1u);
    }
  }
  // Without a poll operation nothing is asked.
  Scene s;
  for (int k = 0; k < 5000; ++k) s.point({0.5, k * 1e-3, 0});
  s.face({{0, 10, 0}, {1, 10, 0}, {1, 11, 0}});
  EXPECT_EQ(sweep_test::sweep(s).points.size(), 5000u);
}

}  // namespace

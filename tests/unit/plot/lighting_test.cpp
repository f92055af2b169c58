// Lighting: the light schemes and user lights on polygons in view coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "plot/clip.h"
#include "plot/lighting.h"
#include "plot/limits.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

constexpr std::uint32_t ORANGE = 0xff8040;
constexpr std::uint32_t ORANGE_60 = 153 << 16 | 77 << 8 | 38;  // 60 %, rounded

struct Lit {
  PlotBuilder b{3};
  PlotFrame* frame = b.frame();
  FramePrimitives primitives{};
  std::vector<Vertex> vertices;

  Lit() { vertices.reserve(64); }

  PolygonPrimitive* polygon(std::initializer_list<Vertex> corners, std::uint32_t colour) {
    PolygonPrimitive* p = plot_polygon_new(&b.arena, static_cast<std::int32_t>(corners.size()));
    p->count = 0;
    for (const Vertex& v : corners) {
      vertices.push_back(v);
      p->vertices[p->count++] = &vertices.back();
    }
    p->colour = colour;
    p->next = primitives.polygons;
    primitives.polygons = p;
    return p;
  }
  std::uint32_t light(std::int32_t model, PolygonPrimitive* p) {
    b.plot->options.light_model = model;
    apply_lighting(b.plot, frame, &primitives);
    return p->colour;
  }
};

// Facing the viewer: the plane z = 0. Turned away from LIGHT_4's light: the plane holding the
// y axis and (1, 0, -1). Degenerate: three points on a line.
constexpr Vertex FACING[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
constexpr Vertex AWAY[3] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, -1, 0}};
constexpr Vertex LINE[3] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}};

TEST(Lighting, Schemes) {
  struct Case {
    std::int32_t model;
    const Vertex* corners;
    std::uint32_t colour;  // 0: more than 60 % of every component
  } cases[] = {
      {0, FACING, ORANGE},        // no option: unlit
      {1, FACING, ORANGE},        // NONE
      {2, FACING, ORANGE},        // USER without lights
      {7, FACING, ORANGE},        // beyond the schemes
      {6, AWAY, ORANGE_60},       // LIGHT_4: ambient alone
      {6, LINE, ORANGE_60},       // no normal: ambient alone
      {6, FACING, 0},
  };
  for (const Case& c : cases) {
    Lit lit;
    PolygonPrimitive* p = lit.polygon({c.corners[0], c.corners[1], c.corners[2]}, ORANGE);
    std::uint32_t got = lit.light(c.model, p);
    if (c.colour != 0) {
      EXPECT_EQ(got, c.colour) << c.model;
    } else {
      EXPECT_GT(got >> 16 & 0xff, 153u);
      EXPECT_GT(got >> 8 & 0xff, 77u);
      EXPECT_GT(got & 0xff, 38u);
      EXPECT_LE(got >> 16 & 0xff, 255u);
    }
  }
}

TEST(Lighting, BothWindingsAreTurnedTowardTheViewer) {
  Lit a, b;
  PolygonPrimitive* p = a.polygon({FACING[0], FACING[1], FACING[2]}, ORANGE);
  PolygonPrimitive* q = b.polygon({FACING[0], FACING[2], FACING[1]}, ORANGE);
  EXPECT_EQ(a.light(6, p), b.light(6, q));
}

TEST(Lighting, UserLightsClampAndKeepTheStyleBits) {
  Lit lit;
  auto* strong = lit.b.make<PlotLight>();
  *strong = {nullptr, 90, 0, 5, 5, 0};  // along the normal of z = 0, toward the viewer
  lit.b.plot->options.lights = strong;
  auto* ambient = lit.b.make<PlotLight>();
  ambient->blue = 0.5;
  lit.frame->options.ambient_light = ambient;
  PolygonPrimitive* p = lit.polygon({FACING[0], FACING[1], FACING[2]}, 0x30000000 | ORANGE);
  EXPECT_EQ(lit.light(2, p), 0x30000000u | 255 << 16 | 255 << 8 | 32);
}

TEST(Lighting, HidingPolygonsKeepTheirWord) {
  Lit lit;
  PolygonPrimitive* p = lit.polygon({FACING[0], FACING[1], FACING[2]}, PLOT_NO_COLOUR);
  EXPECT_EQ(lit.light(3, p), PLOT_NO_COLOUR);
}

}  // namespace

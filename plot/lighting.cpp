// Lighting: an ambient light and directional lights fixed relative to the viewer.
#include "plot/lighting.h"

#include <cmath>

#include "plot/driver_main.h"
#include "plot/limits.h"

namespace {

constexpr std::int32_t LIGHT_USER = 2;
constexpr std::int32_t LIGHT_SCHEME_FIRST = 3;
constexpr std::int32_t LIGHT_SCHEME_LAST = 6;
constexpr double LIGHT_DEGREES = 3.141592654 / 180;
constexpr int LIGHT_SCHEME_MAX_LIGHTS = 3;

struct Colour {
  double red, green, blue;
};

struct Light {
  double x, y, z;  // direction
  Colour colour;
};

struct Scheme {
  Colour ambient;
  int count;
  struct {
    double first_angle, second_angle;
    Colour colour;
  } lights[LIGHT_SCHEME_MAX_LIGHTS];
};

// Indexed by the light model minus 3, so code 6 picks the last row; a new row needs
// LIGHT_SCHEME_LAST raised with it.
constexpr Scheme schemes[] = {
    {{0.5, 0.5, 0.5}, 3, {{45, 90, {0.9, 0, 0}}, {-45, 45, {0, 0, 0.9}}, {90, -45, {0, 0.9, 0}}}},
    {{0.5, 0.5, 0.5}, 3, {{-45, 90, {0, 0, 0.9}}, {45, 45, {0, 0.9, 0}}, {90, 45, {0.9, 0, 0}}}},
    {{0.5, 0.5, 0.5}, 3, {{135, 0, {0.9, 0, 0}}, {45, 45, {0, 0.9, 0}}, {45, 45, {0, 0, 0.9}}}},
    {{0.6, 0.6, 0.6}, 1, {{60, 85, {0.8, 0.8, 0.8}}}},
};

// Gives a unit vector pointing toward the light: the first angle tilts it away from +y, the second
// turns it about the y axis. Angles 90 and 0 give (0, 0, -1), toward the viewer.
Light light_at(double first_angle, double second_angle, Colour colour) {
  double a = first_angle * LIGHT_DEGREES, b = second_angle * LIGHT_DEGREES;
  return {std::sin(a) * std::sin(b), std::cos(a), -std::sin(a) * std::cos(b), colour};
}

// A shaded component: at most 255, rounded; what is not a number or below 0 is dark.
std::uint32_t component(double v) {
  if (!(v > 0)) return 0;
  // Clamping before rounding keeps the result within 8 bits, so it cannot spill into the
  // neighbouring component: 300 gives 255, 190.6 gives 191.
  if (v > 255) v = 255;
  return static_cast<std::uint32_t>(v + 0.5);
}

void shade(PolygonPrimitive* polygon, const Light* lights, int count, const Colour& ambient) {
  // Newell's method: summing over every edge, the last wrapping to vertex 0, gives a normal even
  // if some vertices are collinear. The square (0,0), (1,0), (1,1), (0,1) at z = 0 gives (0, 0,
  // 2).
  double nx = 0, ny = 0, nz = 0;
  for (std::int32_t i = 0; i < polygon->count; ++i) {
    const Vertex* v = polygon->vertices[i];
    const Vertex* w = polygon->vertices[(i + 1) % polygon->count];
    nx += (v->y - w->y) * (v->z + w->z);
    ny += (v->z - w->z) * (v->x + w->x);
    nz += (v->x - w->x) * (v->y + w->y);
  }
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Dividing by a negative length flips the normal, here to (0, 0, -1), so vertex order matters
  // only for a polygon seen edge-on.
  if (nz > 0) length = -length;  // toward the viewer
  // A polygon without area keeps a zero normal and gets ambient light only.
  if (length != 0) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  double r = polygon->colour >> 16 & 0xff, g = polygon->colour >> 8 & 0xff, b = polygon->colour & 0xff;
  Colour sum = {ambient.red * r, ambient.green * g, ambient.blue * b};
  for (int k = 0; k < count; ++k) {
    double along = nx * lights[k].x + ny * lights[k].y + nz * lights[k].z;
    // A light behind the face adds nothing instead of darkening it. Otherwise red 200 with ambient
    // 0.5, along 0.5 and light 0.9 gives 100 + 90 = 190.
    if (!(along > 0)) continue;
    sum.red += along * r * lights[k].colour.red;
    sum.green += along * g * lights[k].colour.green;
    sum.blue += along * b * lights[k].colour.blue;
  }
  polygon->colour = (polygon->colour & ~PLOT_RGB_MASK) | component(sum.red) << 16 |
                    component(sum.green) << 8 | component(sum.blue);
}

}  // namespace

void apply_lighting(PlotRecord* plot, PlotFrame* frame, FramePrimitives* primitives) {
  // A frame's nonzero light model overrides the plot's; codes outside 2 to 6 leave the colours as
  // they are.
  std::int32_t code = frame->options.light_model != 0 ? frame->options.light_model
                                                      : plot->options.light_model;
  if (code < LIGHT_USER || code > LIGHT_SCHEME_LAST) return;
  // Lights and ambient light fall back to the plot's separately, so a frame may set just one of
  // them.
  const PlotLight* user_lights = frame->options.lights != nullptr ? frame->options.lights
                                                                  : plot->options.lights;
  const PlotLight* user_ambient = frame->options.ambient_light != nullptr
                                      ? frame->options.ambient_light
                                      : plot->options.ambient_light;
  // Going on with neither would turn the coloured polygons black, since ambient starts at 0.
  if (code == LIGHT_USER && user_lights == nullptr && user_ambient == nullptr) return;

  Arena arena;
  arena_init(&arena, PLOT_ARENA_ALIGNED, "lighting");
  Colour ambient = {0, 0, 0};
  Light* lights = nullptr;
  int count = 0;
  if (code == LIGHT_USER) {
    if (user_ambient != nullptr) ambient = {user_ambient->red, user_ambient->green, user_ambient->blue};
    for (const PlotLight* l = user_lights; l != nullptr; l = l->next) ++count;
    lights = plot_new<Light>(&arena, count);
    int k = 0;
    for (const PlotLight* l = user_lights; l != nullptr; l = l->next) {
      lights[k++] = light_at(l->first_angle, l->second_angle, {l->red, l->green, l->blue});
    }
  } else {
    const Scheme& scheme = schemes[code - LIGHT_SCHEME_FIRST];
    ambient = scheme.ambient;
    count = scheme.count;
    lights = plot_new<Light>(&arena, LIGHT_SCHEME_MAX_LIGHTS);
    for (int k = 0; k < count; ++k) {
      lights[k] = light_at(scheme.lights[k].first_angle, scheme.lights[k].second_angle,
                           scheme.lights[k].colour);
    }
  }
  for (PolygonPrimitive* p = primitives->polygons; p != nullptr; p = p->next) {
    // shade takes indices modulo count, so an empty polygon must not reach it.
    if ((p->colour & PLOT_NO_COLOUR) == 0 && p->count > 0) shade(p, lights, count, ambient);
  }
  arena_release(&arena);
}

// Colour schemes: the colour function of a colour specification and the frame's ranges.
#pragma once

#include <cstdint>

#include "kernel/plotxfer/plot_record.h"

// What a colour is for.
constexpr int COLOUR_USE_POINT = 0;    // a point or vertex
constexpr int COLOUR_USE_LINE = 1;
constexpr int COLOUR_USE_POLYGON = 2;  // a polygon or a grid vertex
constexpr int COLOUR_USE_TEXT = 3;

struct ColourScheme;
using ColourFunction = std::uint32_t (*)(const ColourScheme* scheme, double x, double y, double z,
                                         std::int32_t index, int use);

// The selected function with the ranges of the frame view box.
struct ColourScheme {
  ColourFunction function;
  const PlotColour* specification;
  double xmin, ymin, zmin;
  double dx, dy, dz;
  bool dark;
};

void colour_select(const PlotRecord* plot, const PlotFrame* frame,
                   const PlotColour* specification, bool dark, ColourScheme* scheme);
std::uint32_t plot_colour_of(const ColourScheme* scheme, double x, double y, double z,
                        std::int32_t index, int use);
// 0xRRGGBB of a hue in degrees, a saturation and a value.
std::uint32_t hsv_to_rgb(double hue, double saturation, double value);

// Specifications with one entry per vertex (HUE other than one value, RGB or HSV other than
// one triple); lines and triangles then take the mean of their vertices' entries.
bool plot_colour_is_per_vertex(const PlotColour* specification);
int plot_colour_entry_width(const PlotColour* specification);
// The colour of a one-entry specification whose entry is the mean of the entries of the given
// vertex indices (per component for RGB and HSV).
std::uint32_t plot_colour_of_mean(const ColourScheme* scheme, double x, double y, double z,
                             const std::int32_t* indices, int n, int use);

// The converted plot as the kernel builds it and every plot program reads it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/arena/arena.h"

// Bounding blocks of plots, frames and objects.
struct PlotBox {
  double xmin, xmax, ymin, ymax, zmin, zmax;
};

// A point of an object. The plot core uses the last word as the colour word; it is 0 as read.
struct PlotPoint {
  double x, y, z;
  std::uint32_t colour;
};

// Contour levels and tick marks.
constexpr std::int32_t PLOT_VALUES_COUNT = 1;     // a count alone, values chosen by the renderer
constexpr std::int32_t PLOT_VALUES_GIVEN = 2;     // count values
constexpr std::int32_t PLOT_VALUES_LABELLED = 3;  // count values, each with a label
struct PlotValueList {
  std::int32_t kind;
  std::int32_t count;
  double* values;  // count doubles for kinds 2 and 3, else null
  char** labels;   // count strings for kind 3, else null
};

// Colour specifications.
constexpr std::int32_t PLOT_COLOUR_DEFAULT = 0;
constexpr std::int32_t PLOT_COLOUR_XYZ = 1;
constexpr std::int32_t PLOT_COLOUR_XY = 2;
constexpr std::int32_t PLOT_COLOUR_Z = 3;
constexpr std::int32_t PLOT_COLOUR_ZHUE = 4;
constexpr std::int32_t PLOT_COLOUR_ZGREY = 5;
constexpr std::int32_t PLOT_COLOUR_RGB = 6;
constexpr std::int32_t PLOT_COLOUR_HUE = 7;
constexpr std::int32_t PLOT_COLOUR_HSV = 8;
constexpr std::int32_t PLOT_COLOUR_NONE = 9;
struct PlotColour {
  std::int32_t kind;
  std::int32_t count;  // number of doubles
  double* values;
};

// The viewing box: note the order of the doubles differs from PlotBox.
struct PlotView {
  double xmin, ymin, zmin, xmax, ymax, zmax;
  std::int32_t x_given, y_given, z_given;
};

struct PlotOrientation {
  double first_angle, second_angle, distance;
};

struct PlotLight {
  PlotLight* next;
  double first_angle, second_angle;
  double red, green, blue;
};

struct PlotFont {
  char* family;
  char* style;
  std::int32_t size;
};

// Plot styles.
constexpr std::int32_t PLOT_STYLE_DEFAULT = 0;
constexpr std::int32_t PLOT_STYLE_HIDDEN = 1;
constexpr std::int32_t PLOT_STYLE_PATCH = 2;
constexpr std::int32_t PLOT_STYLE_PATCH_NOGRID = 3;
constexpr std::int32_t PLOT_STYLE_PATCH_CONTOUR = 4;
constexpr std::int32_t PLOT_STYLE_POINT = 5;
constexpr std::int32_t PLOT_STYLE_LINE = 6;
constexpr std::int32_t PLOT_STYLE_CONTOUR = 7;

struct PlotObjectOptions {
  char* name;
  PlotColour* colour;
  std::int32_t grid_style;  // 0 default, 1 triangular, 2 rectangular
  std::int32_t style;
  PlotValueList* contours;
  std::int32_t symbol;      // 0 default, 1 cross, 2 diamond, 3 box, 4 circle, 5 point
  std::int32_t line_style;
  std::int32_t font;        // index into the font table counted from 1; 0 default
  std::int32_t thickness;
};

struct PlotAxesTicks {
  PlotValueList* x;
  PlotValueList* y;
  PlotValueList* z;
};

struct PlotAxesLabels {
  char* x;
  char* y;
  char* z;
};

struct PlotOptions {
  char* title;
  PlotView* view;
  PlotOrientation* orientation;
  std::int32_t axes_style;       // 0 default, 1 none, 2 boxed, 3 framed, 4 normal
  PlotAxesTicks* axes_ticks;
  std::int32_t tick_subdivisions;
  PlotAxesLabels* axes_labels;
  PlotLight* ambient_light;      // only red, green and blue are meaningful
  PlotLight* lights;
  std::int32_t light_model;      // 0 default, 1 none, 2 user, 3 to 6 the schemes 1 to 4
  std::int32_t title_font, labels_font, ticks_font;
  std::int32_t scaling;          // 0 default, 1 constrained, 2 unconstrained
  std::int32_t projection_kind;  // 0 default, 1 orthogonal, 2 perspective
  PlotObjectOptions object;
};

// Object kinds.
constexpr std::int32_t PLOT_GRID = 0;
constexpr std::int32_t PLOT_MESH = 1;
constexpr std::int32_t PLOT_POINTS = 2;
constexpr std::int32_t PLOT_CURVES = 3;
constexpr std::int32_t PLOT_TEXT = 4;
constexpr std::int32_t PLOT_POLYGONS = 6;
constexpr std::int32_t PLOT_ISOSURFACE = 7;

struct PlotIndexList {
  std::int32_t count;
  PlotIndexList* next;
  std::int32_t* indices;  // vertex indices counted from 0
};

struct PlotGridData {
  std::uint8_t* present;  // m*n flags, 1 = value present
  std::int32_t m, n;
  double* values;         // m*n values, row by row
};

struct PlotMeshData {
  std::int32_t m, n;
  PlotPoint** points;     // m*n, row by row; null = missing
};

struct PlotPointsData {
  std::int32_t count;
  PlotPoint** points;
};

// Curves and polygons: every index list is one curve or one polygon.
struct PlotListsData {
  std::int32_t vertex_count;
  std::int32_t list_count;
  PlotIndexList* lists;
  PlotPoint** vertices;
};

struct PlotTextData {
  char* text;
  std::int32_t attributes;  // alignment bits: 1 left, 2 right, 4 below, 8 above; 0 centred
  PlotPoint* anchor;
};

struct PlotIsosurfaceData {
  std::int32_t l, m, n;
  PlotListsData* result;  // the extracted polygons, written by the plot core
  double* values;         // l*m*n field values
  PlotPoint** points;     // l*m*n
};

struct PlotObject {
  PlotBox box;
  PlotObject* next;
  std::int32_t kind;
  PlotObjectOptions options;
  union {
    PlotGridData grid;
    PlotMeshData mesh;
    PlotPointsData points;
    PlotListsData lists;  // curves and polygons
    PlotTextData text;
    PlotIsosurfaceData isosurface;
  } data;
};

struct PlotFrame {
  PlotBox box;
  PlotFrame* next;
  PlotFrame* previous;
  PlotObject* first_object;
  PlotObject* last_object;
  PlotOptions options;
};

// Frame scaling: 2 gives every frame its own view.
constexpr std::int32_t PLOT_FRAMES_OWN_VIEW = 2;

struct PlotRecord {
  PlotBox box;
  Arena* arena;
  std::int32_t dimension;
  std::int32_t frame_count;
  PlotFrame* first_frame;
  PlotFrame* last_frame;
  std::int32_t font_count;
  PlotFont** fonts;
  std::int32_t frame_scaling;  // 0 default, 1 uniform, 2 every frame its own view
  PlotOptions options;
  std::uint32_t structure;     // the plot structure, kept only inside the kernel process
};

// Zeroed bytes on an 8-byte boundary from an arena whatever its flags; null when it has no room.
void* plot_alloc_bytes(Arena* arena, std::size_t bytes);

template <typename T>
T* plot_alloc_array(Arena* arena, std::size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(plot_alloc_bytes(arena, count * sizeof(T)));
}

// Primitive construction: what each object kind becomes under each plot style.
#include "plot/primitives.h"

#include <cmath>

#include "plot/clip.h"
#include "plot/contours.h"
#include "plot/driver_main.h"
#include "plot/isosurface.h"
#include "plot/limits.h"
#include "plot/render.h"
#include "plot/view.h"


namespace {

// Turns each frame of a plot into one record of lines, polygons, points and texts. Control runs
// from plot_to_primitives, which fixes the frame's box and opens clipping, to build_object, which
// merges options, selects a colour and hands the object to the routine for its kind. Those
// routines usually copy the object's points into a vertex pool held in the build record, then make
// primitives that share the copies. The build record carries the current colour, options and
// copies from step to step, so a colour selected midway governs everything added after it.
// Primitives that survive clipping are put at the head of their list.
double black_values[3] = {0, 0, 0};
// Specification selected for grid lines, outlines and contours drawn over filled patches, in place
// of the object's own colour.
PlotColour black = {PLOT_COLOUR_RGB, 3, black_values};

// One record from the output arena. Callers write to the result without a null test, so a failed
// allocation is sent to plot_fatal here.
template <typename T>
T* plot_record(PrimitiveBuild* build) {
  T* record = plot_alloc_array<T>(build->arena, 1);
  if (record == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return record;
}

template <typename T>
T* temp_array(PrimitiveBuild* build, std::int64_t n) {
  // A count of zero still asks for one element, so a null result can only mean that the allocation
  // failed. The memory lives until plot_to_primitives releases the scratch arena, so no primitive
  // may keep a pointer to it.
  T* memory = plot_alloc_array<T>(&build->temp, static_cast<std::size_t>(n > 0 ? n : 1));
  if (memory == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return memory;
}

// Number of grid positions, zero unless both dimensions are positive: -2 by -3 gives 0, not 6.
std::int64_t cells(std::int32_t m, std::int32_t n) {
  return m > 0 && n > 0 ? std::int64_t{m} * n : 0;
}

// Style used when the object, its frame and the plot all leave the style at 0.
std::int32_t default_style(const PlotRecord* plot) {
  return plot->dimension == 3 ? PLOT_STYLE_PATCH : PLOT_STYLE_LINE;
}

// Replaces the build's current colour. Primitives already made keep theirs, so styles with two
// colours call this between their two passes.
void select_colour(PrimitiveBuild* build, const PlotColour* spec) {
  colour_select(build->plot, build->frame, spec, build->dark, &build->colour);
}

// Decides whether an edge or triangle is coloured from the indices of its corners or from its
// position alone.
bool per_vertex(const PrimitiveBuild* build) {
  return plot_colour_is_per_vertex(build->colour.specification);
}

// A vertex pool holding copies of the given vertices (null entries stay null).
Vertex** copy_vertices(PrimitiveBuild* build, PlotPoint* const* source, std::int64_t n) {
  // Later steps write colours into vertices, so they work on copies and the object's own points
  // stay unchanged. Each source entry keeps its position in the pool, which lets list indices and
  // grid positions address the copies directly.
  VertexPool* pool = plot_vertex_pool_append(build->primitives, build->arena, static_cast<std::int32_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const PlotPoint* p = source[i];
    pool->vertices[i] = p == nullptr ? nullptr : plot_new_vertex(build, p->x, p->y, p->z, p->colour);
  }
  build->copies = pool->vertices;
  build->copy_count = static_cast<std::int32_t>(n);
  return pool->vertices;
}

// The copies of a grid or mesh, coloured as grid vertices.
void copy_grid(PrimitiveBuild* build, PlotObject* object, std::int32_t* m, std::int32_t* n) {
  std::int64_t count;
  if (object->kind == PLOT_GRID) {
    const PlotGridData& grid = object->data.grid;
    *m = grid.m;
    *n = grid.n;
    count = cells(grid.m, grid.n);
    VertexPool* pool = plot_vertex_pool_append(build->primitives, build->arena, static_cast<std::int32_t>(count));
    const PlotBox& box = object->box;
    // A single row or column has no spacing: its points sit at the low end.
    double step_x = grid.m > 1 ? (box.xmax - box.xmin) / (grid.m - 1) : 0;
    // With n = 5 over the range 0 to 2 the step is 0.5, and the last point, j = 4, lands on 2.
    double step_y = grid.n > 1 ? (box.ymax - box.ymin) / (grid.n - 1) : 0;
    for (std::int32_t i = 0; i < grid.m; ++i) {
      for (std::int32_t j = 0; j < grid.n; ++j) {
        // Values are stored with j running fastest: for n = 4, position (2, 1) is entry 9.
        // grid_vertex and the colour indices use the same order.
        std::int64_t k = std::int64_t{i} * grid.n + j;
        // An absent value gets no vertex; the routines that read the copies take a null entry as a
        // gap and leave out what would touch it.
        if (grid.present[k] == 0) continue;
        pool->vertices[k] = plot_new_vertex(build, box.xmin + i * step_x, box.ymin + j * step_y,
                                       grid.values[k], 0);
      }
    }
    build->copies = pool->vertices;
    build->copy_count = static_cast<std::int32_t>(count);
  } else {
    *m = object->data.mesh.m;
    *n = object->data.mesh.n;
    count = cells(*m, *n);
    copy_vertices(build, object->data.mesh.points, count);
  }
  // Both kinds are coloured here by position k, which replaces the 0 or the point's own colour
  // given when the copy was made.
  for (std::int64_t k = 0; k < count; ++k) {
    Vertex* v = build->copies[k];
    if (v == nullptr) continue;
    v->colour = build->no_colour ? PLOT_NO_COLOUR
                                 : plot_colour_of(&build->colour, v->x, v->y, v->z,
                                             static_cast<std::int32_t>(k), COLOUR_USE_POLYGON);
  }
}

// Does no range check: callers must keep i and j inside the grid. The result is null for a missing
// point.
Vertex* grid_vertex(PrimitiveBuild* build, std::int32_t n, std::int32_t i, std::int32_t j) {
  return build->copies[std::int64_t{i} * n + j];
}

// Adds one grid line between two positions, or nothing when an end is missing or clipping leaves
// no part of it.
void grid_edge(PrimitiveBuild* build, std::int32_t n, std::int32_t i1, std::int32_t j1,
               std::int32_t i2, std::int32_t j2) {
  Vertex* a = grid_vertex(build, n, i1, j1);
  Vertex* b = grid_vertex(build, n, i2, j2);
  if (a == nullptr || b == nullptr) return;
  LinePrimitive* line = plot_add_line(build, a, b);
  if (line == nullptr) return;
  // The colour of what is left after clipping, as for curves.
  const Vertex* p = line->first;
  const Vertex* q = line->second;
  double mx = (p->x + q->x) / 2, my = (p->y + q->y) / 2, mz = (p->z + q->z) / 2;
  std::uint32_t colour;
  if (per_vertex(build)) {
    // The indices name the original grid ends even if clipping has shortened the line, while the
    // position passed with them is the middle of what is left.
    std::int32_t indices[2] = {i1 * n + j1, i2 * n + j2};
    colour = plot_colour_of_mean(&build->colour, mx, my, mz, indices, 2, COLOUR_USE_LINE);
  } else {
    colour = plot_colour_of(&build->colour, mx, my, mz, 0, COLOUR_USE_LINE);
  }
  line->colour = colour | plot_line_style_bits(build);
}

// Each cell draws its two edges at the low side, and only the last row and column add the far
// ones, so no edge is drawn twice. A 3 by 3 grid has 4 cells: 8 low edges plus 2 and 2 far ones
// make 12. A single row or column has no cells and draws no lines.
void grid_lines(PrimitiveBuild* build, std::int32_t m, std::int32_t n) {
  bool triangular = build->options.grid_style == 1;
  for (std::int32_t i = 0; i + 1 < m; ++i) {
    for (std::int32_t j = 0; j + 1 < n; ++j) {
      grid_edge(build, n, i, j, i, j + 1);
      if (j == n - 2) grid_edge(build, n, i, j + 1, i + 1, j + 1);
      if (i == m - 2) grid_edge(build, n, i + 1, j + 1, i + 1, j);
      grid_edge(build, n, i, j, i + 1, j);
      // This is the diagonal along which grid_triangles splits the cell, so the line lies on the
      // shared side of the two triangles.
      if (triangular) grid_edge(build, n, i, j + 1, i + 1, j);
    }
  }
}

// Mean of the vertices, not weighted by area. The polygon must have at least one vertex.
void centroid(const PolygonPrimitive* polygon, double* x, double* y, double* z) {
  double sx = 0, sy = 0, sz = 0;
  for (std::int32_t k = 0; k < polygon->count; ++k) {
    sx += polygon->vertices[k]->x;
    sy += polygon->vertices[k]->y;
    sz += polygon->vertices[k]->z;
  }
  *x = sx / polygon->count;
  *y = sy / polygon->count;
  *z = sz / polygon->count;
}

// Adds one triangle given by three grid positions. A missing corner drops this triangle only; the
// other half of the cell may still be drawn.
void grid_triangle(PrimitiveBuild* build, std::int32_t n, const std::int32_t (&at)[3][2]) {
  Vertex* v[3];
  std::int32_t indices[3];
  for (int k = 0; k < 3; ++k) {
    v[k] = grid_vertex(build, n, at[k][0], at[k][1]);
    if (v[k] == nullptr) return;
    indices[k] = at[k][0] * n + at[k][1];
  }
  PolygonPrimitive* polygon = plot_polygon_new(build->arena, 3);
  polygon->count = 3;
  for (int k = 0; k < 3; ++k) polygon->vertices[k] = v[k];
  // Clipping comes before colouring, so the centroid below belongs to the part that remains. The
  // result may have other vertices than the three corners, which is why the colour indices were
  // taken beforehand.
  polygon = clip_polygon(polygon, build->arena);
  if (polygon == nullptr) return;
  if (build->no_colour) {
    polygon->colour = PLOT_NO_COLOUR;
  } else {
    double x, y, z;
    centroid(polygon, &x, &y, &z);
    polygon->colour = per_vertex(build)
                          ? plot_colour_of_mean(&build->colour, x, y, z, indices, 3, COLOUR_USE_POLYGON)
                          : plot_colour_of(&build->colour, x, y, z, 0, COLOUR_USE_POLYGON);
  }
  polygon->next = build->primitives->polygons;
  build->primitives->polygons = polygon;
  ++build->primitives->polygon_count;
}

// Splits each cell along b-c. If a or d is missing the other triangle remains; if b or c is
// missing both are lost.
void grid_triangles(PrimitiveBuild* build, std::int32_t m, std::int32_t n) {
  for (std::int32_t i = 0; i + 1 < m; ++i) {
    for (std::int32_t j = 0; j + 1 < n; ++j) {
      // a = (i, j), b = (i, j + 1), c = (i + 1, j), d = (i + 1, j + 1)
      grid_triangle(build, n, {{i, j}, {i + 1, j}, {i, j + 1}});
      grid_triangle(build, n, {{i, j + 1}, {i + 1, j}, {i + 1, j + 1}});
    }
  }
}

// The symbol takes the bits of a point's colour word that hold the thickness in a line's. Only the
// low four bits count, so 18 becomes 2.
std::uint32_t symbol_bits(const PrimitiveBuild* build) {
  return (static_cast<std::uint32_t>(build->options.symbol) & 0xf) << PLOT_THICKNESS_SHIFT;
}

// Adds a point for every copied vertex that clipping accepts. Without colour_index a vertex is
// coloured by its own position; list_points passes list numbers instead.
void vertex_points(PrimitiveBuild* build, const std::int32_t* colour_index) {
  for (std::int32_t k = 0; k < build->copy_count; ++k) {
    Vertex* v = build->copies[k];
    if (v == nullptr) continue;
    std::int32_t index = colour_index != nullptr ? colour_index[k] : k;
    std::uint32_t colour = plot_colour_of(&build->colour, v->x, v->y, v->z, index, COLOUR_USE_POINT);
    plot_add_point(build, v, colour | symbol_bits(build));
  }
}

// A list's vertex, or null when it is missing or the index names none.
Vertex* list_vertex(const PrimitiveBuild* build, const PlotIndexList* list, std::int32_t k) {
  std::int32_t index = list->indices[k];
  if (index < 0 || index >= build->copy_count) return nullptr;
  return build->copies[index];
}

// Joins consecutive entries of each list. Four entries give 0-1, 1-2 and 2-3, and a closed list
// adds 3-0 through the modulo.
void list_lines(PrimitiveBuild* build, const PlotListsData& data, bool closed) {
  std::int32_t number = 0;
  for (const PlotIndexList* list = data.lists; list != nullptr; list = list->next, ++number) {
    // Skipped lists still advance the number, so each list keeps the colour index given by its
    // place in the chain.
    if (list->count < 1) continue;
    std::int32_t pairs = closed ? list->count : list->count - 1;
    for (std::int32_t k = 0; k < pairs; ++k) {
      Vertex* a = list_vertex(build, list, k);
      Vertex* b = list_vertex(build, list, (k + 1) % list->count);
      // A bad index removes only the lines that touch it; the rest of the list is still drawn.
      if (a == nullptr || b == nullptr) continue;
      LinePrimitive* line = plot_add_line(build, a, b);
      if (line == nullptr) continue;
      const Vertex* p = line->first;
      const Vertex* q = line->second;
      std::uint32_t colour = plot_colour_of(&build->colour, (p->x + q->x) / 2, (p->y + q->y) / 2,
                                       (p->z + q->z) / 2, number, COLOUR_USE_LINE) |
                             plot_line_style_bits(build);
      line->colour = colour;
      // Lines share vertices, so a vertex common to several lines ends with the colour of the one
      // added last.
      line->first->colour = colour;
      line->second->colour = colour;
    }
  }
}

// Fills each list as a fan of triangles with one common colour. Unlike list_lines, it drops the
// whole list when any vertex is missing.
void list_triangles(PrimitiveBuild* build, const PlotListsData& data) {
  const FramePrimitives* box = build->primitives;
  std::int32_t number = 0;
  for (const PlotIndexList* list = data.lists; list != nullptr; list = list->next, ++number) {
    std::int32_t n = list->count;
    if (n < 3) continue;
    bool complete = true;
    double x = 0, y = 0, z = 0;
    for (std::int32_t k = 0; k < n && complete; ++k) {
      const Vertex* v = list_vertex(build, list, k);
      if (v == nullptr) {
        complete = false;
        break;
      }
      x += v->x;
      y += v->y;
      z += v->z;
    }
    if (!complete) continue;
    // The colour is taken at the mean vertex, moved into the frame's box when it lies outside:
    // with x from 0 to 10, a mean of 12 is read as 10. A NaN mean becomes the lower bound, because
    // fmax returns its other argument.
    x = std::fmin(std::fmax(x / n, box->xmin), box->xmax);
    y = std::fmin(std::fmax(y / n, box->ymin), box->ymax);
    z /= n;
    // In other dimensions z is not limited by the box and goes to the colour unchanged.
    if (build->plot->dimension == 3) z = std::fmin(std::fmax(z, box->zmin), box->zmax);
    std::uint32_t colour = build->no_colour
                               ? PLOT_NO_COLOUR
                               : plot_colour_of(&build->colour, x, y, z, number, COLOUR_USE_POLYGON);
    // For n = 5 the fan is (0, 4, 3), (0, 3, 2), (0, 2, 1): n - 2 triangles, all sharing entry 0.
    for (std::int32_t k = n - 1; k >= 2; --k) {
      Vertex* v[3] = {list_vertex(build, list, 0), list_vertex(build, list, k),
                      list_vertex(build, list, k - 1)};
      PolygonPrimitive* polygon = plot_polygon_new(build->arena, 3);
      polygon->count = 3;
      for (int t = 0; t < 3; ++t) {
        // Set before the polygon is clipped. Vertices shared with another list take the colour of
        // the list handled last.
        v[t]->colour = colour;
        polygon->vertices[t] = v[t];
      }
      polygon->colour = colour;
      plot_add_polygon(build, polygon);
    }
  }
}

// Curve and polygon vertices as points take the number of the first list that names them.
void list_points(PrimitiveBuild* build, const PlotListsData& data) {
  auto* first_list = temp_array<std::int32_t>(build, build->copy_count);
  // A separate flag is needed because 0 is a real list number and cannot mark a vertex as not yet
  // named.
  auto* named = temp_array<bool>(build, build->copy_count);
  for (std::int32_t k = 0; k < build->copy_count; ++k) {
    first_list[k] = 0;
    named[k] = false;
  }
  std::int32_t number = 0;
  for (const PlotIndexList* list = data.lists; list != nullptr; list = list->next, ++number) {
    for (std::int32_t k = 0; k < list->count; ++k) {
      std::int32_t index = list->indices[k];
      // With lists {0, 1} and {1, 2}, vertex 1 keeps number 0 and vertex 2 gets 1. A vertex that
      // no list names is still drawn, with number 0.
      if (index < 0 || index >= build->copy_count || named[index]) continue;
      named[index] = true;
      first_list[index] = number;
    }
  }
  vertex_points(build, first_list);
}

void grid_object(PrimitiveBuild* build, PlotObject* object, std::int32_t style) {
  std::int32_t m = 0, n = 0;
  // The contour style works from the object itself, so it returns before any vertices are copied.
  if (style == PLOT_STYLE_CONTOUR) {
    grid_contours(build, object);
    return;
  }
  copy_grid(build, object, &m, &n);
  switch (style) {
    case PLOT_STYLE_HIDDEN:
      grid_lines(build, m, n);
      // The cells still enter the polygon list, but with PLOT_NO_COLOUR; only the lines added
      // before carry the object's colour. The flag must be cleared again, since it is shared build
      // state.
      build->no_colour = true;
      grid_triangles(build, m, n);
      build->no_colour = false;
      break;
    case PLOT_STYLE_PATCH:
      grid_triangles(build, m, n);
      // Must follow the triangles: selected earlier, black would colour the patches as well.
      select_colour(build, &black);
      grid_lines(build, m, n);
      break;
    case PLOT_STYLE_PATCH_NOGRID:
      grid_triangles(build, m, n);
      break;
    case PLOT_STYLE_PATCH_CONTOUR:
      grid_triangles(build, m, n);
      select_colour(build, &black);
      grid_contours(build, object);
      break;
    case PLOT_STYLE_POINT:
      vertex_points(build, nullptr);
      break;
    // Takes the plain line style, along with any other value that build_object's range test lets
    // through.
    default:
      grid_lines(build, m, n);
      break;
  }
}

void polygons_object(PrimitiveBuild* build, const PlotListsData& data,
                     std::int32_t style) {
  if (style == PLOT_STYLE_CONTOUR) {
    polygon_contours(build, data);
    return;
  }
  // A negative vertex count is treated as an empty set, so every list index is then out of range
  // and nothing is drawn.
  copy_vertices(build, data.vertices, data.vertex_count > 0 ? data.vertex_count : 0);
  switch (style) {
    case PLOT_STYLE_HIDDEN:
      list_lines(build, data, true);
      build->no_colour = true;
      list_triangles(build, data);
      build->no_colour = false;
      break;
    case PLOT_STYLE_PATCH:
      list_triangles(build, data);
      // As for grids, the fill must be finished before the colour changes.
      select_colour(build, &black);
      list_lines(build, data, true);
      break;
    case PLOT_STYLE_PATCH_NOGRID:
      list_triangles(build, data);
      break;
    case PLOT_STYLE_PATCH_CONTOUR:
      list_triangles(build, data);
      select_colour(build, &black);
      polygon_contours(build, data);
      break;
    case PLOT_STYLE_POINT:
      list_points(build, data);
      break;
    default:
      list_lines(build, data, true);
      break;
  }
}

// Takes no style: points look the same under every style that build_object accepts.
void points_object(PrimitiveBuild* build, PlotObject* object) {
  const PlotPointsData& data = object->data.points;
  copy_vertices(build, data.points, data.count > 0 ? data.count : 0);
  for (std::int32_t k = 0; k < build->copy_count; ++k) {
    Vertex* v = build->copies[k];
    // The vertex gets the plain colour; the symbol bits go only into the point primitive made by
    // vertex_points.
    if (v != nullptr) v->colour = plot_colour_of(&build->colour, v->x, v->y, v->z, k, COLOUR_USE_POINT);
  }
  vertex_points(build, nullptr);
}

// Only the point style is special. Every other one, contour and patch styles included, draws the
// open curves.
void curves_object(PrimitiveBuild* build, const PlotListsData& data, std::int32_t style) {
  copy_vertices(build, data.vertices, data.vertex_count > 0 ? data.vertex_count : 0);
  if (style == PLOT_STYLE_POINT) {
    list_points(build, data);
  } else {
    list_lines(build, data, false);
  }
}

void text_object(PrimitiveBuild* build, PlotObject* object) {
  const PlotTextData& data = object->data.text;
  PlotPoint* source[1] = {data.anchor};
  copy_vertices(build, source, 1);
  Vertex* anchor = build->copies[0];
  if (anchor == nullptr) return;
  std::uint32_t colour = plot_colour_of(&build->colour, anchor->x, anchor->y, anchor->z, 0, COLOUR_USE_TEXT);
  anchor->colour = colour;
  // A text is kept or dropped as a whole by its anchor: one reaching past the box from an accepted
  // anchor is still added.
  if (clip_point(anchor) == nullptr || data.text == nullptr || data.text[0] == '\0') return;
  auto* text = plot_record<TextPrimitive>(build);
  text->anchor = anchor;
  text->alignment = static_cast<std::int16_t>(static_cast<std::uint32_t>(data.attributes) & 0xffff);
  text->font = static_cast<std::int16_t>(static_cast<std::uint32_t>(build->options.font) & 0xffff);
  text->text = data.text;
  text->colour = colour;
  text->next = build->primitives->texts;
  build->primitives->texts = text;
  ++build->primitives->text_count;
}

// Expands one object into the current frame. The options are merged first because colour, style
// and line bits are all read from the merged record.
void build_object(PrimitiveBuild* build, PlotObject* object, std::int32_t number) {
  plot_merge_object_options(&object->options, &build->frame_options, &build->options);
  if (object->kind == PLOT_ISOSURFACE) {
    // Extraction has to run before the dispatch below, which draws the stored result as polygons.
    isosurface_extract(build->plot, object, build->arena);
    // Per-vertex colours cannot follow the extracted polygons; the colour record is shared, so
    // later frames see the change too.
    if (plot_colour_is_per_vertex(build->options.colour)) build->options.colour->kind = PLOT_COLOUR_DEFAULT;
  }
  // Comes after the isosurface step so that a specification changed there is read in its new form.
  select_colour(build, build->options.colour);
  build->no_colour = false;
  // Cleared for each object, so that a path which copies no vertices cannot pick up those of the
  // object before.
  build->copies = nullptr;
  build->copy_count = 0;
  std::int32_t style = build->options.style != 0 ? build->options.style : default_style(build->plot);
  // A style outside this range draws nothing, yet the object still receives its mark.
  if (style >= PLOT_STYLE_HIDDEN && style <= PLOT_STYLE_CONTOUR) {
    switch (object->kind) {
      case PLOT_GRID:
      case PLOT_MESH:
        grid_object(build, object, style);
        break;
      case PLOT_POINTS:
        points_object(build, object);
        break;
      case PLOT_CURVES:
        curves_object(build, object->data.lists, style);
        break;
      case PLOT_TEXT:
        text_object(build, object);
        break;
      case PLOT_POLYGONS:
        polygons_object(build, object->data.lists, style);
        break;
      case PLOT_ISOSURFACE:
        // A null result means there are no polygons to draw.
        if (object->data.isosurface.result != nullptr) {
          polygons_object(build, *object->data.isosurface.result, style);
        }
        break;
      default:
        break;
    }
  }
  // Records the list heads as they stand after this object. As new primitives go in front, an
  // object's own run from its mark's head to the head in the next older mark: if object 1 adds 3
  // lines and object 2 adds 2, mark 2 points at the fifth and mark 1 at the third. Texts are not
  // marked.
  auto* mark = plot_record<ObjectMark>(build);
  mark->object_number = number;
  mark->style = style;
  mark->lines = build->primitives->lines;
  mark->polygons = build->primitives->polygons;
  mark->points = build->primitives->points;
  mark->link = build->primitives->marks;
  build->primitives->marks = mark;
}

}  // namespace

// Field by field, the nearer setting wins unless it is zero or null, which means unset. A nearer
// record therefore cannot put a zero in place of a farther value: style 0 over style 3 gives 3.
void plot_merge_object_options(const PlotObjectOptions* nearer, const PlotObjectOptions* farther,
                          PlotObjectOptions* out) {
  // Built in a local record and stored at the end, so out may be the same record as either input.
  PlotObjectOptions r;
  r.name = nearer->name != nullptr ? nearer->name : farther->name;
  r.colour = nearer->colour != nullptr ? nearer->colour : farther->colour;
  r.grid_style = nearer->grid_style != 0 ? nearer->grid_style : farther->grid_style;
  r.style = nearer->style != 0 ? nearer->style : farther->style;
  r.contours = nearer->contours != nullptr ? nearer->contours : farther->contours;
  r.symbol = nearer->symbol != 0 ? nearer->symbol : farther->symbol;
  r.line_style = nearer->line_style != 0 ? nearer->line_style : farther->line_style;
  r.font = nearer->font != 0 ? nearer->font : farther->font;
  r.thickness = nearer->thickness != 0 ? nearer->thickness : farther->thickness;
  *out = r;
}

// Packs thickness and line style into the colour word. Values are cut to four and three bits:
// thickness 17 becomes 1, line style 9 becomes 1.
std::uint32_t plot_line_style_bits(const PrimitiveBuild* build) {
  auto thickness = static_cast<std::uint32_t>(build->options.thickness) & 0xf;
  auto line_style = static_cast<std::uint32_t>(build->options.line_style) & 0x7;
  return thickness << PLOT_THICKNESS_SHIFT | line_style << PLOT_LINE_STYLE_SHIFT;
}

// The vertex belongs to the output arena but is entered in no pool; the caller has to store it.
Vertex* plot_new_vertex(PrimitiveBuild* build, double x, double y, double z, std::uint32_t colour) {
  auto* v = plot_record<Vertex>(build);
  v->x = x;
  v->y = y;
  v->z = z;
  v->colour = colour;
  return v;
}

// Links the line only if clipping leaves something of it. The colour is not set here: the caller
// sets it on the returned line, whose ends may differ from a and b.
LinePrimitive* plot_add_line(PrimitiveBuild* build, Vertex* a, Vertex* b) {
  auto* line = plot_record<LinePrimitive>(build);
  line->first = a;
  line->second = b;
  line = clip_line(line, build->arena);
  if (line == nullptr) return nullptr;
  line->next = build->primitives->lines;
  build->primitives->lines = line;
  ++build->primitives->line_count;
  return line;
}

// The polygon must come with its count, vertices and colour filled in. Use the returned pointer,
// since clipping may give back another polygon, or null when nothing is left.
PolygonPrimitive* plot_add_polygon(PrimitiveBuild* build, PolygonPrimitive* polygon) {
  polygon = clip_polygon(polygon, build->arena);
  if (polygon == nullptr) return nullptr;
  polygon->next = build->primitives->polygons;
  build->primitives->polygons = polygon;
  ++build->primitives->polygon_count;
  return polygon;
}

// Tests the vertex before allocating, so a rejected point costs no record. The point refers to the
// vertex itself and sees later changes to it.
PointPrimitive* plot_add_point(PrimitiveBuild* build, Vertex* vertex, std::uint32_t colour) {
  if (clip_point(vertex) == nullptr) return nullptr;
  auto* point = plot_record<PointPrimitive>(build);
  point->vertex = vertex;
  point->colour = colour;
  point->next = build->primitives->points;
  build->primitives->points = point;
  ++build->primitives->point_count;
  return point;
}

// Builds one record per frame, chained in frame order, and returns the first, or null for a plot
// without frames. The results live in the caller's arena.
FramePrimitives* plot_to_primitives(PlotRecord* plot, Arena* arena, bool dark) {
  PrimitiveBuild build{};
  build.plot = plot;
  build.arena = arena;
  build.dark = dark;
  arena_init(&build.temp, PLOT_ARENA_SCRATCH, "draw-temp");
  FramePrimitives* first = nullptr;
  FramePrimitives* last = nullptr;
  for (PlotFrame* frame = plot->first_frame; frame != nullptr; frame = frame->next) {
    auto* primitives = plot_record<FramePrimitives>(&build);
    // A tail pointer keeps the frames in order, unlike the primitive lists, which grow at the
    // head.
    if (last == nullptr) {
      first = primitives;
    } else {
      last->next = primitives;
    }
    last = primitives;
    build.frame = frame;
    build.primitives = primitives;
    // Frame settings override plot settings here, and build_object lays each object's own over the
    // result.
    plot_merge_object_options(&frame->options.object, &plot->options.object, &build.frame_options);
    ViewBox box;
    frame_view_box(plot, frame, &box);
    // The bounds must be in place before any object is built: list_triangles reads them to choose
    // its colours.
    primitives->xmax = box.xmax;
    primitives->xmin = box.xmin;
    primitives->ymax = box.ymax;
    primitives->ymin = box.ymin;
    primitives->zmax = box.zmax;
    primitives->zmin = box.zmin;
    clip_begin(plot, frame, primitives, arena);
    std::int32_t number = 0;
    for (PlotObject* object = frame->first_object; object != nullptr; object = object->next) {
      // Numbers start at 1 and begin again in every frame. Objects that draw nothing are counted
      // too.
      build_object(&build, object, ++number);
    }
    clip_end(plot, frame, primitives, arena);
  }
  // Scratch memory is kept through all frames and released once here.
  arena_release(&build.temp);
  return first;
}

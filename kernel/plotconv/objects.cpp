// Object elements of a plot structure and the vertex rules they share.
#include <cmath>
#include <cstring>
#include <iterator>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/plotconv/messages.h"
#include "kernel/plotconv/plotconv_internal.h"
#include "kernel/plotxfer/limits.h"

using namespace plotconv_messages;

namespace {

constexpr std::int32_t ALIGN_LEFT = 1, ALIGN_RIGHT = 2, ALIGN_BELOW = 4, ALIGN_ABOVE = 8;

bool is_fail(Dag d) { return is_name(d, "FAIL"); }
bool is_missing_mark(Dag d) { return is_fail(d) || is_name(d, "infinity"); }

// The smallest box holding the points added so far.
struct BoxBuilder {
  bool any = false;
  PlotBox box{};

  void add(double x, double y, double z) {
    if (!any) {
      box = PlotBox{x, x, y, y, z, z};
      any = true;
      return;
    }
    box.xmin = std::fmin(box.xmin, x);
    box.xmax = std::fmax(box.xmax, x);
    box.ymin = std::fmin(box.ymin, y);
    box.ymax = std::fmax(box.ymax, y);
    box.zmin = std::fmin(box.zmin, z);
    box.zmax = std::fmax(box.zmax, z);
  }
  void add(const PlotPoint* p) {
    if (p != nullptr) add(p->x, p->y, p->z);
  }
};

PlotObject* new_object(std::int32_t kind) {
  auto* object = conv_new<PlotObject>();
  object->kind = kind;
  PlotFrame* frame = conversion.frame;
  if (frame->last_object == nullptr) {
    frame->first_object = object;
  } else {
    frame->last_object->next = object;
  }
  frame->last_object = object;
  return object;
}

// The box of an object with present points, then its options; an object without any present
// point keeps a zero box and reads no options.
void finish_object(PlotObject* object, const BoxBuilder& box, Dag args, std::uint32_t first,
                   std::int32_t colours) {
  if (!box.any) return;
  object->box = box.box;
  read_object_options(object, args, first, colours);
}

std::int32_t checked_count(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(PLOT_MAX_ITEMS)) kernel_error(out_of_memory);
  return static_cast<std::int32_t>(n);
}

// ---- POINTS ----

bool is_point_argument(Dag d) {
  return d.type() == LIST || d.type() == HFARRAY || is_missing_mark(d);
}

void element_points(Dag args) {
  std::uint32_t n = arg_count(args);
  std::uint32_t points = 0;
  while (points < n && is_point_argument(args.op(points + 1))) ++points;
  if (points == 0) return;
  auto** vertices = conv_new<PlotPoint*>(points);
  BoxBuilder box;
  for (std::uint32_t i = 0; i < points; ++i) {
    Dag d = args.op(i + 1);
    refuse_hfarray(d);
    vertices[i] = is_missing_mark(d) ? nullptr : convert_vertex(d);
    box.add(vertices[i]);
  }
  if (!box.any) return;
  PlotObject* object = new_object(PLOT_POINTS);
  object->data.points.count = static_cast<std::int32_t>(points);
  object->data.points.points = vertices;
  finish_object(object, box, args, points + 1, static_cast<std::int32_t>(points));
}

// ---- CURVES and POLYGONS: one vertex pool, one index list per LIST ----

void element_lists(Dag args, std::int32_t kind) {
  std::uint32_t n = arg_count(args);
  std::uint32_t lists = 0;
  std::uint64_t vertex_count = 0;
  for (; lists < n; ++lists) {
    Dag d = args.op(lists + 1);
    refuse_hfarray(d);
    if (d.type() != LIST) break;
    vertex_count += arg_count(list_entries(d));
  }
  PlotObject* object = new_object(kind);
  PlotListsData& data = object->data.lists;
  data.vertex_count = checked_count(vertex_count);
  data.list_count = static_cast<std::int32_t>(lists);
  data.vertices = conv_new<PlotPoint*>(vertex_count);
  BoxBuilder box;
  PlotIndexList* last = nullptr;
  std::int32_t next_vertex = 0;
  for (std::uint32_t i = 0; i < lists; ++i) {
    Dag entries = list_entries(args.op(i + 1));
    std::uint32_t count = arg_count(entries);
    auto* list = conv_new<PlotIndexList>();
    list->count = static_cast<std::int32_t>(count);
    list->indices = conv_new<std::int32_t>(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      PlotPoint* p = convert_vertex(entries.op(k + 1));
      data.vertices[next_vertex] = p;
      list->indices[k] = next_vertex++;
      box.add(p);
    }
    if (last == nullptr) {
      data.lists = list;
    } else {
      last->next = list;
    }
    last = list;
  }
  finish_object(object, box, args, lists + 1, static_cast<std::int32_t>(lists));
}

void element_curves(Dag args) { element_lists(args, PLOT_CURVES); }
void element_polygons(Dag args) { element_lists(args, PLOT_POLYGONS); }

// ---- MESH ----

// The rows of a LIST of equally long row LISTs: true with their count and length.
bool rectangular_rows(Dag d, std::uint32_t* rows, std::uint32_t* columns) {
  if (d.type() != LIST) return false;
  Dag entries = list_entries(d);
  *rows = arg_count(entries);
  *columns = 0;
  for (std::uint32_t i = 1; i <= *rows; ++i) {
    Dag row = entries.op(i);
    if (row.type() != LIST) return false;
    std::uint32_t length = arg_count(list_entries(row));
    if (i == 1) *columns = length;
    if (length != *columns) return false;
  }
  return true;
}

void element_mesh(Dag args) {
  if (arg_count(args) == 0) return;
  Dag mesh = args.op(1);
  refuse_hfarray(mesh);
  std::uint32_t m = 0, n = 0;
  if (!rectangular_rows(mesh, &m, &n)) kernel_error(mesh_shape);
  std::int32_t cells = checked_count(std::uint64_t{m} * n);
  auto** points = conv_new<PlotPoint*>(static_cast<std::size_t>(cells));
  BoxBuilder box;
  Dag rows = list_entries(mesh);
  for (std::uint32_t i = 0; i < m; ++i) {
    Dag row = list_entries(rows.op(i + 1));
    for (std::uint32_t j = 0; j < n; ++j) {
      PlotPoint* p = convert_vertex(row.op(j + 1));
      points[i * n + j] = p;
      box.add(p);
    }
  }
  if (!box.any) return;
  PlotObject* object = new_object(PLOT_MESH);
  object->data.mesh = PlotMeshData{static_cast<std::int32_t>(m), static_cast<std::int32_t>(n), points};
  finish_object(object, box, args, 2, cells);
}

// ---- GRID ----

void grid_range(Dag d, double* low, double* high) {
  if (d.type() != RANGE || !is_number(d.op(1)) || !is_number(d.op(2))) kernel_error(grid_shape);
  *low = number_value(d.op(1));
  *high = number_value(d.op(2));
  if (*low > *high) kernel_error(grid_order);
}

void element_grid(Dag args) {
  std::uint32_t count = arg_count(args);
  if (count == 0) return;
  if (count < 3) kernel_error(grid_shape);
  double x0, x1, y0, y1;
  grid_range(args.op(1), &x0, &x1);
  grid_range(args.op(2), &y0, &y1);
  Dag values = args.op(3);
  refuse_hfarray(values);
  std::uint32_t m = 0, n = 0;
  if (!rectangular_rows(values, &m, &n)) kernel_error(grid_shape);
  std::int32_t cells = checked_count(std::uint64_t{m} * n);
  PlotGridData grid{conv_new<std::uint8_t>(static_cast<std::size_t>(cells)), static_cast<std::int32_t>(m),
                    static_cast<std::int32_t>(n), conv_new<double>(static_cast<std::size_t>(cells))};
  BoxBuilder heights;
  Dag rows = list_entries(values);
  for (std::uint32_t i = 0; i < m; ++i) {
    Dag row = list_entries(rows.op(i + 1));
    for (std::uint32_t j = 0; j < n; ++j) {
      Dag v = row.op(j + 1);
      if (is_missing_mark(v)) continue;
      if (!is_number(v)) kernel_error(grid_shape);
      double z = number_value(v);
      if (!std::isfinite(z)) continue;
      grid.present[i * n + j] = 1;
      grid.values[i * n + j] = z;
      heights.add(0, 0, z);
    }
  }
  if (!heights.any) return;
  PlotObject* object = new_object(PLOT_GRID);
  object->data.grid = grid;
  BoxBuilder box;
  box.add(x0, y0, heights.box.zmin);
  box.add(x1, y1, heights.box.zmax);
  finish_object(object, box, args, 4, cells);
}

// ---- ISOSURFACE ----

// One lattice entry: false when it is skipped.
bool lattice_entry(Dag e, PlotPoint** point, double* value) {
  if (is_fail(e)) return false;
  if (e.type() != LIST || arg_count(list_entries(e)) != 4) kernel_error(isosurface_shape);
  Dag xyzv = list_entries(e);
  double c[3];
  for (std::uint32_t k = 0; k < 3; ++k) {
    if (!is_number(xyzv.op(k + 1))) kernel_error(isosurface_shape);
    c[k] = number_value(xyzv.op(k + 1));
  }
  Dag v = xyzv.op(4);
  if (is_missing_mark(v)) return false;
  if (!is_number(v)) kernel_error(isosurface_shape);
  *value = number_value(v);
  if (!std::isfinite(*value) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
    return false;
  auto* p = conv_new<PlotPoint>();
  p->x = c[0];
  p->y = c[1];
  p->z = c[2];
  *point = p;
  return true;
}

void element_isosurface(Dag args) {
  if (arg_count(args) == 0) kernel_error(isosurface_shape);
  Dag lattice = args.op(1);
  refuse_hfarray(lattice);
  std::uint32_t l = 0, m = 0, n = 0;
  if (!rectangular_rows(lattice, &l, &m)) kernel_error(isosurface_shape);
  Dag planes = list_entries(lattice);
  for (std::uint32_t i = 0; i < l; ++i) {
    std::uint32_t rows = 0, columns = 0;
    if (!rectangular_rows(planes.op(i + 1), &rows, &columns)) kernel_error(isosurface_shape);
    if (i == 0) n = columns;
    if (rows != m || columns != n) kernel_error(isosurface_shape);
  }
  std::int32_t cells = checked_count(std::uint64_t{l} * m * n);
  PlotIsosurfaceData data{static_cast<std::int32_t>(l), static_cast<std::int32_t>(m),
                          static_cast<std::int32_t>(n), nullptr,
                          conv_new<double>(static_cast<std::size_t>(cells)),
                          conv_new<PlotPoint*>(static_cast<std::size_t>(cells))};
  BoxBuilder box;
  bool inside = false, outside = false;
  std::size_t k = 0;
  for (std::uint32_t i = 0; i < l; ++i) {
    Dag rows = list_entries(planes.op(i + 1));
    for (std::uint32_t j = 0; j < m; ++j) {
      Dag row = list_entries(rows.op(j + 1));
      for (std::uint32_t h = 0; h < n; ++h, ++k) {
        PlotPoint* p = nullptr;
        double value = 0;
        if (!lattice_entry(row.op(h + 1), &p, &value)) continue;
        data.points[k] = p;
        data.values[k] = value;
        box.add(p);
        (value >= 0 ? inside : outside) = true;
      }
    }
  }
  if (!inside || !outside) return;
  PlotObject* object = new_object(PLOT_ISOSURFACE);
  object->data.isosurface = data;
  finish_object(object, box, args, 2, cells);
}

// ---- TEXT ----

constexpr PlotKeyword ALIGNMENTS[] = {
    {"ALIGNABOVE", ALIGN_ABOVE}, {"ALIGNBELOW", ALIGN_BELOW},
    {"ALIGNLEFT", ALIGN_LEFT},   {"ALIGNRIGHT", ALIGN_RIGHT}};

std::int32_t opposite_alignment(std::int32_t bit) {
  switch (bit) {
    case ALIGN_ABOVE: return ALIGN_BELOW;
    case ALIGN_BELOW: return ALIGN_ABOVE;
    case ALIGN_LEFT: return ALIGN_RIGHT;
    default: return ALIGN_LEFT;
  }
}

void element_text(Dag args) {
  std::uint32_t n = arg_count(args);
  if (n < 2 || args.op(1).type() != LIST || !dag_is_symbol(args.op(2))) kernel_error(text_arguments);
  // The text needs a place: a location with a missing coordinate cannot hold it.
  PlotPoint* anchor = convert_vertex(args.op(1));
  if (anchor == nullptr) kernel_error(text_arguments);
  PlotObject* object = new_object(PLOT_TEXT);
  PlotTextData& text = object->data.text;
  text.text = conv_copy_text(symbol_text(args.op(2)));
  text.anchor = anchor;
  std::uint32_t next = 3;
  for (; next <= n; ++next) {
    const char* name = name_text(args.op(next));
    std::int32_t bit = name == nullptr ? -1 : keyword_code(ALIGNMENTS, name);
    if (bit < 0) break;
    text.attributes = (text.attributes | bit) & ~opposite_alignment(bit);
  }
  BoxBuilder box;
  box.add(anchor);
  finish_object(object, box, args, next, 1);
}

constexpr PlotElement OBJECT_ELEMENTS[] = {
    {"CURVES", element_curves}, {"GRID", element_grid},     {"ISOSURFACE", element_isosurface},
    {"MESH", element_mesh},     {"POINTS", element_points}, {"POLYGONS", element_polygons},
    {"TEXT", element_text}};

}  // namespace

PlotElementHandler find_object_element(const char* name) {
  return find_element_handler(OBJECT_ELEMENTS, std::size(OBJECT_ELEMENTS), name);
}

PlotPoint* convert_vertex(Dag vertex) {
  refuse_hfarray(vertex);
  if (is_fail(vertex)) return nullptr;
  if (vertex.type() != LIST) kernel_error(non_numeric_vertex);
  int d = conversion.dimension;
  Dag entries = list_entries(vertex);
  if (arg_count(entries) != static_cast<std::uint32_t>(d))
    kernel_error(d == 3 ? vertex_three : vertex_two);
  double c[3] = {0, 0, 0};
  bool missing = false, non_numeric = false;
  for (int k = 0; k < d; ++k) {
    Dag e = entries.op(k + 1);
    if (is_number(e)) {
      c[k] = number_value(e);
      // A coordinate too large for a double is as missing as infinity itself.
      if (!std::isfinite(c[k])) missing = true;
    } else if (is_missing_mark(e)) {
      missing = true;
    } else {
      non_numeric = true;
    }
  }
  if (non_numeric && !missing) kernel_error(non_numeric_vertex);
  if (missing) return nullptr;
  auto* p = conv_new<PlotPoint>();
  p->x = c[0];
  p->y = c[1];
  p->z = c[2];
  return p;
}

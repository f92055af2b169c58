// Object elements of a plot structure and the vertex rules they share.
#include <cmath>
#include <cstring>
#include <iterator>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/plotconv/messages.h"
#include "kernel/plotconv/plotconv_internal.h"
#include "kernel/plotxfer/limits.h"

using namespace plotconv_messages;

namespace {

// Turns the arguments of a plot object element into a PlotObject on the current frame's list.
// conv_find_object_element picks a handler by name; the handler checks the shape of its data,
// converts coordinates to points, gathers a bounding box and lets finish_object read the remaining
// arguments as options. Apart from TEXT, data may come as LISTs or as an HFARRAY, and both routes
// fill the same arrays. Missing data keep their place as a null point or a cell not marked
// present. The handlers take the frame and the dimension from conv_current, so both must be set
// before one runs.
constexpr std::int32_t ALIGN_LEFT = 1, ALIGN_RIGHT = 2, ALIGN_BELOW = 4, ALIGN_ABOVE = 8;

bool is_fail(Dag d) { return is_name(d, "FAIL"); }
// Used where infinity also counts as missing. Places that test is_fail alone, for a whole vertex
// or a whole lattice entry, treat the NAME infinity as an error.
bool is_missing_mark(Dag d) { return is_fail(d) || is_name(d, "infinity"); }

// The smallest box holding the points added so far.
struct BoxBuilder {
  // False until the first present point arrives; box means nothing before that, so users test this
  // first.
  bool any = false;
  PlotBox box{};

  // The first point sets both ends of each range, so no artificial starting limits are needed.
  // Points (1, 5, 0) and (3, 2, 0) give x 1..3, y 2..5 and z 0..0.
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
  // A null point stands for missing data and leaves the box alone, so callers need not test a
  // converted vertex first.
  void add(const PlotPoint* p) {
    if (p != nullptr) add(p->x, p->y, p->z);
  }
};

// Appends at the tail, so a frame keeps its objects in the order they were made. The frame can
// reach the object from here on.
PlotObject* new_object(std::int32_t kind) {
  auto* object = conv_new<PlotObject>();
  object->kind = kind;
  PlotFrame* frame = conv_current.frame;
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
  // first is the one-based position of the first argument after the data; colours is how many
  // parts of the object may have a colour of their own, such as 5 for five points.
  conv_read_object_options(object, args, first, colours);
}

// Takes 64 bits so that a product such as rows times columns can be compared with the limit before
// it is narrowed. Call it before sizing an array with the count.
std::int32_t checked_count(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(PLOT_MAX_ITEMS)) kernel_error(out_of_memory);
  return static_cast<std::int32_t>(n);
}

PlotPoint* new_point(const double (&c)[3]) {
  auto* p = conv_new<PlotPoint>();
  p->x = c[0];
  p->y = c[1];
  p->z = c[2];
  return p;
}

// ---- Hardware-float arrays ----

// An HFARRAY of that rank whose every lower bound is 1.
bool hfarray_from_one(Dag h, std::uint32_t rank) {
  if (h.type() != HFARRAY || hfarray_rank(h) != rank) return false;
  for (std::uint32_t k = 0; k < rank; ++k)
    if (hfarray_lower(h, k) != 1) return false;
  return true;
}

// The row count of a two-dimensional hfarray with bounds 1..N by 1..width; any other shape gives
// the message, formatted with the width.
std::uint32_t hfarray_rows(Dag h, std::int64_t width, const char* message) {
  // The rank is settled before the size of dimension 1, the columns, is asked for. In a 3-D plot a
  // 10 by 3 array returns 10, while a 10 by 2 array gives the message.
  if (!hfarray_from_one(h, 2) || hfarray_size(h, 1) != width)
    kernel_error_fmt(message, static_cast<long>(width));
  return static_cast<std::uint32_t>(hfarray_size(h, 0));
}

// The point of count (at most 3) consecutive elements from element first: missing when one is
// not finite. NaN is how the array holds undefined and FAIL; an infinity is as missing as the
// NAME infinity of a vertex LIST. A 2-D plot's points lie at z = 0.
PlotPoint* hfarray_point(const Word* data, std::uint64_t first, int count) {
  double c[3] = {0, 0, 0};
  for (int k = 0; k < count; ++k) {
    c[k] = hfarray_get(data, first + static_cast<std::uint64_t>(k));
    if (!std::isfinite(c[k])) return nullptr;
  }
  // Matters when count is 3 in a 2-D plot, which MESH can ask for: the third number must still be
  // finite and is then dropped. With count 2 this coordinate is zero already.
  if (conv_current.dimension == 2) c[2] = 0;
  return new_point(c);
}

// The length is tested before the origin, so an array that is wrong in both gets the message about
// its length.
PlotPoint* hfarray_vertex(Dag h) {
  int d = conv_current.dimension;
  if (hfarray_rank(h) != 1 || hfarray_size(h, 0) != d)
    kernel_error(d == 3 ? vertex_hfarray_three : vertex_hfarray_two);
  if (hfarray_lower(h, 0) != 1)
    kernel_error(d == 3 ? vertex_hfarray_origin_three : vertex_hfarray_origin_two);
  return hfarray_point(hfarray_data(h), 0, d);
}

// ---- POINTS ----

bool is_point_argument(Dag d) {
  // Decides where points end and options begin: a leading FAIL or infinity takes a place among the
  // points instead of being read as an option.
  return d.type() == LIST || d.type() == HFARRAY || is_missing_mark(d);
}

// Arguments are points up to the first one that cannot be a point, and options after that. Three
// vertex LISTs and one option give points = 3, with options read from argument 4. A rank 2 hfarray
// is a single argument, so its options start at argument 2.
void element_points(Dag args) {
  std::uint32_t n = conv_arg_count(args);
  std::uint32_t points = 0;
  while (points < n && is_point_argument(args.op(points + 1))) ++points;
  if (points == 0) return;
  Dag first = args.op(1);
  // A two-dimensional hfarray first holds every point, one a row.
  bool rows = first.type() == HFARRAY && hfarray_rank(first) == 2;
  // Only the first argument can be a table of points. A rank 2 hfarray after a plain vertex
  // reaches conv_convert_vertex, which refuses its rank.
  if (rows && points > 1) kernel_error(points_hfarray_twice);
  int d = conv_current.dimension;
  std::int32_t count = checked_count(rows ? hfarray_rows(first, d, points_hfarray_shape) : points);
  auto** vertices = conv_new<PlotPoint*>(static_cast<std::size_t>(count));
  BoxBuilder box;
  for (std::int32_t i = 0; i < count; ++i) {
    if (rows) {
      // A row's coordinates lie side by side, so row i starts at element i * d: in a 3-D plot row
      // 2 is elements 6, 7 and 8.
      vertices[i] = hfarray_point(hfarray_data(first), static_cast<std::uint64_t>(i) * d, d);
    } else {
      Dag p = args.op(static_cast<std::uint32_t>(i) + 1);
      // The test here is needed for the NAME infinity, which conv_convert_vertex refuses as a
      // whole vertex. A missing point keeps its slot and is part of the count used for colours.
      vertices[i] = is_missing_mark(p) ? nullptr : conv_convert_vertex(p);
    }
    box.add(vertices[i]);
  }
  // The frame has no new object yet, so an element whose points are all missing disappears and its
  // options go unread.
  if (!box.any) return;
  PlotObject* object = new_object(PLOT_POINTS);
  object->data.points.count = count;
  object->data.points.points = vertices;
  finish_object(object, box, args, points + 1, count);
}

// ---- CURVES and POLYGONS: one vertex pool, one index list per LIST or hfarray ----

bool is_vertex_list(Dag d) { return d.type() == LIST || d.type() == HFARRAY; }

// The vertex count of one curve or polygon: a LIST's entries or a two-dimensional hfarray's rows.
std::uint32_t vertex_list_length(Dag d, const char* hfarray_message) {
  // This also validates the shape of an hfarray, so the counting pass of element_lists rejects a
  // bad one before an object is made.
  if (d.type() == HFARRAY) return hfarray_rows(d, conv_current.dimension, hfarray_message);
  return conv_arg_count(conv_list_entries(d));
}

// Works in two passes: the first counts vertices to size one shared pool, the second converts them
// and gives each curve or polygon a list of pool positions. Lists of 3 and 2 vertices fill a pool
// of 5, with indices 0, 1, 2 and 3, 4. Both passes must count alike or the second would run past
// the pool.
void element_lists(Dag args, std::int32_t kind, const char* hfarray_message) {
  std::uint32_t n = conv_arg_count(args);
  std::uint32_t lists = 0;
  std::uint64_t vertex_count = 0;
  for (; lists < n && is_vertex_list(args.op(lists + 1)); ++lists)
    vertex_count += vertex_list_length(args.op(lists + 1), hfarray_message);
  // The object joins the frame before a vertex is converted, so, unlike in POINTS or MESH, an
  // element with no present vertex still leaves an object behind.
  PlotObject* object = new_object(kind);
  PlotListsData& data = object->data.lists;
  data.vertex_count = checked_count(vertex_count);
  data.list_count = static_cast<std::int32_t>(lists);
  data.vertices = conv_new<PlotPoint*>(vertex_count);
  BoxBuilder box;
  PlotIndexList* last = nullptr;
  std::int32_t next_vertex = 0;
  int d = conv_current.dimension;
  for (std::uint32_t i = 0; i < lists; ++i) {
    Dag vertices = args.op(i + 1);
    std::uint32_t count = vertex_list_length(vertices, hfarray_message);
    bool rows = vertices.type() == HFARRAY;
    auto* list = conv_new<PlotIndexList>();
    list->count = static_cast<std::int32_t>(count);
    list->indices = conv_new<std::int32_t>(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      PlotPoint* p = rows ? hfarray_point(hfarray_data(vertices), std::uint64_t{k} * d, d)
                          : conv_convert_vertex(conv_list_entries(vertices).op(k + 1));
      // A missing vertex is stored as null and still uses up an index, so the list keeps a gap
      // there instead of closing up.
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
  // Colours are counted per curve or polygon here, not per vertex.
  finish_object(object, box, args, lists + 1, static_cast<std::int32_t>(lists));
}

void element_curves(Dag args) { element_lists(args, PLOT_CURVES, curve_hfarray_shape); }
void element_polygons(Dag args) { element_lists(args, PLOT_POLYGONS, polygon_hfarray_shape); }

// ---- MESH ----

// The rows of a LIST of equally long row LISTs: true with their count and length.
bool rectangular_rows(Dag d, std::uint32_t* rows, std::uint32_t* columns) {
  // An empty LIST passes with zero rows and columns, and the callers then find no cells. The
  // outputs may be partly set on false, so read them only after true.
  if (d.type() != LIST) return false;
  Dag entries = conv_list_entries(d);
  *rows = conv_arg_count(entries);
  *columns = 0;
  for (std::uint32_t i = 1; i <= *rows; ++i) {
    Dag row = entries.op(i);
    if (row.type() != LIST) return false;
    std::uint32_t length = conv_arg_count(conv_list_entries(row));
    if (i == 1) *columns = length;
    if (length != *columns) return false;
  }
  return true;
}

void element_mesh(Dag args) {
  if (conv_arg_count(args) == 0) return;
  Dag mesh = args.op(1);
  bool from_hfarray = mesh.type() == HFARRAY;
  std::uint32_t m = 0, n = 0;
  if (from_hfarray) {
    if (!hfarray_from_one(mesh, 3) || hfarray_size(mesh, 2) != 3) kernel_error(mesh_hfarray_shape);
    m = static_cast<std::uint32_t>(hfarray_size(mesh, 0));
    n = static_cast<std::uint32_t>(hfarray_size(mesh, 1));
  } else if (!rectangular_rows(mesh, &m, &n)) {
    kernel_error(mesh_shape);
  }
  std::int32_t cells = checked_count(std::uint64_t{m} * n);
  auto** points = conv_new<PlotPoint*>(static_cast<std::size_t>(cells));
  BoxBuilder box;
  for (std::uint32_t i = 0; i < m; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      // Cells run row by row: with 4 columns, row 2 and column 1 is cell 9, whose coordinates in
      // an hfarray start at element 27.
      std::uint64_t cell = std::uint64_t{i} * n + j;
      PlotPoint* p = from_hfarray ? hfarray_point(hfarray_data(mesh), cell * 3, 3)
                                  : conv_convert_vertex(conv_list_entries(conv_list_entries(mesh).op(i + 1)).op(j + 1));
      points[cell] = p;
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
  if (d.type() != RANGE || !dag_is_number(d.op(1)) || !dag_is_number(d.op(2))) kernel_error(grid_shape);
  *low = conv_number_value(d.op(1));
  *high = conv_number_value(d.op(2));
  // Equal ends pass; only a reversed range such as 3..1 is refused.
  if (*low > *high) kernel_error(grid_order);
}

// Takes an x range, a y range and a table of heights. No arguments make no object, but one or two
// are an error. Only heights are stored per cell; the ranges survive solely as the x and y ends of
// the object's box.
void element_grid(Dag args) {
  std::uint32_t count = conv_arg_count(args);
  if (count == 0) return;
  if (count < 3) kernel_error(grid_shape);
  double x0, x1, y0, y1;
  grid_range(args.op(1), &x0, &x1);
  grid_range(args.op(2), &y0, &y1);
  Dag values = args.op(3);
  bool from_hfarray = values.type() == HFARRAY;
  std::uint32_t m = 0, n = 0;
  if (from_hfarray) {
    if (!hfarray_from_one(values, 2)) kernel_error(grid_hfarray_shape);
    m = static_cast<std::uint32_t>(hfarray_size(values, 0));
    n = static_cast<std::uint32_t>(hfarray_size(values, 1));
  } else if (!rectangular_rows(values, &m, &n)) {
    kernel_error(grid_shape);
  }
  std::int32_t cells = checked_count(std::uint64_t{m} * n);
  PlotGridData grid{conv_new<std::uint8_t>(static_cast<std::size_t>(cells)), static_cast<std::int32_t>(m),
                    static_cast<std::int32_t>(n), conv_new<double>(static_cast<std::size_t>(cells))};
  // Only the z range of this builder is used, so x and y are fed zeros.
  BoxBuilder heights;
  for (std::uint32_t i = 0; i < m; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      std::uint64_t cell = std::uint64_t{i} * n + j;
      double z;
      if (from_hfarray) {
        z = hfarray_get(hfarray_data(values), cell);
      } else {
        Dag v = conv_list_entries(conv_list_entries(values).op(i + 1)).op(j + 1);
        if (is_missing_mark(v)) continue;
        if (!dag_is_number(v)) kernel_error(grid_shape);
        z = conv_number_value(v);
      }
      // NaN is an hfarray's FAIL; an infinity is as absent as the NAME infinity.
      if (!std::isfinite(z)) continue;
      // Set only for a finite height, so this flag, not the number in values, tells whether a cell
      // has data.
      grid.present[cell] = 1;
      grid.values[cell] = z;
      heights.add(0, 0, z);
    }
  }
  if (!heights.any) return;
  PlotObject* object = new_object(PLOT_GRID);
  object->data.grid = grid;
  BoxBuilder box;
  // Two opposite corners make the box. Ranges 0..2 and 1..4 with heights from -1 to 5 give (0, 1,
  // -1) and (2, 4, 5).
  box.add(x0, y0, heights.box.zmin);
  box.add(x1, y1, heights.box.zmax);
  finish_object(object, box, args, 4, cells);
}

// ---- ISOSURFACE ----

// One lattice entry: false when it is skipped.
bool lattice_entry(Dag e, PlotPoint** point, double* value) {
  // Coordinates are checked before the value, so one that is not a number is an error even when
  // the value is missing. The NAME infinity is accepted only as the value.
  if (is_fail(e)) return false;
  if (e.type() != LIST || conv_arg_count(conv_list_entries(e)) != 4) kernel_error(isosurface_shape);
  Dag xyzv = conv_list_entries(e);
  double c[3];
  for (std::uint32_t k = 0; k < 3; ++k) {
    if (!dag_is_number(xyzv.op(k + 1))) kernel_error(isosurface_shape);
    c[k] = conv_number_value(xyzv.op(k + 1));
  }
  Dag v = xyzv.op(4);
  if (is_missing_mark(v)) return false;
  if (!dag_is_number(v)) kernel_error(isosurface_shape);
  *value = conv_number_value(v);
  if (!std::isfinite(*value) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
    return false;
  *point = new_point(c);
  return true;
}

// Lattice entry k of an NxMxLx4 hfarray: false when it is skipped (a NaN or an infinity in it).
bool hfarray_lattice_entry(const Word* data, std::uint64_t k, PlotPoint** point, double* value) {
  double c[3];
  // An entry is four consecutive elements, three coordinates and then the value: entry 5 is
  // elements 20 to 23.
  for (std::uint64_t i = 0; i < 3; ++i) c[i] = hfarray_get(data, 4 * k + i);
  *value = hfarray_get(data, 4 * k + 3);
  if (!std::isfinite(*value) || !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
    return false;
  *point = new_point(c);
  return true;
}

void element_isosurface(Dag args) {
  if (conv_arg_count(args) == 0) kernel_error(isosurface_shape);
  Dag lattice = args.op(1);
  bool from_hfarray = lattice.type() == HFARRAY;
  std::uint32_t l = 0, m = 0, n = 0;
  if (from_hfarray) {
    if (!hfarray_from_one(lattice, 4) || hfarray_size(lattice, 3) != 4)
      kernel_error(isosurface_hfarray_shape);
    l = static_cast<std::uint32_t>(hfarray_size(lattice, 0));
    m = static_cast<std::uint32_t>(hfarray_size(lattice, 1));
    n = static_cast<std::uint32_t>(hfarray_size(lattice, 2));
  } else {
    // The first call sees planes as rows and so fixes l and m. The loop takes n from the first
    // plane and holds the other planes to it.
    if (!rectangular_rows(lattice, &l, &m)) kernel_error(isosurface_shape);
    for (std::uint32_t i = 0; i < l; ++i) {
      std::uint32_t rows = 0, columns = 0;
      if (!rectangular_rows(conv_list_entries(lattice).op(i + 1), &rows, &columns)) kernel_error(isosurface_shape);
      if (i == 0) n = columns;
      if (rows != m || columns != n) kernel_error(isosurface_shape);
    }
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
    for (std::uint32_t j = 0; j < m; ++j) {
      // k equals (i * m + j) * n + h, so the last entry of a 2 by 3 by 4 lattice has k = 23. It is
      // stepped in the loop header so that it also advances past skipped entries.
      for (std::uint32_t h = 0; h < n; ++h, ++k) {
        PlotPoint* p = nullptr;
        double value = 0;
        bool present;
        if (from_hfarray) {
          present = hfarray_lattice_entry(hfarray_data(lattice), k, &p, &value);
        } else {
          Dag row = conv_list_entries(conv_list_entries(conv_list_entries(lattice).op(i + 1)).op(j + 1));
          present = lattice_entry(row.op(h + 1), &p, &value);
        }
        if (!present) continue;
        data.points[k] = p;
        data.values[k] = value;
        box.add(p);
        (value >= 0 ? inside : outside) = true;
      }
    }
  }
  // The object is kept only when values lie on both sides of zero, with 0 itself counted as
  // inside. Values 0 and 2 alone make no object; 0 and -1 do.
  if (!inside || !outside) return;
  PlotObject* object = new_object(PLOT_ISOSURFACE);
  object->data.isosurface = data;
  finish_object(object, box, args, 2, cells);
}

// ---- TEXT ----

constexpr PlotKeyword ALIGNMENTS[] = {
    {"ALIGNABOVE", ALIGN_ABOVE}, {"ALIGNBELOW", ALIGN_BELOW},
    {"ALIGNLEFT", ALIGN_LEFT},   {"ALIGNRIGHT", ALIGN_RIGHT}};

// The default case serves ALIGN_RIGHT, the one bit of ALIGNMENTS not named above it.
std::int32_t opposite_alignment(std::int32_t bit) {
  switch (bit) {
    case ALIGN_ABOVE: return ALIGN_BELOW;
    case ALIGN_BELOW: return ALIGN_ABOVE;
    case ALIGN_LEFT: return ALIGN_RIGHT;
    default: return ALIGN_LEFT;
  }
}

void element_text(Dag args) {
  std::uint32_t n = conv_arg_count(args);
  if (n < 2 || args.op(1).type() != LIST || !dag_is_symbol(args.op(2))) kernel_error(text_arguments);
  // The text needs a place: a location with a missing coordinate cannot hold it.
  PlotPoint* anchor = conv_convert_vertex(args.op(1));
  if (anchor == nullptr) kernel_error(text_arguments);
  PlotObject* object = new_object(PLOT_TEXT);
  PlotTextData& text = object->data.text;
  text.text = conv_copy_text(names_symbol_text(args.op(2)));
  text.anchor = anchor;
  std::uint32_t next = 3;
  // Alignment NAMEs must directly follow the text. The first argument that is not one ends the
  // loop, and next then marks the first option.
  for (; next <= n; ++next) {
    const char* name = conv_name_text(args.op(next));
    std::int32_t bit = name == nullptr ? -1 : conv_keyword_code(ALIGNMENTS, name);
    if (bit < 0) break;
    // The later of two opposite alignments wins: with ALIGN_ABOVE (8) set, ALIGNBELOW gives (8 |
    // 4) & ~8 = 4. Bits of the other axis stay, so left and above combine to 9.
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

// Gives null for a name not in the table, so test the result before calling it.
PlotElementHandler conv_find_object_element(const char* name) {
  return conv_find_element_handler(OBJECT_ELEMENTS, std::size(OBJECT_ELEMENTS), name);
}

// Null means a missing vertex, which most callers store as a gap and element_text refuses. A whole
// vertex may be FAIL, but anything else that is neither a LIST nor an HFARRAY is an error.
PlotPoint* conv_convert_vertex(Dag vertex) {
  if (vertex.type() == HFARRAY) return hfarray_vertex(vertex);
  if (is_fail(vertex)) return nullptr;
  if (vertex.type() != LIST) kernel_error(non_numeric_vertex);
  int d = conv_current.dimension;
  Dag entries = conv_list_entries(vertex);
  if (conv_arg_count(entries) != static_cast<std::uint32_t>(d))
    kernel_error(d == 3 ? vertex_three : vertex_two);
  double c[3] = {0, 0, 0};
  bool missing = false, non_numeric = false;
  for (int k = 0; k < d; ++k) {
    Dag e = entries.op(k + 1);
    if (dag_is_number(e)) {
      c[k] = conv_number_value(e);
      // A coordinate too large for a double is as missing as infinity itself.
      if (!std::isfinite(c[k])) missing = true;
    } else if (is_missing_mark(e)) {
      missing = true;
    } else {
      non_numeric = true;
    }
  }
  // The verdict waits for the whole vertex because a missing coordinate outranks a non-numeric one
  // in either order: [a, infinity] and [infinity, a] both give null, while [a, 1] is an error.
  if (non_numeric && !missing) kernel_error(non_numeric_vertex);
  if (missing) return nullptr;
  return new_point(c);
}

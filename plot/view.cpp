// View boxes and the 2-D and 3-D view transforms of a frame.
#include "plot/view.h"

#include <cmath>

namespace {

// Picks the box of data that a frame shows and builds the transform carrying data coordinates into
// a normalised view: a matrix in 3-D, a centre and divisors in 2-D. Both view_transform functions
// begin with frame_view_box, which settles the view options and frame scaling. The 3-D path
// multiplies scale, rotations and a z flip onto a first translation, measures the turned box to
// recentre it, and puts in the perspective distance last. The transform_frame_points functions
// then change the vertices in place, so a second run on the same primitives would transform them
// twice.
constexpr double VIEW_PI = 3.1415926535897;
constexpr double VIEW_QUARTER_TURN = 1.57079632679485;
constexpr double VIEW_ANGLE_NUDGE = 0.001;  // keeps the view off the axes
constexpr double VIEW_ZERO_EXTENT = 1e-6;   // of the largest extent
constexpr double VIEW_PERSPECTIVE_MARGIN = 0.01;

ViewBox from_plot_view(const PlotView& view) {
  return {view.xmin, view.ymin, view.zmin, view.xmax, view.ymax, view.zmax};
}

ViewBox from_bounds(const PlotBox& box) {
  return {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
}

ViewBox frame_box_or_view(const PlotFrame* frame) {
  return frame->options.view != nullptr ? from_plot_view(*frame->options.view)
                                        : from_bounds(frame->box);
}

// A frame scaling of 0 defers to the plot. Any other frame value decides alone, so a frame value
// of 2 is unconstrained even when the plot says 1.
bool constrained(const PlotRecord* plot, const PlotFrame* frame) {
  std::int32_t scaling = frame != nullptr ? frame->options.scaling : 0;
  return scaling == 1 || (scaling == 0 && plot->options.scaling == 1);
}

// The bits of i choose the high side of x, y and z: i = 5 (binary 101) gives xmax, ymin, zmax.
void corners(const ViewBox& box, Vertex out[8]) {
  for (int i = 0; i < 8; ++i) {
    out[i].x = (i & 1) ? box.xmax : box.xmin;
    out[i].y = (i & 2) ? box.ymax : box.ymin;
    out[i].z = (i & 4) ? box.zmax : box.zmin;
    out[i].colour = 0;
  }
}

// The extent of the transformed corners of a box.
ViewBox transformed_extent(const ViewMatrix* matrix, const ViewBox& box) {
  Vertex c[8];
  corners(box, c);
  ViewBox out{};
  for (int i = 0; i < 8; ++i) {
    transform_point(matrix, &c[i]);
    if (i == 0 || c[i].x < out.xmin) out.xmin = c[i].x;
    if (i == 0 || c[i].x > out.xmax) out.xmax = c[i].x;
    if (i == 0 || c[i].y < out.ymin) out.ymin = c[i].y;
    if (i == 0 || c[i].y > out.ymax) out.ymax = c[i].y;
    if (i == 0 || c[i].z < out.zmin) out.zmin = c[i].z;
    if (i == 0 || c[i].z > out.zmax) out.zmax = c[i].z;
  }
  return out;
}

void multiply_by(ViewMatrix* m, void (*build)(ViewMatrix*, double), double angle) {
  ViewMatrix n;
  build(&n, angle);
  plot_matrix_multiply(m, &n);
}

}  // namespace

// Starting from a copy of a leaves a's z pair in the result when with_z is 0.
void box_union(int with_z, const ViewBox* a, const ViewBox* b, ViewBox* out) {
  ViewBox r = *a;
  r.xmin = std::fmin(a->xmin, b->xmin);
  r.xmax = std::fmax(a->xmax, b->xmax);
  r.ymin = std::fmin(a->ymin, b->ymin);
  r.ymax = std::fmax(a->ymax, b->ymax);
  if (with_z) {
    r.zmin = std::fmin(a->zmin, b->zmin);
    r.zmax = std::fmax(a->zmax, b->zmax);
  }
  *out = r;
}

// With own views the order is the frame's view, the plot's view, the frame's bounds. Otherwise the
// plot's view wins, then the plot's bounds for fewer than two frames, then the union over all
// frames, which gives every frame the same box.
void frame_view_box(const PlotRecord* plot, const PlotFrame* frame, ViewBox* box) {
  if (plot->frame_scaling == PLOT_FRAMES_OWN_VIEW && frame != nullptr) {
    if (frame->options.view != nullptr) {
      *box = from_plot_view(*frame->options.view);
    } else if (plot->options.view != nullptr) {
      *box = from_plot_view(*plot->options.view);
    } else {
      *box = from_bounds(frame->box);
    }
  } else if (plot->options.view != nullptr) {
    *box = from_plot_view(*plot->options.view);
  } else if (plot->frame_count < 2 || plot->first_frame == nullptr) {
    *box = from_bounds(plot->box);
  } else {
    *box = frame_box_or_view(plot->first_frame);
    for (const PlotFrame* f = plot->first_frame->next; f != nullptr; f = f->next) {
      ViewBox other = frame_box_or_view(f);
      box_union(1, box, &other, box);
    }
  }
  // Outside 3-D the z pair is forced to 0, whatever the chosen view or bounds held.
  if (plot->dimension != 3) box->zmin = box->zmax = 0;
}

void plot_matrix_identity(ViewMatrix* m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m->m[i][j] = i == j ? 1 : 0;
  }
}

void plot_matrix_scale(ViewMatrix* m, double sx, double sy, double sz) {
  plot_matrix_identity(m);
  m->m[0][0] = sx;
  m->m[1][1] = sy;
  m->m[2][2] = sz;
}

void plot_matrix_translation(ViewMatrix* m, double tx, double ty, double tz) {
  plot_matrix_identity(m);
  m->m[3][0] = tx;
  m->m[3][1] = ty;
  m->m[3][2] = tz;
}

// A positive angle turns +x towards +y: with a quarter turn the row (1, 0, 0) becomes (0, 1, 0).
void plot_matrix_rotation_z(ViewMatrix* m, double angle) {
  plot_matrix_identity(m);
  double c = std::cos(angle), s = std::sin(angle);
  m->m[0][0] = c;
  m->m[0][1] = s;
  m->m[1][0] = -s;
  m->m[1][1] = c;
}

// A positive angle turns +z towards +x, so a quarter turn takes (0, 0, 1) to (1, 0, 0).
void plot_matrix_rotation_y(ViewMatrix* m, double angle) {
  plot_matrix_identity(m);
  double c = std::cos(angle), s = std::sin(angle);
  m->m[0][0] = c;
  m->m[0][2] = -s;
  m->m[2][0] = s;
  m->m[2][2] = c;
}

void plot_matrix_flip_z(ViewMatrix* m) {
  plot_matrix_identity(m);
  m->m[2][2] = -1;
}

void plot_matrix_multiply(ViewMatrix* m, const ViewMatrix* n) {
  // The perspective distance is no matrix element: it rides along unchanged.
  double distance = m->m[0][3];
  // Both operands are copied before m is written, so m and n may be the same matrix. A distance
  // held in n is dropped; only the one in m survives.
  ViewMatrix a = *m;
  a.m[0][3] = 0;
  ViewMatrix b = *n;
  b.m[0][3] = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      m->m[i][j] = sum;
    }
  }
  m->m[0][3] = distance;
}

void transform_point(const ViewMatrix* matrix, Vertex* vertex) {
  const auto& m = matrix->m;
  double x = vertex->x, y = vertex->y, z = vertex->z;
  double w = m[3][3];
  double tx = (x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]) / w;
  double ty = (x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]) / w;
  double tz = (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / w;
  double distance = m[0][3];
  // Points at tz = 0 keep their size and larger tz shrinks them: with distance 10 and tz 10, x and
  // y are halved. The affine part must come first, since depth is measured in view coordinates.
  if (distance != 0) {
    double depth = distance + tz;
    tx = distance * tx / depth;
    ty = distance * ty / depth;
    tz = distance * tz / depth;
  }
  vertex->x = tx;
  vertex->y = ty;
  vertex->z = tz;
}

void view_transform_3d(const PlotRecord* plot, const PlotFrame* frame, ViewMatrix* matrix,
                       ViewBox* window) {
  ViewBox b;
  frame_view_box(plot, frame, &b);
  ViewMatrix step;
  plot_matrix_translation(matrix, -(b.xmin + b.xmax) / 2, -(b.zmin + b.zmax) / 2, -b.zmin);

  double ex = b.xmax - b.xmin, ey = b.ymax - b.ymin, ez = b.zmax - b.zmin;
  double e = std::fmax(ex, std::fmax(ey, ez));
  // A flat dimension gets a tiny extent to keep its scale finite. Extents 4, 2, 0 give ez = 4e-6
  // and scales 0.5, 1 and 500000; when all three are zero, e = 1 stands in.
  if (e == 0) e = 1;
  if (ex == 0) ex = e * VIEW_ZERO_EXTENT;
  if (ey == 0) ey = e * VIEW_ZERO_EXTENT;
  if (ez == 0) ez = e * VIEW_ZERO_EXTENT;
  double sx = 2 / ex, sy = 2 / ey, sz = 2 / ez;
  // The smallest factor makes the largest extent span 2 and the others less, so a flat dimension's
  // huge factor never wins.
  if (constrained(plot, frame)) sx = sy = sz = std::fmin(sx, std::fmin(sy, sz));
  plot_matrix_scale(&step, sx, sy, sz);
  plot_matrix_multiply(matrix, &step);

  // The orientation is taken whole from the frame or from the plot; the two are not mixed field by
  // field.
  const PlotOrientation* orientation =
      frame != nullptr && frame->options.orientation != nullptr ? frame->options.orientation
                                                                : plot->options.orientation;
  double a1 = VIEW_DEFAULT_ANGLE, a2 = VIEW_DEFAULT_ANGLE, r = VIEW_DEFAULT_DISTANCE;
  if (orientation != nullptr) {
    a1 = orientation->first_angle;
    a2 = orientation->second_angle;
    r = orientation->distance;
  }
  // The order matters, as each product applies after the ones before it: the second angle about z,
  // then the first about the turned y axis. The angles are degrees, so 45 becomes about -0.7844
  // radians with the nudge.
  multiply_by(matrix, plot_matrix_rotation_z, -a2 * VIEW_PI / 180 + VIEW_ANGLE_NUDGE);
  multiply_by(matrix, plot_matrix_rotation_y, -a1 * VIEW_PI / 180 + VIEW_ANGLE_NUDGE);
  // This turn maps (x, y) to (y, -x).
  multiply_by(matrix, plot_matrix_rotation_z, -VIEW_QUARTER_TURN);
  plot_matrix_flip_z(&step);
  plot_matrix_multiply(matrix, &step);

  // The distance is still 0 here, so the extent is that of the plain affine image. Recentring by
  // it puts the middle of x and y at 0 and the lowest z at 0, which the perspective division
  // relies on.
  ViewBox t = transformed_extent(matrix, b);
  plot_matrix_translation(&step, -(t.xmin + t.xmax) / 2, -(t.ymin + t.ymax) / 2, -t.zmin);
  plot_matrix_multiply(matrix, &step);

  std::int32_t kind = frame != nullptr ? frame->options.projection_kind : 0;
  // A frame kind of 0 defers to the plot. The distance grows with the turned box: r = 1 with a
  // width of 2 and a height of 3 gives 1.01 * 2 * 5 = 10.1.
  if (kind == 2 || (kind == 0 && plot->options.projection_kind == 2)) {
    matrix->m[0][3] =
        (r + VIEW_PERSPECTIVE_MARGIN) * 2 * ((t.xmax - t.xmin) + (t.ymax - t.ymin));
  }
  // Measured again, because the recentring and the perspective have changed the extent since t.
  if (window != nullptr) *window = transformed_extent(matrix, b);
}

void view_transform_2d(const PlotRecord* plot, const PlotFrame* frame, ViewMapping* mapping,
                       ViewBox* window) {
  ViewBox b;
  frame_view_box(plot, frame, &b);
  double cx = (b.xmin + b.xmax) / 2, cy = (b.ymin + b.ymax) / 2;
  double hx = b.xmax - cx, hy = b.ymax - cy;
  double sx, sy;
  // The half extents serve as divisors, so a zero one borrows from the other axis, or 1 when the
  // box is a single point.
  if (hy != 0) {
    sy = hy;
  } else if (hx != 0) {
    sy = hx;
  } else {
    sy = 1;
  }
  sx = hx != 0 ? hx : sy;
  // These are divisors, so the larger one is shared, where the 3-D path takes the smallest factor.
  // A box of 10 by 4 gets 5 for both, and its window spans -1 to 1 in x and -0.4 to 0.4 in y.
  if (constrained(plot, frame)) sx = sy = std::fmax(sx, sy);
  *mapping = {cx, cy, sx, sy};
  if (window != nullptr) {
    *window = ViewBox{(b.xmin - cx) / sx, (b.ymin - cy) / sy, 0, (b.xmax - cx) / sx,
                      (b.ymax - cy) / sy, 0};
  }
}

void transform_frame_points_3d(FramePrimitives* primitives, const ViewMatrix* matrix) {
  for (VertexPool* pool = primitives->pools; pool != nullptr; pool = pool->next) {
    for (std::int32_t i = 0; i < pool->count; ++i) {
      if (pool->vertices[i] != nullptr) transform_point(matrix, pool->vertices[i]);
    }
  }
  // The new bounds enclose the transformed old box, not the points themselves, so they can be
  // looser than the vertices need.
  ViewBox box{primitives->xmin, primitives->ymin, primitives->zmin,
              primitives->xmax, primitives->ymax, primitives->zmax};
  ViewBox t = transformed_extent(matrix, box);
  primitives->xmax = t.xmax;
  primitives->xmin = t.xmin;
  primitives->ymax = t.ymax;
  primitives->ymin = t.ymin;
  primitives->zmax = t.zmax;
  primitives->zmin = t.zmin;
}

// Only x and y of the vertices change; z and the bounds stored in primitives stay in data
// coordinates.
void transform_frame_points_2d(FramePrimitives* primitives, const ViewMapping* mapping) {
  for (VertexPool* pool = primitives->pools; pool != nullptr; pool = pool->next) {
    for (std::int32_t i = 0; i < pool->count; ++i) {
      Vertex* v = pool->vertices[i];
      if (v == nullptr) continue;
      v->x = (v->x - mapping->cx) / mapping->sx;
      v->y = (v->y - mapping->cy) / mapping->sy;
    }
  }
}

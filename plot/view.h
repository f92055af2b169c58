// View boxes and the 2-D and 3-D view transforms of a frame.
#pragma once

#include "kernel/plotxfer/plot_record.h"
#include "plot/frame_primitives.h"

// The orientation of a 3-D plot that gives none.
constexpr double VIEW_DEFAULT_ANGLE = 45;
constexpr double VIEW_DEFAULT_DISTANCE = 1;

// A box in the order of the VIEW option.
struct ViewBox {
  double xmin, ymin, zmin, xmax, ymax, zmax;
};

// Row-vector matrix: a point is the row (x, y, z, 1), the translation is the fourth row.
// m[0][3] is no matrix element: when nonzero it is the perspective distance.
struct ViewMatrix {
  double m[4][4];
};

struct ViewMapping {
  double cx, cy, sx, sy;
};

void frame_view_box(const PlotRecord* plot, const PlotFrame* frame, ViewBox* box);
// out = the smallest box holding a and b; the z pair only when with_z; out may be a or b.
void box_union(int with_z, const ViewBox* a, const ViewBox* b, ViewBox* out);

void view_transform_3d(const PlotRecord* plot, const PlotFrame* frame, ViewMatrix* matrix,
                       ViewBox* window);
void view_transform_2d(const PlotRecord* plot, const PlotFrame* frame, ViewMapping* mapping,
                       ViewBox* window);

void transform_point(const ViewMatrix* matrix, Vertex* vertex);
void transform_frame_points_3d(FramePrimitives* primitives, const ViewMatrix* matrix);
void transform_frame_points_2d(FramePrimitives* primitives, const ViewMapping* mapping);

void plot_matrix_identity(ViewMatrix* m);
void plot_matrix_scale(ViewMatrix* m, double sx, double sy, double sz);
void plot_matrix_translation(ViewMatrix* m, double tx, double ty, double tz);
void plot_matrix_rotation_z(ViewMatrix* m, double angle);
void plot_matrix_rotation_y(ViewMatrix* m, double angle);
void plot_matrix_flip_z(ViewMatrix* m);
// m = m * n: n applies after m.
void plot_matrix_multiply(ViewMatrix* m, const ViewMatrix* n);

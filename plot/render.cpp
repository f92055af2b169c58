// The render entries: primitives per frame, the view of each frame, then frame after frame
// through the device.
#include "plot/render.h"

#include "plot/axes.h"
#include "plot/driver_main.h"
#include "plot/lighting.h"
#include "plot/hidden_sweep.h"
#include "plot/limits.h"
#include "plot/view.h"

namespace {

// Draws a plot frame by frame through a device, in a 3-D or a 2-D pipeline chosen by plot_render.
// Each pipeline first turns the plot into one primitive record per frame, so the frame list and
// the primitive list are walked in step. Unless frames have their own views, a pass over all
// frames first unites their windows, because the common window must be known before the first
// frame is drawn. Frames are then transformed, drawn and given axes until the device asks to stop.
bool dark_background(const PlotDevice* device) { return device->background == 0; }

void set_window(PlotDevice* device, const ViewBox& window) {
  device->set_window(device, window.xmin, window.xmax, window.ymin, window.ymax);
}

// Allocates one entry per frame, and one even for a plot without frames, so that a null result can
// only mean failure.
template <typename T>
T* frame_table(Arena* arena, std::int32_t frames) {
  T* table = plot_alloc_array<T>(arena, static_cast<std::size_t>(frames > 0 ? frames : 1));
  if (table == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return table;
}

std::int32_t count_frames(const PlotRecord* plot) {
  std::int32_t n = 0;
  for (const PlotFrame* frame = plot->first_frame; frame != nullptr; frame = frame->next) ++n;
  return n;
}

// The lists of a frame in the emitter's order.
void emit_lists(PlotDevice* device, FramePrimitives* primitives) {
  // These arrays are fixed in size, and the clamp on n below keeps the copy inside them.
  double xs[PLOT_EMIT_MAX_VERTICES];
  double ys[PLOT_EMIT_MAX_VERTICES];
  for (PolygonPrimitive* p = primitives->polygons; p != nullptr; p = p->next) {
    int n = p->count < PLOT_EMIT_MAX_VERTICES ? p->count : PLOT_EMIT_MAX_VERTICES;
    for (int k = 0; k < n; ++k) {
      xs[k] = p->vertices[k]->x;
      ys[k] = p->vertices[k]->y;
    }
    device->polygon(device, n, xs, ys, p->colour);
  }
  // Lines, points and texts follow the polygons, so on a device that paints over earlier output
  // they stay visible on top of the fills.
  for (LinePrimitive* l = primitives->lines; l != nullptr; l = l->next) {
    device->line(device, l->first->x, l->first->y, l->second->x, l->second->y, l->colour);
  }
  for (PointPrimitive* p = primitives->points; p != nullptr; p = p->next) {
    device->point(device, p->vertex->x, p->vertex->y, p->colour);
  }
  for (TextPrimitive* t = primitives->texts; t != nullptr; t = t->next) {
    device->text(device, t->anchor->x, t->anchor->y, t->text, t->alignment, t->colour, t->font);
  }
}

}  // namespace

// Coordinates go out as they stand in the vertices, so the frame's points must have been
// transformed before this call.
void emit_frame_primitives(PlotDevice* device, FramePrimitives* primitives) {
  emit_lists(device, primitives);
}

// Works in three passes: the common window, then transform and lighting for all frames, then
// drawing. The matrices are kept per frame because the axes need them again in the last pass.
void plot_render_3d(Arena* arena, PlotDevice* device, PlotRecord* plot) {
  FramePrimitives* all = plot_to_primitives(plot, arena, dark_background(device));
  bool own_views = plot->frame_scaling == PLOT_FRAMES_OWN_VIEW;
  std::int32_t frames = count_frames(plot);
  auto* matrices = frame_table<ViewMatrix>(arena, frames);
  auto* windows = frame_table<ViewBox>(arena, frames);

  ViewBox common{};
  if (!own_views) {
    std::int32_t k = 0;
    for (PlotFrame* frame = plot->first_frame; frame != nullptr; frame = frame->next, ++k) {
      ViewMatrix matrix;
      ViewBox window;
      view_transform_3d(plot, frame, &matrix, &window);
      // The first window is copied rather than united, since the zeroed box would otherwise pull
      // the origin into the result.
      if (k == 0) {
        common = window;
      } else {
        box_union(1, &common, &window, &common);
      }
    }
  }

  std::int32_t k = 0;
  FramePrimitives* primitives = all;
  for (PlotFrame* frame = plot->first_frame; frame != nullptr && primitives != nullptr;
       frame = frame->next, primitives = primitives->next, ++k) {
    // Table slot k belongs to the k-th frame; count_frames sized both tables, so k stays in range.
    // The matrix must be filled before the points are transformed with it.
    view_transform_3d(plot, frame, &matrices[k], &windows[k]);
    transform_frame_points_3d(primitives, &matrices[k]);
    apply_lighting(plot, frame, primitives);
  }

  k = 0;
  primitives = all;
  for (PlotFrame* frame = plot->first_frame; frame != nullptr && primitives != nullptr;
       frame = frame->next, primitives = primitives->next, ++k) {
    device->frame_begin(device, primitives);
    set_window(device, own_views ? windows[k] : common);
    // The sweep is needed only where polygons can hide something; a frame of just lines, points
    // and texts is emitted directly.
    if (primitives->polygons != nullptr) {
      hidden_sweep(primitives, plot, device);
    } else {
      emit_frame_primitives(device, primitives);
    }
    draw_axes_3d(device, plot, frame, &matrices[k]);
    int more = frame->next != nullptr ? 1 : 0;
    // The device is told whether another frame follows, and a zero answer ends the drawing early.
    if (device->frame_end(device, more) == 0) break;
  }
}

// Needs no tables, since each frame is mapped, drawn and finished before the next one starts.
void plot_render_2d(Arena* arena, PlotDevice* device, PlotRecord* plot) {
  FramePrimitives* all = plot_to_primitives(plot, arena, dark_background(device));
  bool own_views = plot->frame_scaling == PLOT_FRAMES_OWN_VIEW;

  ViewBox common{};
  if (!own_views) {
    bool first = true;
    for (PlotFrame* frame = plot->first_frame; frame != nullptr; frame = frame->next) {
      ViewMapping mapping;
      ViewBox window;
      view_transform_2d(plot, frame, &mapping, &window);
      if (first) {
        common = window;
        first = false;
      } else {
        box_union(0, &common, &window, &common);
      }
    }
  }

  FramePrimitives* primitives = all;
  for (PlotFrame* frame = plot->first_frame; frame != nullptr && primitives != nullptr;
       frame = frame->next, primitives = primitives->next) {
    device->frame_begin(device, primitives);
    ViewMapping mapping;
    ViewBox window;
    // Computed again even when a common window is in use, because the points and axes need this
    // frame's own mapping.
    view_transform_2d(plot, frame, &mapping, &window);
    set_window(device, own_views ? window : common);
    transform_frame_points_2d(primitives, &mapping);
    emit_frame_primitives(device, primitives);
    draw_axes_2d(device, plot, frame, &mapping);
    int more = frame->next != nullptr ? 1 : 0;
    if (device->frame_end(device, more) == 0) break;
  }
}

void plot_render(PlotDevice* device, PlotRecord* plot, int dimension) {
  // Any dimension other than 3 takes the 2-D path.
  if (dimension == 3) {
    plot_render_3d(plot->arena, device, plot);
  } else {
    plot_render_2d(plot->arena, device, plot);
  }
}

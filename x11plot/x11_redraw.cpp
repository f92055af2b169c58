// The full redraw, which runs the core's steps itself and keeps every frame's display lists, and
// the exposure and resize handlers, which replay those lists without running the core again.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plot/axes.h"
#include "plot/driver_main.h"
#include "plot/hidden_sweep.h"
#include "plot/lighting.h"
#include "plot/limits.h"
#include "plot/render.h"
#include "x11plot/x11_state.h"

namespace {

// Draws the plot in full and repairs or resizes the picture afterwards from recorded lists. A full
// redraw turns the plot into primitives, projects every frame and finds its box, then has the core
// emit each frame into that frame's lists, drawing at once or holding kinds back until the frame
// is complete. The current frame, the drawable and the draw flags in the window state steer where
// this output goes, so they are set before each step and put back at the end. The first exposure
// allocates the frames and pixmaps and starts a full redraw; later exposures and resizes replay
// the lists.
constexpr double X11_BOX_FILL = 0.9;
constexpr double X11_FLAT_TOLERANCE = 2e-10;  // of dx + dy

// A set flag means that kind is painted while the core emits it; a cleared one means it is
// recorded and left for draw_held_back or a later replay.
void set_all_draw_flags(X11PlotState* s, bool on) {
  s->draw_polygons = s->draw_lines = s->draw_points = s->draw_texts = on;
}

// Drops the list heads without freeing nodes, which belong to arenas. The pixmap, transformation
// and box of the frame stay as they are.
void empty_lists(X11Frame* frame) {
  frame->lines = {};
  frame->points = {};
  frame->polygons = {};
  frame->texts = {};
  frame->axis_lines = nullptr;
  frame->axis_texts = nullptr;
}

// The mapping also depends on the scaling of s->current, so the current frame has to be chosen
// before this call.
void use_box(X11PlotState* s, double xmin, double ymin, double xmax, double ymax) {
  s->xmin = xmin, s->ymin = ymin, s->xmax = xmax, s->ymax = ymax;
  x11_update_mapping(s);
}

// After the core: the kinds not drawn while it ran, then the axes and the title.
void draw_held_back(PlotDevice* device, X11Frame* frame, bool points_before_lines) {
  X11PlotState* s = x11_state(device);
  // The flags are read the other way round here: a kind that was painted during emission is
  // skipped, so nothing is painted twice.
  if (!s->draw_polygons) x11_draw_polygons(device, frame->polygons.head, nullptr);
  // Whatever comes later covers what came before: in 2-D the lines end up over the points, in 3-D
  // the points over the lines.
  if (points_before_lines) {
    if (!s->draw_points) x11_draw_points(device, frame->points.head, nullptr);
    if (!s->draw_lines) x11_draw_lines(device, frame->lines.head, nullptr);
  } else {
    if (!s->draw_lines) x11_draw_lines(device, frame->lines.head, nullptr);
    if (!s->draw_points) x11_draw_points(device, frame->points.head, nullptr);
  }
  if (!s->draw_texts) x11_draw_texts(device, frame->texts.head, nullptr);
  x11_draw_axis_lines(device, frame->axis_lines, nullptr);
  x11_draw_axis_texts(device, frame->axis_texts, nullptr);
  x11_draw_title(s, s->plot, frame->frame);
}

// The steps shared by the 2-D and 3-D redraws; they differ where two_d is tested.
void full_redraw(PlotDevice* device, bool two_d) {
  X11PlotState* s = x11_state(device);
  if (s->x_error != nullptr) {
    x11_show_message(s, s->x_error);
    return;
  }
  if (s->frames == nullptr) return;  // the first exposure draws the plot
  ++x11_full_redraw_count;
  if (!two_d) s->pending = 0;
  // The frames' lists point into the image and axes arenas, so the old list heads mean nothing
  // after these releases until empty_lists resets them.
  arena_release(&s->image);
  XClearWindow(s->display, s->canvas_window);
  arena_release(&s->scene);
  arena_release(&s->axes);
  s->status = nullptr;
  x11_set_busy(s, true);
  // Sends the cleared window and the busy state to the server before the long computation starts.
  XFlush(s->display);
  try {
    PlotRecord* plot = s->plot;
    if (!two_d && s->monochrome) {
      for (GC gc : {s->foreground_gc, s->background_gc}) {
        XSetLineAttributes(s->display, gc, 2, LineSolid, CapButt, JoinMiter);
      }
    }
    s->primitives = plot_to_primitives(plot, &s->scene, s->reverse_video);
    s->current = &s->frames[0];
    s->drawable = s->canvas_window;
    int n = 0;
    {
      PlotFrame* frame = plot->first_frame;
      FramePrimitives* f = s->primitives;
      // Three sequences advance together and the shortest one ends the loop. With 5 frame records
      // but primitives for 3 frames, n is 3, and the later loops go no further.
      for (; frame != nullptr && f != nullptr && n < s->frame_count;
           frame = frame->next, f = f->next, ++n) {
        X11Frame* record = &s->frames[n];
        ViewBox window{};
        if (two_d) {
          view_transform_2d(plot, frame, &record->mapping, &window);
          transform_frame_points_2d(f, &record->mapping);
        } else {
          view_transform_3d(plot, frame, &record->matrix, &window);
          transform_frame_points_3d(f, &record->matrix);
          apply_lighting(plot, frame, f);
          empty_lists(record);
        }
        record->xmin = window.xmin, record->ymin = window.ymin;
        record->xmax = window.xmax, record->ymax = window.ymax;
        record->frame = frame;
      }
    }
    s->refresh(s);
    s->animating = s->frame_count > 1;  // the rotation preview cleared it
    bool fast = s->fast_animation;
    // In fast mode each frame is painted into its own pixmap, starting with the first; otherwise
    // painting goes straight to the window.
    if (s->animating && fast) s->drawable = s->frames[0].pixmap;
    s->current = &s->frames[0];
    bool own_views = plot->frame_scaling == PLOT_FRAMES_OWN_VIEW;
    // Unless frames have their own views, all share the union of their boxes, so the scale does
    // not jump between frames. Frames spanning x from 0 to 2 and from 1 to 5 are both shown with 0
    // to 5.
    if (!own_views && n > 0) {
      X11Frame box = s->frames[0];
      for (int k = 1; k < n; ++k) {
        box.xmin = std::min(box.xmin, s->frames[k].xmin);
        box.ymin = std::min(box.ymin, s->frames[k].ymin);
        box.xmax = std::max(box.xmax, s->frames[k].xmax);
        box.ymax = std::max(box.ymax, s->frames[k].ymax);
      }
      use_box(s, box.xmin, box.ymin, box.xmax, box.ymax);
    }
    FramePrimitives* f = s->primitives;
    for (int i = 0; i < n && f != nullptr; ++i, f = f->next) {
      X11Frame* record = &s->frames[i];
      if (two_d) empty_lists(record);
      if (own_views) use_box(s, record->xmin, record->ymin, record->xmax, record->ymax);
      // XClearWindow has cleared the window, but a pixmap keeps its old contents until it is
      // filled.
      if (s->drawable != s->canvas_window) x11_fill_background(s, s->drawable);
      // In slow mode the later frames are recorded without being painted, because they would
      // otherwise land on top of the first frame in the window.
      bool only_record = !fast && s->animating && i > 0;
      if (two_d) {
        // In 2-D nothing is painted during emission; draw_held_back then paints the kinds in its
        // fixed order.
        set_all_draw_flags(s, false);
        emit_frame_primitives(device, f);
        draw_axes_2d(device, plot, record->frame, &record->mapping);
      } else {
        // Without polygons there is nothing to hide behind, so the primitives are emitted directly
        // and can be painted at once. With polygons the sweep decides the order of output.
        if (f->polygons == nullptr) {
          set_all_draw_flags(s, !only_record);
          emit_frame_primitives(device, f);
        } else {
          set_all_draw_flags(s, false);
          if (!only_record) {
            // Hiding polygons without colour interleave with the lines they hide; coloured
            // patches are drawn as the sweep emits them and their mesh on top afterwards.
            bool interleave = x11_frame_has_coloured_polygons(f) == 0;
            s->draw_polygons = true;
            s->draw_lines = s->draw_points = s->draw_texts = interleave;
          }
          hidden_sweep(f, plot, device);
        }
        draw_axes_3d(device, plot, record->frame, &record->matrix);
      }
      // A fast animation completes every frame in its pixmap; in slow mode only the first frame is
      // completed, in the window.
      if (fast || i == 0) draw_held_back(device, record, two_d);
      // Shows the first frame as soon as it is ready, while the others are still being computed.
      if (fast && s->animating && i == 0) {
        XCopyArea(s->display, s->drawable, s->canvas_window, s->foreground_gc, 0, 0,
                  static_cast<unsigned>(s->width), static_cast<unsigned>(s->height), 0, 0);
      }
      // Moves recording on to the next frame before the next pass calls use_box, which reads that
      // frame's scaling. The test keeps the pointer inside the array after the last frame.
      if (i + 1 < s->frame_count) s->current = &s->frames[i + 1];
      if (!two_d) {
        if (s->animating) {
          if (i == n - 1) {
            x11_show_message(s, X11_ALL_FRAMES);
          } else {
            // The text is built in the window state because s->status may go on pointing at it.
            // For n = 3 the messages are "Frame 1 of 3", "Frame 2 of 3" and then the completion
            // text.
            std::snprintf(s->status_text, sizeof s->status_text, X11_FRAME_OF, i + 1, n);
            x11_show_message(s, s->status_text);
          }
        }
        s->drawable = s->canvas_window;
        if (fast && i + 1 < n) s->drawable = s->current->pixmap;
      } else if (fast && i < n - 1) {
        s->drawable = s->frames[i + 1].pixmap;
      }
      XFlush(s->display);
    }
    // With every frame in its own view, the first frame's box goes with it.
    x11_make_current(s, &s->frames[0]);
    s->drawable = s->canvas_window;
    set_all_draw_flags(s, false);
    x11_draw_status(s);
  } catch (const PlotFatal&) {
    // The failure can come in the middle of a frame, with a pixmap as the target, so the first
    // frame and the window are put back before the message is shown.
    s->current = &s->frames[0];
    s->drawable = s->canvas_window;
    set_all_draw_flags(s, false);
    x11_show_message(s, X11_REDRAW_OUT_OF_MEMORY);
  }
  // Reached after a failure too, so the busy state ends and the failed request is not left
  // pending.
  s->pending = 0;
  x11_set_busy(s, false);
  XFlush(s->display);
}

// A pixmap of the canvas size; false (with the message shown) when the server refused it.
bool new_pixmap(X11PlotState* s, Pixmap* pixmap) {
  *pixmap = XCreatePixmap(s->display, s->canvas_window, static_cast<unsigned>(s->width),
                          static_cast<unsigned>(s->height), static_cast<unsigned>(s->depth));
  XSync(s->display, False);  // a refusal arrives as an X error
  if (s->x_error != nullptr) {
    x11_show_message(s, s->x_error);
    return false;
  }
  return true;
}

void first_expose(PlotDevice* device) {
  X11PlotState* s = x11_state(device);
  // A still plot gets one frame record as well, so the drawing code can treat it as an animation
  // of one frame.
  int n = s->frame_count > 1 ? s->frame_count : 1;
  s->frames = plot_new<X11Frame>(device->arena, n);
  s->frame_count = n;
  PlotFrame* frame = s->plot->first_frame;
  for (int k = 0; k < n; ++k) {
    s->frames[k].frame = frame;
    if (frame != nullptr) frame = frame->next;
  }
  // Chosen before the redraw because the mapping takes its scaling from the current frame.
  s->current = &s->frames[0];
  // Slow animation needs one back pixmap for all frames, fast animation one pixmap per frame. If
  // the server refuses one, the function returns with the first-exposure bit still set.
  if (s->animating) {
    if (!s->fast_animation) {
      if (!new_pixmap(s, &s->back_pixmap)) return;
    } else {
      for (int k = 0; k < n; ++k) {
        if (!new_pixmap(s, &s->frames[k].pixmap)) return;
        x11_fill_background(s, s->frames[k].pixmap);
      }
    }
  }
  s->full_redraw(device);
  // Cleared here as well, because the redraw can return early on an X error without touching the
  // mask.
  s->pending &= ~X11_PENDING_FIRST_EXPOSE;
}

void replay_exposed(PlotDevice* device, XEvent* event) {
  X11PlotState* s = x11_state(device);
  // Starts inside out, with left at the full width and right at 0, so that the first rectangle
  // replaces these limits through min and max.
  X11Clip clip{s->width, 0, s->height, 0};
  XEvent next;
  XEvent* e = event;
  do {
    const XExposeEvent& x = e->xexpose;
    // The rectangle is widened by a pixel to the left and top where there is room. For x = 10 and
    // a width of 20, left becomes 9 and right 9 + 20 + 1 = 30; the cap of 32767 is the largest
    // signed 16-bit coordinate.
    int l = x.x > 0 ? x.x - 1 : x.x;
    int t = x.y > 0 ? x.y - 1 : x.y;
    clip.left = std::min(clip.left, l);
    clip.top = std::min(clip.top, t);
    clip.right = std::max(clip.right, std::min(l + x.width + 1, 32767));
    clip.bottom = std::max(clip.bottom, std::min(t + x.height + 1, 32767));
    // Takes the exposures already queued for this window into one bounding rectangle, so the lists
    // are replayed once instead of once per event.
    e = &next;
  } while (XCheckTypedWindowEvent(s->display, s->canvas_window, Expose, &next));
  clip.right = std::max(clip.right, clip.left);
  clip.bottom = std::max(clip.bottom, clip.top);
  x11_draw_frame(device, s->current, &clip);
  x11_draw_status(s);
  XFlush(s->display);
}

void resized(PlotDevice* device, XEvent* event) {
  X11PlotState* s = x11_state(device);
  if (event->type != ConfigureNotify) return;
  if (s->x_error != nullptr) x11_show_message(s, s->x_error);
  int width = event->xconfigure.width, height = event->xconfigure.height;
  // A ConfigureNotify also arrives when the window merely moves; then the picture is still right.
  if (width == s->width && height == s->height) return;
  // Covers the area common to the old and the new size: going from 400 by 300 to 500 by 250 gives
  // 0 to 400 and 0 to 250. Newly gained area brings exposures of its own.
  X11Clip clip{0, std::min(width, s->width), 0, std::min(height, s->height)};
  s->width = width;
  s->height = height;
  // Before the first exposure there are no frames to replay; the new size is kept, and
  // first_expose creates its pixmaps with it.
  if (s->pending & X11_PENDING_FIRST_EXPOSE) return;
  x11_update_mapping(s);
  if (s->animating) {
    x11_set_busy(s, true);
    XFlush(s->display);
    // The loop below makes each frame current in turn, so the one on display is kept for putting
    // back.
    X11Frame* remembered = s->current;
    if (s->fast_animation) {
      // All old pixmaps are freed before new ones are requested, so the server need not hold both
      // sets. The zero marks a freed pixmap, so a later resize does not free it again if its
      // replacement was refused.
      for (int k = 0; k < s->frame_count; ++k) {
        if (s->frames[k].pixmap != 0) XFreePixmap(s->display, s->frames[k].pixmap);
        s->frames[k].pixmap = 0;
      }
      for (int k = 0; k < s->frame_count; ++k) {
        X11Frame* frame = &s->frames[k];
        if (!new_pixmap(s, &frame->pixmap)) return;
        x11_fill_background(s, frame->pixmap);
        s->drawable = frame->pixmap;
        s->current = frame;
        x11_draw_frame(device, frame, nullptr);
        // Only the frame that was on display is copied to the window; the others wait in their
        // pixmaps.
        if (frame == remembered) {
          XCopyArea(s->display, frame->pixmap, s->canvas_window, s->foreground_gc, 0, 0,
                    static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
        }
      }
      s->drawable = s->canvas_window;
    } else {
      if (s->back_pixmap != 0) XFreePixmap(s->display, s->back_pixmap);
      s->back_pixmap = 0;
      if (!new_pixmap(s, &s->back_pixmap)) return;
      XClearWindow(s->display, s->canvas_window);
    }
    s->current = remembered;
    x11_set_busy(s, false);
  } else {
    XClearWindow(s->display, s->canvas_window);
  }
  if (!s->fast_animation) x11_draw_frame(device, s->current, &clip);
  x11_draw_status(s);
  XFlush(s->display);
}

}  // namespace

// Computes scales and offsets so that (x + ox) * sx is a pixel column and the box is centred,
// filling 0.9 of the window. For x from 0 to 4 in a width of 400, sx is 90 and ox about 0.222,
// which puts the ends at 20 and 380. The y scale is negative because pixel rows count downwards.
void x11_mapping(double xmin, double ymin, double xmax, double ymax, int width, int height,
                 bool constrained, double* ox, double* oy, double* sx, double* sy) {
  double dx = xmax - xmin, dy = ymax - ymin;
  // The limit is relative to the size of the box. A direction with no extent gets a scale of 1 or
  // -1 instead of a division by zero; when both extents are 0 the limit is 0, and the strict
  // comparison still catches them.
  double tolerance = (dx + dy) * X11_FLAT_TOLERANCE;
  *sx = dx > tolerance ? X11_BOX_FILL * width / dx : 1.0;
  *sy = dy > tolerance ? -X11_BOX_FILL * height / dy : -1.0;
  // Equal units on both axes need one common scale, and the smaller is taken so the box still
  // fits. With sx = 90 and sy = -135, sy becomes -90.
  if (constrained) {
    if (-*sy < *sx) {
      *sx = -*sy;
    } else {
      *sy = -*sx;
    }
  }
  *ox = (width / *sx - xmax - xmin) / 2;
  *oy = (height / *sy - ymax - ymin) / 2;
}

// Has to be called after any change of box, window size, current frame or scaling. The frame's own
// scaling wins; 0 means it sets none and the plot's is used, so a frame value other than 0 and 1
// is unconstrained even when the plot asks for constrained.
void x11_update_mapping(X11PlotState* state) {
  std::int32_t scaling = 0;
  if (state->current != nullptr && state->current->frame != nullptr) {
    scaling = state->current->frame->options.scaling;
  }
  bool constrained = scaling == 1 || (scaling == 0 && state->plot->options.scaling == 1);
  x11_mapping(state->xmin, state->ymin, state->xmax, state->ymax, state->width, state->height,
              constrained, &state->ox, &state->oy, &state->sx, &state->sy);
}

void x11_redraw_3d(PlotDevice* device) { full_redraw(device, false); }
void x11_redraw_2d(PlotDevice* device) { full_redraw(device, true); }

// One polygon without the PLOT_NO_COLOUR bit is enough for 1; an empty list gives 0.
int x11_frame_has_coloured_polygons(const FramePrimitives* primitives) {
  for (const PolygonPrimitive* p = primitives->polygons; p != nullptr; p = p->next) {
    if ((p->colour & PLOT_NO_COLOUR) == 0) return 1;
  }
  return 0;
}

// Title and font fall back separately, so a frame with its own title but no font of its own takes
// the plot's font. The title is centred at the top of the current drawable.
void x11_draw_title(X11PlotState* state, PlotRecord* plot, PlotFrame* frame) {
  const char* title = frame != nullptr && frame->options.title != nullptr ? frame->options.title
                                                                          : plot->options.title;
  if (title == nullptr || title[0] == '\0') return;
  int index = frame != nullptr && frame->options.title_font != 0 ? frame->options.title_font
                                                                 : plot->options.title_font;
  // Font numbers count from 1 while the array counts from 0; a number of 0 or beyond the table
  // selects the default title font.
  XFontStruct* font = index > 0 && index <= state->font_count ? state->fonts[index - 1].font
                                                               : state->title_font;
  XSetFont(state->display, state->foreground_gc, font->fid);
  int length = static_cast<int>(std::strlen(title));
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(font, title, length, &direction, &ascent, &descent, &overall);
  XDrawString(state->display, state->drawable, state->foreground_gc,
              (state->width - overall.width) / 2, font->ascent + font->descent, title, length);
  // The foreground GC is shared with other drawing, so its default font is put back.
  XSetFont(state->display, state->foreground_gc, state->default_font->fid);
}

// Works on pixmaps as well as on the window, which XClearWindow cannot do. It fills the size held
// in the state, so a resize has to store the new size first.
void x11_fill_background(X11PlotState* state, Drawable drawable) {
  XFillRectangle(state->display, drawable, state->background_gc, 0, 0,
                 static_cast<unsigned>(state->width), static_cast<unsigned>(state->height));
}

// Paints recorded lists without running the core. Later kinds cover earlier ones, with the axes
// above the plot itself; the title takes no clip and is drawn whole each time.
void x11_draw_frame(PlotDevice* device, X11Frame* frame, X11Clip* clip) {
  X11PlotState* s = x11_state(device);
  x11_draw_polygons(device, frame->polygons.head, clip);
  x11_draw_lines(device, frame->lines.head, clip);
  x11_draw_points(device, frame->points.head, clip);
  x11_draw_texts(device, frame->texts.head, clip);
  x11_draw_axis_lines(device, frame->axis_lines, clip);
  x11_draw_axis_texts(device, frame->axis_texts, clip);
  if (!(s->pending & X11_PENDING_PREVIEW)) x11_draw_title(s, s->plot, frame->frame);
}

void x11_expose(Widget, XtPointer client, XEvent* event, Boolean*) {
  auto* device = static_cast<PlotDevice*>(client);
  x11_guarded([&] {
    X11PlotState* s = x11_state(device);
    if (s->x_error != nullptr) {
      x11_show_message(s, s->x_error);
      return;
    }
    // The first exposure draws the whole plot and ignores the event's rectangle; later ones
    // repaint just the exposed region.
    if (s->pending & X11_PENDING_FIRST_EXPOSE) {
      first_expose(device);
    } else {
      replay_exposed(device, event);
    }
  });
}

void x11_resize(Widget, XtPointer client, XEvent* event, Boolean*) {
  auto* device = static_cast<PlotDevice*>(client);
  x11_guarded([&] { resized(device, event); });
}

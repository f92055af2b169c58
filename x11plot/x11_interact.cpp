// The pointer actions on the canvas: the rotation preview with its drag, locate, and the zoom
// window; and the status line of the viewing angles.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <Xm/Xm.h>

#include "plot/axes.h"
#include "x11plot/x11_state.h"

namespace {

constexpr double HALF_TURN = 180;

// Action procedures get a widget and an event but no client data, so they reach the plot through
// the global device. Null while there is none, which each action checks first.
X11PlotState* global_state() {
  return x11_global_device != nullptr ? x11_state(x11_global_device) : nullptr;
}

// Where a pointer or key event happened, in the canvas and on the screen.
struct PointerAt {
  int x, y, root_x, root_y;
};

// On a null event, or a type that carries no position, at is left as it was and the result is
// false.
bool pointer_of(const XEvent* event, PointerAt* at) {
  if (event == nullptr) return false;
  switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
      *at = {event->xbutton.x, event->xbutton.y, event->xbutton.x_root, event->xbutton.y_root};
      return true;
    case KeyPress:
    case KeyRelease:
      *at = {event->xkey.x, event->xkey.y, event->xkey.x_root, event->xkey.y_root};
      return true;
    case MotionNotify:
      *at = {event->xmotion.x, event->xmotion.y, event->xmotion.x_root, event->xmotion.y_root};
      return true;
    default:
      return false;
  }
}

// Halves away from zero, then once into -180 .. 180.
int rounded_wrapped(double v) {
  double r = v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  // One turn is taken off or added at most, so 190 becomes -170, but an input beyond 540 either
  // way would stay out of range.
  if (r > HALF_TURN) r -= 2 * HALF_TURN;
  if (r < -HALF_TURN) r += 2 * HALF_TURN;
  return static_cast<int>(r);
}

// Runs for pointer motion while a drag is on: turns the angles by the distance moved since the
// last motion handled, then redraws the preview.
void rotate_motion(Widget, XtPointer client, XEvent* event, Boolean*) {
  auto* device = static_cast<PlotDevice*>(client);
  X11PlotState* s = x11_state(device);
  if (s->x_error != nullptr || !(s->pending & X11_PENDING_DRAG)) return;
  if (event->type != MotionNotify) return;
  if (XPending(s->display) > 0) {
    XEvent next;
    XPeekEvent(s->display, &next);
    // Returning before last_x and last_y are updated loses no distance: the next motion handled is
    // measured from the same old point and covers the skipped part too.
    if (next.type == MotionNotify) return;  // only the latest motion counts
  }
  int dx = event->xmotion.x - s->last_x, dy = event->xmotion.y - s->last_y;
  s->last_x = event->xmotion.x;
  s->last_y = event->xmotion.y;
  PlotOrientation* o = s->plot->options.orientation;
  // Horizontal movement turns the second angle and vertical movement the first.
  o->second_angle = x11_turned_angle(o->second_angle, dx, s->width);
  o->first_angle = x11_turned_angle(o->first_angle, dy, s->height);
  s->pending |= X11_PENDING_VIEW;
  x11_guarded([&] { s->preview(device); });
}

void zoom_expose(Widget, XtPointer client, XEvent*, Boolean*) {
  auto* device = static_cast<PlotDevice*>(client);
  X11PlotState* s = x11_state(device);
  if (s->x_error != nullptr) {
    x11_show_message(s, s->x_error);
    return;
  }
  // The draw functions read mapping and drawable from the state, so the zoom's values are swapped
  // in for the redraw and the canvas's own are kept here.
  double ox = s->ox, oy = s->oy, sx = s->sx, sy = s->sy;
  Drawable drawable = s->drawable;
  s->ox = s->zoom_ox, s->oy = s->zoom_oy, s->sx = s->zoom_sx, s->sy = s->zoom_sy;
  s->drawable = XtWindow(s->zoom_canvas);
  // Each draw call takes its clip box by pointer and could change it, so each starts again from
  // the whole zoom window.
  auto fresh = [] { return X11Clip{0, X11_ZOOM_SIZE, 0, X11_ZOOM_SIZE}; };
  X11Frame* f = s->current;
  x11_guarded([&] {
    X11Clip clip = fresh();
    x11_draw_polygons(device, f->polygons.head, &clip);
    clip = fresh();
    x11_draw_lines(device, f->lines.head, &clip);
    clip = fresh();
    x11_draw_points(device, f->points.head, &clip);
    clip = fresh();
    x11_draw_texts(device, f->texts.head, &clip);
    clip = fresh();
    x11_draw_axis_lines(device, f->axis_lines, &clip);
    clip = fresh();
    x11_draw_axis_texts(device, f->axis_texts, &clip);
  });
  // Put back outside the guarded body, so leaving that body early does not skip it; otherwise
  // later canvas drawing would use the zoom's window and scale.
  s->drawable = drawable;
  s->ox = ox, s->oy = oy, s->sx = sx, s->sy = sy;
  XFlush(s->display);
}

// While the zoom window is up, the zoom action closes it, so the release ends what the press
// began.
void zoom_release(Widget widget, XtPointer, XEvent* event, Boolean*) {
  x11_zoom_action(widget, event, nullptr, nullptr);
}

void close_zoom(X11PlotState* s) {
  XtPopdown(s->zoom_shell);
  // This can run inside zoom_release, a handler of the canvas being destroyed; Xt puts off the
  // actual destruction until the event has been dispatched.
  XtDestroyWidget(s->zoom_shell);  // its canvas and the release handler go with it
  s->zoom_shell = s->zoom_canvas = nullptr;
  XUngrabPointer(s->display, CurrentTime);
  s->zoom_up = false;
}

void open_zoom(X11PlotState* s, const PointerAt& at) {
  s->zoom_up = true;
  Arg position[2];
  XtSetArg(position[0], XtNx, at.root_x - X11_ZOOM_SIZE / 2);
  XtSetArg(position[1], XtNy, at.root_y - X11_ZOOM_SIZE / 2);
  s->zoom_shell = XtCreatePopupShell("zoom", overrideShellWidgetClass, s->shell, position, 2);
  Pixel background = 0, foreground = 0;
  XtVaGetValues(s->canvas, XtNbackground, &background, XmNforeground, &foreground, nullptr);
  s->zoom_canvas = XtVaCreateManagedWidget("canvas", widgetClass, s->zoom_shell, XtNbackground,
                                           background, XmNforeground, foreground, XtNheight,
                                           X11_ZOOM_SIZE, XtNwidth, X11_ZOOM_SIZE, nullptr);
  // A tenth of the canvas around the pointer fills the zoom window, the pointer's point at its
  // centre.
  double magnify = static_cast<double>(X11_ZOOM_SIZE) * X11_ZOOM_MAGNIFICATION;
  // A strip of width / X11_ZOOM_MAGNIFICATION canvas pixels is stretched over X11_ZOOM_SIZE, and
  // likewise in height, so the two directions scale differently when the canvas is not square.
  s->zoom_sx = s->sx * magnify / s->width;
  s->zoom_sy = s->sy * magnify / s->height;
  // A pixel is (u + ox) * sx. With width 500, magnification 10, sx 2 and the pointer at 200,
  // zoom_ox is ox - 87.5; the pointer's u is 100 - ox, the sum 12.5, and times zoom_sx that gives
  // half of X11_ZOOM_SIZE.
  s->zoom_ox = (s->width / (2.0 * X11_ZOOM_MAGNIFICATION) - at.x) / s->sx + s->ox;
  s->zoom_oy = (s->height / (2.0 * X11_ZOOM_MAGNIFICATION) - at.y) / s->sy + s->oy;
  // Added before the popup so that the first expose already finds its handler.
  XtAddEventHandler(s->zoom_canvas, ExposureMask, False, zoom_expose, x11_global_device);
  XtPopup(s->zoom_shell, XtGrabExclusive);
  // Must follow XtPopup: the canvas has no window until the shell is realized, and a grab needs a
  // viewable one.
  XGrabPointer(s->display, XtWindow(s->zoom_canvas), False, ButtonReleaseMask, GrabModeAsync,
               GrabModeAsync, None, s->crosshair_cursor, CurrentTime);
  // The pointer is grabbed by the zoom canvas, so the release arrives there wherever it is.
  XtAddEventHandler(s->zoom_canvas, ButtonReleaseMask, False, zoom_release, nullptr);
}

}  // namespace

// Dragging across the whole extent turns by 180 degrees, and positive movement lowers the angle:
// 100 pixels of 400 turn 30 into -15. An extent of zero gives no turn.
int x11_turned_angle(double angle, int pixels, int extent) {
  double turn = extent > 0 ? pixels * HALF_TURN / extent : 0;
  return rounded_wrapped(angle - turn);
}

void x11_show_view(PlotDevice* device, PlotRecord* plot) {
  X11PlotState* s = x11_state(device);
  const PlotOrientation* o = plot->options.orientation;
  if (o == nullptr) return;
  std::snprintf(s->status_text, sizeof s->status_text, X11_VIEW_FORMAT,
                static_cast<int>(o->second_angle), static_cast<int>(o->first_angle),
                static_cast<double>(static_cast<float>(o->distance)));
  x11_show_message(s, s->status_text);
}

// Replaces the picture by the bare view box at the current angles, cheap enough to repeat for each
// motion of a drag. The preview frame becomes the current one, so locate and zoom work from it
// afterwards.
void x11_rotate_preview(PlotDevice* device) {
  X11PlotState* s = x11_state(device);
  if (s->x_error != nullptr || s->frames == nullptr) return;
  x11_anim_stop_playing(s);
  arena_release(&s->image);
  X11Frame* preview = &s->preview_frame;
  preview->frame = s->current->frame;
  preview->lines = {};
  preview->points = {};
  preview->polygons = {};
  preview->texts = {};
  s->current = preview;
  s->drawable = s->canvas_window;
  s->animating = false;  // the next full redraw sets it again
  if (s->pending & X11_PENDING_PREVIEW) {
    // Only the previous box is on the window by now, so erasing its lines is enough. It needs the
    // old list, so it has to come before the axes arena is released and the list reset below.
    x11_erase_axis_lines(device, preview->axis_lines);
  } else {
    if (s->monochrome) {
      for (GC gc : {s->foreground_gc, s->background_gc}) {
        XSetLineAttributes(s->display, gc, 0, LineSolid, CapButt, JoinMiter);
      }
    }
    // The first preview still finds the full plot on the window, so everything is cleared.
    XClearWindow(s->display, s->canvas_window);
  }
  arena_release(&s->axes);
  preview->axis_lines = nullptr;
  preview->axis_texts = nullptr;
  s->draw_lines = false;
  ViewBox window{};
  view_transform_3d(s->plot, preview->frame, &preview->matrix, &window);
  // The limits go into the state as well as the frame, because x11_update_mapping is given only
  // the state and must see the new ones.
  preview->xmin = s->xmin = window.xmin;
  preview->ymin = s->ymin = window.ymin;
  preview->xmax = s->xmax = window.xmax;
  preview->ymax = s->ymax = window.ymax;
  x11_update_mapping(s);
  draw_view_box(s->plot, preview->frame, &preview->matrix, device);
  s->pending |= X11_PENDING_PREVIEW;
  x11_draw_axis_lines(device, preview->axis_lines, nullptr);
  x11_show_view(device, s->plot);
}

// Works as a toggle: one event starts the drag, the next ends it.
void x11_rotate_action(Widget, XEvent* event, String*, Cardinal*) {
  X11PlotState* s = global_state();
  if (s == nullptr || s->orientation_fixed || s->x_error != nullptr) return;
  if (s->pending & X11_PENDING_DRAG) {
    XUngrabPointer(s->display, CurrentTime);
    s->pending &= ~X11_PENDING_DRAG;
    // Xt removes a handler only if procedure and client data match those it was added with, so
    // this must mirror the XtAddEventHandler call below.
    XtRemoveEventHandler(s->canvas, PointerMotionMask, False, rotate_motion, x11_global_device);
    return;
  }
  PointerAt at{};
  if (!pointer_of(event, &at) || s->frames == nullptr) return;
  XGrabPointer(s->display, s->canvas_window, False,
               ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
               GrabModeAsync, GrabModeAsync, None, s->crosshair_cursor,
               CurrentTime);
  XtAddEventHandler(s->canvas, PointerMotionMask, False, rotate_motion, x11_global_device);
  s->pending |= X11_PENDING_DRAG;
  // Shows the box at once, before the pointer has moved.
  x11_guarded([&] { s->preview(x11_global_device); });
  // The starting point from which rotate_motion measures its first step.
  s->last_x = at.x;
  s->last_y = at.y;
}

void x11_locate_action(Widget, XEvent* event, String*, Cardinal*) {
  X11PlotState* s = global_state();
  PointerAt at{};
  if (s == nullptr || s->x_error != nullptr || s->current == nullptr || !pointer_of(event, &at)) {
    return;
  }
  // The plot record carries no axis scaling other than linear, so every position inverts.
  double u = at.x / s->sx - s->ox, v = at.y / s->sy - s->oy;
  ViewMapping mapping{};
  view_transform_2d(s->plot, s->current->frame, &mapping, nullptr);
  double x = u * mapping.sx + mapping.cx, y = v * mapping.sy + mapping.cy;
  std::snprintf(s->status_text, sizeof s->status_text, X11_LOCATE_FORMAT,
                static_cast<double>(static_cast<float>(x)),
                static_cast<double>(static_cast<float>(y)));
  x11_show_message(s, s->status_text);
}

void x11_zoom_action(Widget, XEvent* event, String*, Cardinal*) {
  X11PlotState* s = global_state();
  if (s == nullptr || (s->play & X11_PLAY_PLAYING) || s->x_error != nullptr) return;
  // Closing comes before the position check, so it works with whatever event arrives.
  if (s->zoom_up) {
    close_zoom(s);
    return;
  }
  PointerAt at{};
  if (!pointer_of(event, &at) || s->current == nullptr) return;
  open_zoom(s, at);
}

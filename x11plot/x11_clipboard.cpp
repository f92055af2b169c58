// Copy to the clipboard: the current frame drawn again from its display lists, in the monochrome
// scheme whatever the screen, into a one-bit pixmap whose id goes on the Motif clipboard.
#include <cstring>

#include <Xm/CutPaste.h>
#include <Xm/Xm.h>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "x11plot/x11_clipboard.h"
#include "x11plot/x11_hardcopy.h"

namespace {

constexpr char CLIPBOARD_FORMAT[] = "PIXMAP";
constexpr char CLIPBOARD_LABEL[] = "Orvex V Plot";

// Kept for the life of the program: the clipboard holds the pixmap's id, not its contents, so
// the pixmap lives until the next copy replaces it.
Pixmap clipboard_pixmap = 0;
// Draws into the clipboard pixmap with monochrome colours.
PlotDevice* copy_device = nullptr;

// The window's device and state, copied once, with GCs and colours of their own on the pixmap.
PlotDevice* make_copy_device(PlotDevice* device, Pixmap pixmap) {
  auto* copy = plot_new<PlotDevice>(device->arena);
  auto* state = plot_new<X11PlotState>(device->arena);
  *copy = *device;
  *state = *x11_state(device);
  copy->state = state;
  state->canvas = nullptr;  // so that the colour set-up changes no widget
  state->drawable = pixmap;
  state->reverse_video = false;
  // The copy only reads the window's lists; the arenas it holds are its own.
  arena_init(&state->image, PLOT_ARENA_SCRATCH, "x11-image");
  arena_init(&state->scene, PLOT_ARENA_ALIGNED, "x11-scene");
  arena_init(&state->axes, PLOT_ARENA_SCRATCH, "x11-axes");
  arena_init(&state->colour, PLOT_ARENA_ALIGNED, "x11-colour");
  x11_colour_mono(state);
  XSetGraphicsExposures(state->display, state->foreground_gc, False);
  XSetGraphicsExposures(state->display, state->background_gc, False);
  state->line_width = -1;
  state->line_style = -1;
  state->text_font = X11_NO_FONT;  // its drawing GC starts with the default font
  return copy;
}

// The pixmap's id as Xlib holds it (an unsigned long), the convention of 32-bit format items.
bool put_on_clipboard(X11PlotState* s, Pixmap* pixmap) {
  Display* display = s->display;
  Window window = s->canvas_window;
  XmString label = XmStringCreateLocalized(const_cast<char*>(CLIPBOARD_LABEL));
  long item = 0;
  int status = x11_clipboard_unlocked([&] {
    return XmClipboardStartCopy(display, window, label, CurrentTime, nullptr, nullptr, &item);
  });
  XmStringFree(label);
  if (status != XmClipboardSuccess) return false;
  status = x11_clipboard_unlocked([&] {
    return XmClipboardCopy(display, window, item, const_cast<char*>(CLIPBOARD_FORMAT),
                           reinterpret_cast<XtPointer>(pixmap), sizeof *pixmap, 0, nullptr);
  });
  if (status != XmClipboardSuccess) {
    x11_clipboard_unlocked([&] { return XmClipboardCancelCopy(display, window, item); });
    return false;
  }
  return x11_clipboard_unlocked([&] { return XmClipboardEndCopy(display, window, item); }) ==
         XmClipboardSuccess;
}

void copy_picture(PlotDevice* device) {
  X11PlotState* s = x11_state(device);
  XmUpdateDisplay(s->shell);
  x11_set_busy(s, true);
  XFlush(s->display);
  if (clipboard_pixmap != 0) XFreePixmap(s->display, clipboard_pixmap);
  clipboard_pixmap = XCreatePixmap(s->display, RootWindow(s->display, s->screen),
                                   static_cast<unsigned>(s->width),
                                   static_cast<unsigned>(s->height), 1);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(s->display, clipboard_pixmap, &root, &x, &y, &width, &height, &border,
                   &depth) == 0) {
    clipboard_pixmap = 0;
    x11_show_message(s, X11_NO_COPY_RESOURCES);
    x11_set_busy(s, false);
    return;
  }
  if (copy_device == nullptr) copy_device = make_copy_device(device, clipboard_pixmap);
  X11PlotState* c = x11_state(copy_device);
  c->width = s->width, c->height = s->height;
  c->xmin = s->xmin, c->ymin = s->ymin, c->xmax = s->xmax, c->ymax = s->ymax;
  c->ox = s->ox, c->oy = s->oy, c->sx = s->sx, c->sy = s->sy;
  c->drawable = clipboard_pixmap;
  XFillRectangle(c->display, c->drawable, c->background_gc, 0, 0, width, height);
  // Before the first exposure there is nothing to draw yet. Points come before lines, as in
  // a 2-D redraw, and the title is drawn even over a rotation preview.
  if (const X11Frame* frame = s->current) {
    x11_draw_polygons(copy_device, frame->polygons.head, nullptr);
    x11_draw_points(copy_device, frame->points.head, nullptr);
    x11_draw_lines(copy_device, frame->lines.head, nullptr);
    x11_draw_texts(copy_device, frame->texts.head, nullptr);
    x11_draw_axis_lines(copy_device, frame->axis_lines, nullptr);
    x11_draw_axis_texts(copy_device, frame->axis_texts, nullptr);
    x11_draw_title(c, c->plot, frame->frame);
  }
  if (!put_on_clipboard(s, &clipboard_pixmap)) x11_show_message(s, X11_CLIPBOARD_LOCKED);
  x11_set_busy(s, false);
  XFlush(s->display);
}

}  // namespace

void x11_copy_to_clipboard(Widget, XtPointer device, XtPointer) {
  x11_guarded([&] { copy_picture(static_cast<PlotDevice*>(device)); });
}

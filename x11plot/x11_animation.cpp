// Animation: the bar that plays, stops and steps the frames of a plot of more than one frame, its
// speed, direction and wrap-around, and the bar of labels that explains its buttons.
#include <initializer_list>
#include <vector>

#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include "x11plot/x11_state.h"

namespace {

// Draws the button pictures as bitmaps, builds the animation bar from them and runs the playback
// behind it. Playing is a chain of one-shot Xt timers: tick moves to another frame, arms the next
// timer and shows the frame. The callbacks and tick share the play bits, direction, delay, timer
// and current frame in X11PlotState. Choosing a frame and showing it are separate steps, so a new
// frame must be made current before x11_anim_show is called.
constexpr int PICTURE_WIDTH = 24;
constexpr int PLAY_WIDTH = 32;
constexpr int PICTURE_HEIGHT = 16;
constexpr int PICTURE_MIDDLE = 7;  // the row the pictures are centred on (with the next)

// A bitmap as XCreatePixmapFromBitmapData reads it: rows of bytes, least significant bit left.
struct Picture {
  int width;
  std::vector<unsigned char> bits;
  // Each row is rounded up to whole bytes: width 24 gives 3 bytes a row and 48 in all. The vector
  // starts zeroed, so the picture begins as pure background.
  explicit Picture(int w) : width(w), bits(static_cast<std::size_t>((w + 7) / 8 * PICTURE_HEIGHT)) {}
  // Pixels outside the picture are ignored, so shapes may overhang its edges. With width 24, the
  // pixel (11, 6) is bit 3 of byte 6 * 3 + 1 = 19.
  void set(int x, int y) {
    if (x < 0 || x >= width || y < 0 || y >= PICTURE_HEIGHT) return;
    bits[static_cast<std::size_t>(y * ((width + 7) / 8) + x / 8)] |=
        static_cast<unsigned char>(1 << (x % 8));
  }
  // Both ends are included: bar(7, 16, 3, 12) fills 10 by 10 pixels.
  Picture& bar(int x0, int x1, int y0, int y1) {
    for (int x = x0; x <= x1; ++x) {
      for (int y = y0; y <= y1; ++y) set(x, y);
    }
    return *this;
  }
  // A filled triangle from column x0 to x1, its base half-height at x0 (pointing right) or at
  // x1 (pointing left).
  Picture& triangle(int x0, int x1, int half, bool right) {
    for (int x = x0; x <= x1; ++x) {
      int from_base = right ? x - x0 : x1 - x;
      // The half-height shrinks in whole steps away from the base. For triangle(11, 21, 6, true),
      // column 11 has h = 6 and fills rows 1 to 14; column 21 has h = 6 - 60 / 11 = 1 and fills
      // rows 6 to 9. The + 1 in the divisor also keeps a triangle of one column from dividing by
      // zero.
      int h = half - half * from_base / (x1 - x0 + 1);
      bar(x, x, PICTURE_MIDDLE - h, PICTURE_MIDDLE + 1 + h);
    }
    return *this;
  }
};

// The drawing calls return a reference to the temporary picture; returning by value copies it
// before the temporary is gone. The return type must therefore not become a reference.
Picture stop_picture() { return Picture(PICTURE_WIDTH).bar(7, 16, 3, 12); }
Picture play_picture() { return Picture(PLAY_WIDTH).triangle(11, 21, 6, true); }
// Serves as the armed picture of the play button, so it shows while the button is pressed, not for
// as long as the animation runs.
Picture playing_picture() {
  return Picture(PLAY_WIDTH).triangle(7, 15, 6, true).triangle(16, 24, 6, true);
}
Picture advance_picture() { return Picture(PICTURE_WIDTH).triangle(6, 14, 5, true).bar(15, 17, 2, 13); }
Picture faster_picture() {
  return Picture(PICTURE_WIDTH).triangle(4, 11, 5, true).triangle(12, 19, 5, true);
}
Picture slower_picture() { return Picture(PICTURE_WIDTH).bar(6, 8, 2, 13).triangle(9, 16, 3, true); }
// Cycling: a loop with its arrowhead; a single pass: a line that ends at a bar.
Picture cycle_picture() {
  Picture p(PICTURE_WIDTH);
  p.bar(4, 19, 3, 4).bar(4, 19, 11, 12).bar(4, 5, 3, 12).bar(18, 19, 3, 12);
  return p.triangle(12, 16, 3, true);
}
Picture once_picture() {
  return Picture(PICTURE_WIDTH).bar(3, 14, 7, 8).triangle(15, 19, 4, true).bar(20, 21, 2, 13);
}
Picture forward_picture() {
  return Picture(PICTURE_WIDTH).bar(4, 13, 7, 8).triangle(14, 20, 5, true);
}
Picture backward_picture() {
  return Picture(PICTURE_WIDTH).triangle(3, 9, 5, false).bar(10, 19, 7, 8);
}

struct Colours {
  Pixel foreground, background, arm;
};

// Set bits take the foreground and clear bits the background, in a pixmap of the window's depth.
// Xlib wants a non-const pointer but only reads the data, and the picture may be a temporary
// because the call finishes with it before returning.
Pixmap pixmap_of(X11PlotState* s, const Picture& picture, Pixel foreground, Pixel background) {
  return XCreatePixmapFromBitmapData(
      s->display, RootWindow(s->display, s->screen),
      const_cast<char*>(reinterpret_cast<const char*>(picture.bits.data())),
      static_cast<unsigned>(picture.width), PICTURE_HEIGHT, foreground, background,
      static_cast<unsigned>(s->depth));
}

Widget picture_button(X11PlotState* s, const char* name, const Picture& normal,
                      const Picture& armed, const Colours& c, XtCallbackProc callback,
                      PlotDevice* device) {
  // On a one-bit screen the arm colour may be the background: the armed picture is inverted.
  Pixmap armed_pixmap = s->depth == 1 ? pixmap_of(s, armed, c.background, c.foreground)
                                      : pixmap_of(s, armed, c.foreground, c.arm);
  Widget button = XtVaCreateManagedWidget(
      name, xmPushButtonGadgetClass, s->animate_bar, XmNlabelType, XmPIXMAP, XmNlabelPixmap,
      pixmap_of(s, normal, c.foreground, c.background), XmNarmPixmap, armed_pixmap, nullptr);
  XtAddCallback(button, XmNactivateCallback, callback, device);
  return button;
}

// With the indicator off, the picture alone tells the user the state: unset shows what is in force
// while the toggle is out, set what is in force while it is in.
Widget picture_toggle(X11PlotState* s, const char* name, const Picture& unset, const Picture& set,
                      const Colours& c, XtCallbackProc callback, PlotDevice* device) {
  Widget toggle = XtVaCreateManagedWidget(
      name, xmToggleButtonGadgetClass, s->animate_bar, XmNlabelType, XmPIXMAP, XmNindicatorOn,
      False, XmNlabelPixmap, pixmap_of(s, unset, c.foreground, c.background), XmNselectPixmap,
      pixmap_of(s, set, c.foreground, c.background), nullptr);
  XtAddCallback(toggle, XmNvalueChangedCallback, callback, device);
  return toggle;
}

PlotDevice* device_of(XtPointer client) { return static_cast<PlotDevice*>(client); }

// Valid only for the call data of a toggle's value-changed callback; other callbacks pass a
// different structure.
bool toggle_set(XtPointer call) {
  return static_cast<XmToggleButtonCallbackStruct*>(call)->set != 0;
}

// Pointer subtraction, so current must point into the frames array.
int frame_index(const X11PlotState* s) { return static_cast<int>(s->current - s->frames); }
bool at_first(const X11PlotState* s) { return frame_index(s) == 0; }
bool at_last(const X11PlotState* s) { return frame_index(s) == s->frame_count - 1; }
bool playing(const X11PlotState* s) { return (s->play & X11_PLAY_PLAYING) != 0; }
bool cycling(const X11PlotState* s) { return (s->play & X11_PLAY_CYCLE) != 0; }
// The frame where playing in the current direction ends.
bool at_end(const X11PlotState* s) { return s->direction == 0 ? at_last(s) : at_first(s); }

void tick(XtPointer client, XtIntervalId*) {
  PlotDevice* device = device_of(client);
  X11PlotState* s = x11_state(device);
  // Xt drops a timeout once it has fired, so the id is stale by now. Clearing it keeps
  // x11_anim_stop_playing from removing a timer that no longer exists.
  s->timer = 0;
  if (!playing(s) || s->x_error != nullptr) return;
  x11_guarded([&] {
    // At the end of the run a single pass just clears the playing bit and arms no timer, leaving
    // the final frame on screen. Cycling jumps to the opposite end: with three frames played
    // forward, frame 2 is followed by frame 0, and played backward, frame 0 by frame 2.
    if (at_end(s)) {
      if (!cycling(s)) {
        s->play &= ~X11_PLAY_PLAYING;
        return;
      }
      x11_make_current(s, s->direction == 0 ? &s->frames[0] : &s->frames[s->frame_count - 1]);
    } else {
      x11_anim_step(device);
    }
    s->timer = XtAppAddTimeOut(s->app, static_cast<unsigned long>(s->frame_delay), tick, device);
    x11_anim_show(device);
  });
}

void stop_callback(Widget, XtPointer client, XtPointer) {
  x11_anim_stop_playing(x11_state(device_of(client)));
}

void play_callback(Widget, XtPointer client, XtPointer) {
  PlotDevice* device = device_of(client);
  X11PlotState* s = x11_state(device);
  // A press while already playing must be ignored: it would start a second chain of timers, and
  // only the latest id is kept for stopping.
  if (!s->animating || playing(s) || s->x_error != nullptr) return;
  s->status = nullptr;
  // Starting from the end would have nothing to play, so the run begins again at the opposite end.
  if (at_end(s)) {
    x11_make_current(s, s->direction == 0 ? &s->frames[0] : &s->frames[s->frame_count - 1]);
  }
  s->timer = XtAppAddTimeOut(s->app, static_cast<unsigned long>(s->frame_delay), tick, device);
  s->play |= X11_PLAY_PLAYING;
  x11_guarded([&] { x11_anim_show(device); });
}

void advance_callback(Widget, XtPointer client, XtPointer) {
  PlotDevice* device = device_of(client);
  X11PlotState* s = x11_state(device);
  if (!s->animating || playing(s) || s->x_error != nullptr) return;
  // Stepping by hand does not wrap around, even when cycling is on. The return also avoids
  // redrawing an unchanged frame.
  if (at_end(s)) {
    x11_show_message(s, X11_NO_MORE_FRAMES);
    return;
  }
  x11_guarded([&] {
    x11_anim_step(device);
    x11_anim_show(device);
  });
}

// A timer already pending keeps its old delay; the new one counts from the next tick. The same
// holds for the slower button.
void faster_callback(Widget, XtPointer client, XtPointer) {
  X11PlotState* s = x11_state(device_of(client));
  s->frame_delay = x11_faster_delay(s->frame_delay);
}

void slower_callback(Widget, XtPointer client, XtPointer) {
  X11PlotState* s = x11_state(device_of(client));
  s->frame_delay = x11_slower_delay(s->frame_delay);
}

void mode_callback(Widget, XtPointer client, XtPointer call) {
  X11PlotState* s = x11_state(device_of(client));
  // The sense is reversed: a set toggle means a single pass, so it clears the cycle bit.
  if (toggle_set(call)) {
    s->play &= ~X11_PLAY_CYCLE;
  } else {
    s->play |= X11_PLAY_CYCLE;
  }
}

// Zero plays towards the last frame and one towards the first. A running animation turns round at
// its next tick, since tick reads the direction afresh.
void direction_callback(Widget, XtPointer client, XtPointer call) {
  x11_state(device_of(client))->direction = toggle_set(call) ? 1 : 0;
}

void labels_callback(Widget, XtPointer client, XtPointer call) {
  // The client data here is the state itself, not the device that the other callbacks receive.
  auto* s = static_cast<X11PlotState*>(client);
  if (toggle_set(call)) {
    // The label bar is managed before the canvas is attached below it. Hiding goes the other way:
    // the canvas is first moved back under the animation bar, so it is not left attached to an
    // unmanaged widget.
    XtManageChild(s->label_bar);
    XtVaSetValues(s->canvas, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, s->label_bar,
                  nullptr);
  } else {
    XtVaSetValues(s->canvas, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, s->animate_bar,
                  nullptr);
    XtUnmanageChild(s->label_bar);
  }
}

}  // namespace

// Takes off a fifth in whole numbers, at least 1, so repeated presses give 100, 80, 64, 52 and
// small delays still shrink: 4 becomes 3. Zero stays zero.
int x11_faster_delay(int delay) {
  int step = delay / 5;
  if (step == 0 && delay > 0) step = 1;
  return delay - step < 0 ? 0 : delay - step;
}

// Adds a fifth, at least 1, which lets a delay of 0 grow again. It does not exactly undo a faster
// press: 100 goes to 80 and then to 96.
int x11_slower_delay(int delay) {
  int step = delay / 5;
  return delay + (step < 1 ? 1 : step);
}

void x11_make_current(X11PlotState* s, X11Frame* frame) {
  s->current = frame;
  // Where frames have their own view, the plot limits follow the frame and the mapping must be
  // recomputed before anything is drawn. Otherwise the current limits stay in force for the new
  // frame.
  if (s->plot->frame_scaling == PLOT_FRAMES_OWN_VIEW) {
    s->xmin = frame->xmin, s->ymin = frame->ymin, s->xmax = frame->xmax, s->ymax = frame->ymax;
    x11_update_mapping(s);
  }
}

void x11_anim_show(PlotDevice* device) {
  X11PlotState* s = x11_state(device);
  s->status = nullptr;
  Pixmap source = s->current->pixmap;
  // In fast mode the frame's own pixmap is copied as it stands. Otherwise the frame is drawn
  // afresh in the back pixmap, so the window gets a finished picture in one copy rather than
  // showing it being drawn.
  if (!s->fast_animation) {
    source = s->back_pixmap;
    s->drawable = source;
    x11_fill_background(s, source);
    x11_draw_frame(device, s->current, nullptr);
  }
  XCopyArea(s->display, source, s->canvas_window, s->foreground_gc, 0, 0,
            static_cast<unsigned>(s->width), static_cast<unsigned>(s->height), 0, 0);
  // Xlib buffers requests; without the flush the frame could wait in the buffer until some later
  // call sends it.
  XFlush(s->display);
  // Drawing was pointed at the back pixmap above; it has to go to the window again for later
  // callers.
  s->drawable = s->canvas_window;
}

// Moves one frame in the current direction without drawing, so callers follow it with
// x11_anim_show. At the end it leaves the frame alone and gives a message; wrapping round is left
// to tick.
void x11_anim_step(PlotDevice* device) {
  X11PlotState* s = x11_state(device);
  s->status = nullptr;
  if (at_end(s)) {
    x11_show_message(s, X11_NO_MORE_FRAMES);
    return;
  }
  x11_make_current(s, s->current + (s->direction == 0 ? 1 : -1));
}

// Does nothing when stopped, so callers need not check first. The pending timer is removed
// together with the bit, so that playing again soon afterwards does not leave two timers running.
void x11_anim_stop_playing(X11PlotState* s) {
  if (!playing(s)) return;
  if (s->timer != 0) XtRemoveTimeOut(s->timer);
  s->timer = 0;
  s->play &= ~X11_PLAY_PLAYING;
}

void x11_build_animation_bar(X11PlotState* s, PlotDevice* device) {
  Colours c{};
  XtVaGetValues(s->animate_bar, XmNforeground, &c.foreground, XmNbackground, &c.background,
                nullptr);
  // The arm colour belongs to push button widgets, not to the bar, so an unmanaged button is
  // created just to read it and then destroyed.
  Widget dummy = XtVaCreateWidget("dummy", xmPushButtonWidgetClass, s->animate_bar, nullptr);
  XtVaGetValues(dummy, XmNarmColor, &c.arm, nullptr);
  XtDestroyWidget(dummy);

  picture_button(s, "stopbutton", stop_picture(), stop_picture(), c, stop_callback, device);
  picture_button(s, "playbutton", play_picture(), playing_picture(), c, play_callback, device);
  picture_button(s, "advancebutton", advance_picture(), advance_picture(), c, advance_callback,
                 device);
  picture_button(s, "fasterbutton", faster_picture(), faster_picture(), c, faster_callback,
                 device);
  picture_button(s, "slowerbutton", slower_picture(), slower_picture(), c, slower_callback,
                 device);
  // The window starts with the mode toggle set: one pass, no wrap-around.
  Widget mode = picture_toggle(s, "modebutton", cycle_picture(), once_picture(), c, mode_callback,
                               device);
  // The final False suppresses the callback, so the play bits are not changed here; the cycle bit
  // must already be clear for picture and state to agree.
  XmToggleButtonGadgetSetState(mode, True, False);
  picture_toggle(s, "directionbutton", forward_picture(), backward_picture(), c,
                 direction_callback, device);
  Widget labels = XtVaCreateManagedWidget("labelbutton", xmToggleButtonGadgetClass,
                                          s->animate_bar, nullptr);
  // Passes s where the other buttons pass the device, matching the cast in labels_callback.
  XtAddCallback(labels, XmNvalueChangedCallback, labels_callback, s);

  std::vector<Widget> texts;
  for (const char* name : {"stoplabel", "playlabel", "advancelabel", "fasterlabel",
                           "slowerlabel", "modelabel", "directionlabel", "labellabel"}) {
    texts.push_back(XtCreateWidget(name, xmLabelGadgetClass, s->label_bar, nullptr, 0));
  }
  // The labels are created unmanaged and managed in one call, so their parent can lay them out
  // once. The bar that holds them is managed only by labels_callback.
  XtManageChildren(texts.data(), static_cast<Cardinal>(texts.size()));
}

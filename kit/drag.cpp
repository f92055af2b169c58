// A drag between windows of the program: the pointer grabbed, each window under it asked
// whether it takes a drop, and the drop handed to the window under the release.
#include <X11/Intrinsic.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "kit/application.h"
#include "kit/clipboard.h"
#include "kit/limits.h"
#include "kit/window.h"

namespace kit {

namespace {

// The drag pointers by resource id, as cursor-font shapes.
struct DragPointerShape {
  unsigned id;
  unsigned shape;
};
constexpr DragPointerShape kDragPointers[] = {
    {kDragMovePointer, XC_fleur},
    {kDragCopyPointer, XC_plus},
};

unsigned ShapeOf(unsigned id) {
  for (const DragPointerShape& entry : kDragPointers)
    if (entry.id == id) return entry.shape;
  return XC_left_ptr;
}

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

}  // namespace

DropAction DragServer::ExecuteDrag(Window& source, unsigned move_pointer, unsigned copy_pointer) {
  Application* app = Application::Current();
  if (!app || !app->GetDisplay() || !source.GetXWindow() || dragging_) return DropAction::kNone;
  Display* display = app->GetDisplay();
  ::Window root = DefaultRootWindow(display);
  ::Cursor pointers[2] = {XCreateFontCursor(display, ShapeOf(move_pointer)),
                          XCreateFontCursor(display, ShapeOf(copy_pointer))};
  constexpr unsigned kGrabMask = ButtonReleaseMask | PointerMotionMask;
  Time time = XtLastTimestampProcessed(display);
  if (time == 0) time = CurrentTime;
  DropAction result = DropAction::kNone;
  if (XGrabPointer(display, source.GetXWindow(), False, kGrabMask, GrabModeAsync, GrabModeAsync,
                   None, pointers[0], time) == GrabSuccess) {
    XGrabKeyboard(display, source.GetXWindow(), False, GrabModeAsync, GrabModeAsync, time);
    dragging_ = true;
    bool copying = false;

    // The deepest window of the program under a point of the screen, with the point in it.
    auto window_at = [&](int root_x, int root_y, Point& at) -> Window* {
      Window* found = nullptr;
      ::Window from = root, child = 0;
      int x = root_x, y = root_y;
      while (XTranslateCoordinates(display, root, from, root_x, root_y, &x, &y, &child)) {
        if (Window* w = Window::FromX(from)) {
          found = w;
          at = {x, y};
        }
        if (!child) break;
        from = child;
      }
      return found;
    };
    auto action_of = [](unsigned state) {
      return state & ControlMask ? DropAction::kCopy : DropAction::kMove;
    };
    auto show_pointer = [&](unsigned state, Time when) {
      bool copy = action_of(state) == DropAction::kCopy;
      if (copy == copying) return;
      copying = copy;
      XChangeActivePointerGrab(display, kGrabMask, pointers[copy ? 1 : 0], when);
    };
    // Asks the window under the pointer; the answer is kept for nothing but the feedback: the
    // release asks again.
    auto query = [&](int root_x, int root_y, unsigned state) {
      Point at;
      if (Window* target = window_at(root_x, root_y, at)) {
        DropEvent event{at, action_of(state)};
        target->QueryDrop(event);
      }
    };
    auto drop = [&](int root_x, int root_y, unsigned state) {
      Point at;
      Window* target = window_at(root_x, root_y, at);
      if (!target) return DropAction::kNone;
      DropEvent event{at, action_of(state)};
      if (!target->QueryDrop(event) || !target->Drop(event)) return DropAction::kNone;
      return event.action;
    };

    bool done = false;
    while (!done) {
      if (!XPending(display)) {
        // The button may have gone up before the grab: its release then never comes.
        ::Window r = 0, c = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned state = 0;
        if (XQueryPointer(display, root, &r, &c, &rx, &ry, &wx, &wy, &state) &&
            !(state & kAnyButton)) {
          result = drop(rx, ry, state);
          break;
        }
      }
      XEvent event;
      XtAppNextEvent(app->GetContext(), &event);
      switch (event.type) {
        case MotionNotify: {
          while (XCheckTypedEvent(display, MotionNotify, &event)) {}
          const XMotionEvent& m = event.xmotion;
          show_pointer(m.state, m.time);
          query(m.x_root, m.y_root, m.state);
          break;
        }
        case ButtonRelease: {
          const XButtonEvent& b = event.xbutton;
          result = drop(b.x_root, b.y_root, b.state);
          done = true;
          break;
        }
        case KeyPress:
        case KeyRelease: {
          const XKeyEvent& k = event.xkey;
          KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&k), 0);
          if (event.type == KeyPress && sym == XK_Escape) {
            done = true;
            break;
          }
          // The key event's state is from before the key: Control is read again.
          ::Window r = 0, c = 0;
          int rx = 0, ry = 0, wx = 0, wy = 0;
          unsigned state = 0;
          if (XQueryPointer(display, root, &r, &c, &rx, &ry, &wx, &wy, &state))
            show_pointer(state, k.time);
          break;
        }
        case ButtonPress:
          break;
        default:
          XtDispatchEvent(&event);
          break;
      }
    }
    dragging_ = false;
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
  }
  XFreeCursor(display, pointers[0]);
  XFreeCursor(display, pointers[1]);
  XFlush(display);
  return result;
}

}  // namespace kit

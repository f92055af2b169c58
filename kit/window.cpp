// Top-level and child windows: X events into the kit's virtual operations.
#include "kit/window.h"

#include <Xm/Xm.h>
#include <Xm/Protocols.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "kit/limits.h"
#include "kit/trace.h"

namespace kit {

namespace {

// Ties X windows to kit windows and turns X events into virtual calls. The constructor enters a
// window in this registry and the destructor takes it out. Events of child windows come through
// Dispatch, those of shells through ShellEvent, and both end in HandleEvent. Keys and focus reach
// the shell, which hands them to its focus_child_. Invalidate makes the server send an exposure,
// which comes back through HandleEvent to Paint. Drawing sits between BeginDraw and EndDraw, which
// keep the inverted text cursor off the window meanwhile.
std::unordered_map<::Window, Window*>& Registry() {
  static std::unordered_map<::Window, Window*> windows;
  return windows;
}

// Indexed by X event type; InstallDispatchers fills the slots of the types it takes over, and the
// rest stay null.
XtEventDispatchProc previous_dispatcher[LASTEvent];
// The window holding the pointer grab, or null. One for the whole process, as X grants one pointer
// grab at a time.
Window* capture_window = nullptr;

// Structure events are selected for shells alone, because the window manager or user can resize
// them. Children change size through SetPosSizePixel, which calls Resize itself. Keys and focus
// are also taken at the shell.
constexpr long kShellEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | KeyPressMask | StructureNotifyMask |
                              FocusChangeMask | PropertyChangeMask;
constexpr long kChildEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask;
constexpr int kDispatchedTypes[] = {ButtonPress, ButtonRelease, MotionNotify, LeaveNotify,
                                    Expose, GraphicsExpose, NoExpose};

Display* DisplayOrThrow() {
  Application* app = Application::Current();
  if (!app || !app->GetDisplay()) throw std::logic_error("a window needs an open application");
  return app->GetDisplay();
}

uint16_t ModifiersOf(unsigned state) {
  uint16_t modifiers = 0;
  if (state & ShiftMask) modifiers |= key::kShift;
  if (state & ControlMask) modifiers |= key::kControl;
  if (state & Mod1Mask) modifiers |= key::kAlt;
  return modifiers;
}

// Reads the buttons held from an event's state mask, so several bits can be set at once.
// HandleButton reports the single button that changed instead.
uint16_t ButtonsHeld(unsigned state) {
  uint16_t buttons = 0;
  if (state & Button1Mask) buttons |= mouse::kLeft;
  if (state & Button2Mask) buttons |= mouse::kMiddle;
  if (state & Button3Mask) buttons |= mouse::kRight;
  return buttons;
}

::Cursor PointerCursor(Display* display, PointerStyle style) {
  // Font cursors are made once per style and kept for the life of the process. The style is the
  // whole key, so the cache serves a single display.
  static std::map<PointerStyle, ::Cursor> made;
  auto found = made.find(style);
  if (found != made.end()) return found->second;
  unsigned shape = XC_left_ptr;
  switch (style) {
    case PointerStyle::kWait: shape = XC_watch; break;
    case PointerStyle::kText: shape = XC_xterm; break;
    case PointerStyle::kCross: shape = XC_crosshair; break;
    case PointerStyle::kHand: shape = XC_hand2; break;
    case PointerStyle::kMove: shape = XC_fleur; break;
    case PointerStyle::kHSplit: shape = XC_sb_h_double_arrow; break;
    case PointerStyle::kVSplit: shape = XC_sb_v_double_arrow; break;
    default: break;
  }
  ::Cursor cursor = XCreateFontCursor(display, shape);
  made.emplace(style, cursor);
  return cursor;
}

// Whether a window manager has taken the shell: it is then no longer a child of the root.
bool ManagedByWindowManager(Display* display, ::Window window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A reparenting manager puts the shell inside a frame, so its parent differs from the root. The
  // child list is not used, but Xlib allocates it and it must be freed.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children) XFree(children);
  return parent != root;
}

}  // namespace

// ---- creation

Window::Window(Window* parent) : parent_(parent) {
  // Throws before anything has been created or entered in a list, so a failed construction leaves
  // nothing to undo.
  Display* display = DisplayOrThrow();
  int screen = DefaultScreen(display);
  Size size{1, 1};
  if (!parent) {
    // Not mapped when realized: the X window exists at once, but appears when Show maps it. The
    // delete response is set to do nothing so that Motif leaves the shell alone and DeleteRequest
    // decides through Close.
    shell_ = XtVaAppCreateShell(nullptr, kApplicationClass, topLevelShellWidgetClass, display,
                                XtNmappedWhenManaged, False, XtNwidth, XtArgVal(200), XtNheight,
                                XtArgVal(200), XmNdeleteResponse, XtArgVal(XmDO_NOTHING), nullptr);
    XtRealizeWidget(shell_);
    xwindow_ = XtWindow(shell_);
    // Every shell carries the application's class, whatever its widget class.
    String name = nullptr, app_class = nullptr;
    XtGetApplicationNameAndClass(display, &name, &app_class);
    XClassHint hint{name, const_cast<char*>(kApplicationClass)};
    XSetClassHint(display, xwindow_, &hint);
    // Must agree with the size given to the shell, as later size events are compared with the
    // stored one.
    size = {200, 200};
    // The True asks Xt for events that have no mask bit as well. GraphicsExpose is one of these,
    // and Scroll depends on it in a shell.
    XtAddEventHandler(shell_, kShellEvents, True, ShellEvent, this);
    Atom delete_window = XmInternAtom(display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell_, delete_window, DeleteRequest, this);
  } else {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = PixelOf(display, background_);
    attributes.event_mask = kChildEvents;
    // The server discards the old contents on a resize and exposes the window, so a layout that
    // depends on the size is drawn afresh.
    attributes.bit_gravity = ForgetGravity;
    xwindow_ = XCreateWindow(display, parent->xwindow_, 0, 0, 1, 1, 0, CopyFromParent,
                             InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask | CWBitGravity, &attributes);
    parent->children_.push_back(this);
  }
  XSetWindowBackground(display, xwindow_, PixelOf(display, background_));
  Registry()[xwindow_] = this;
  Attach(display, xwindow_, size, DefaultDepth(display, screen));
  DefinePointer();
}

Window::~Window() {
  Display* display = GetDisplay();
  // A shell whose focus went to this window or one inside it forgets it now: the children
  // lose their way up to the shell below.
  for (Window* w = parent_; w; w = w->parent_) {
    // Climbs from the ancestor's focus window towards the top; passing this window on the way
    // means the focus lies in the part being destroyed.
    for (Window* inside = w->focus_child_; inside; inside = inside->parent_)
      if (inside == this) {
        w->focus_child_ = nullptr;
        break;
      }
  }
  // The grab and the text cursor are given up while the display and the X window are still there:
  // ungrabbing and freeing the cursor's GC both need them.
  if (capture_window == this) ReleaseMouse();
  if (cursor_) SetCursor(nullptr);
  for (Window* child : children_) {
    // X takes the child windows with this one; the objects stay, detached.
    Registry().erase(child->xwindow_);
    child->Detach();
    // Zero marks the object as having no X window. Show, Invalidate, Scroll and others then return
    // early, and its own destructor does not destroy the window a second time.
    child->xwindow_ = 0;
    child->parent_ = nullptr;
  }
  if (parent_) std::erase(parent_->children_, this);
  for (Window* w = parent_; w; w = w->parent_)
    if (w->focus_child_ == this) w->focus_child_ = nullptr;
  if (Application* app = Application::Current(); app && app->GetAppWindow() == this)
    app->SetAppWindow(nullptr);
  // Comes before the X window is destroyed. A window already cut off by its parent's destruction
  // stops at the next test.
  Detach();
  if (!xwindow_) return;
  Registry().erase(xwindow_);
  if (shell_)
    XtDestroyWidget(shell_);
  else if (display)
    XDestroyWindow(display, xwindow_);
}

// Gives null for an X window the kit did not create or has already dropped, which lets Dispatch
// pass such events on.
Window* Window::FromX(::Window xwindow) {
  auto found = Registry().find(xwindow);
  return found == Registry().end() ? nullptr : found->second;
}

Window* Window::GetShellWindow() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

// ---- event entry

void Window::InstallDispatchers(Display* display) {
  // Run once per display: a second run would store Dispatch as its own predecessor, and an event
  // for a shell would then call it without end.
  for (int type : kDispatchedTypes)
    previous_dispatcher[type] = XtSetEventDispatcher(display, type, Dispatch);
}

// Child windows are plain X windows that Xt does not know; their events are taken here.
Boolean Window::Dispatch(XEvent* event) {
  Window* window = FromX(event->xany.window);
  // Shells are left to Xt, which calls ShellEvent for them; handling them here too would deliver
  // their events twice.
  if (window && !window->shell_) {
    Application::Guarded([window, event] { window->HandleEvent(*event); });
    return True;
  }
  XtEventDispatchProc previous = previous_dispatcher[event->type];
  return previous ? previous(event) : False;
}

void Window::ShellEvent(Widget, XtPointer self, XEvent* event, Boolean*) {
  auto* window = static_cast<Window*>(self);
  Application::Guarded([window, event] { window->HandleEvent(*event); });
}

void Window::DeleteRequest(Widget, XtPointer self, XtPointer) {
  auto* window = static_cast<Window*>(self);
  Application::Guarded([window] { window->Close(); });
}

void Window::HandleEvent(XEvent& event) {
  switch (event.type) {
    case Expose: {
      // Every exposure waiting for the window is painted at once: areas that several exposures
      // name are painted once, which matters to inverted drawing.
      Region area;
      XEvent more = event;
      do
        area.Union({more.xexpose.x, more.xexpose.y, more.xexpose.width, more.xexpose.height});
      while (XCheckTypedWindowEvent(GetDisplay(), xwindow_, Expose, &more));
      // Painting goes through PaintArea with the merged region as the clip, while Paint receives
      // just its bounding rectangle.
      PaintArea(area);
      break;
    }
    case GraphicsExpose: {
      // Parts a scroll could not copy because they were covered: not cleared by the server.
      Rectangle r{event.xgraphicsexpose.x, event.xgraphicsexpose.y, event.xgraphicsexpose.width,
                  event.xgraphicsexpose.height};
      // The False clears without asking for an exposure, because the area is painted directly
      // below.
      XClearArea(GetDisplay(), xwindow_, r.left, r.top, unsigned(r.width), unsigned(r.height),
                 False);
      PaintArea(Region(r));
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      HandleButton(event.xbutton);
      break;
    case MotionNotify: {
      XEvent later;
      while (XCheckTypedWindowEvent(GetDisplay(), xwindow_, MotionNotify, &later)) event = later;
      MouseEvent mouse;
      mouse.position = {event.xmotion.x, event.xmotion.y};
      mouse.buttons = ButtonsHeld(event.xmotion.state);
      mouse.modifiers = ModifiersOf(event.xmotion.state);
      MouseMove(mouse);
      break;
    }
    case LeaveNotify: {
      // Only the pointer leaving for good: not into a child, not a grab's passing leave.
      if (event.xcrossing.detail == NotifyInferior || event.xcrossing.mode != NotifyNormal) break;
      MouseEvent mouse;
      mouse.position = {event.xcrossing.x, event.xcrossing.y};
      mouse.buttons = ButtonsHeld(event.xcrossing.state);
      mouse.modifiers = ModifiersOf(event.xcrossing.state);
      mouse.leaving = true;
      MouseMove(mouse);
      break;
    }
    case KeyPress:
      HandleKey(event.xkey);
      break;
    case FocusIn:
    case FocusOut:
      // Passes over focus events that merely follow the pointer or move between a window and its
      // children, as the shell as a whole neither gains nor loses the focus then.
      if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
        HandleFocus(event.type == FocusIn);
      break;
    case ConfigureNotify:
      HandleConfigure(event.xconfigure);
      break;
    case MapNotify:
      HandleMap();
      break;
    case UnmapNotify:
      mapped_ = false;
      break;
    case PropertyNotify: {
      Application* app = Application::Current();
      Window* main = app ? app->GetAppWindow() : nullptr;
      // Just the shell of the application's main window listens for this property. Removing a
      // property raises the same event, so the state is tested for a new value.
      if (main && main->GetShellWindow() == this && event.xproperty.atom == app->app_event_atom_ &&
          event.xproperty.state == PropertyNewValue)
        app->ReadAppEvent();
      break;
    }
    default:
      break;
  }
}

void Window::HandleConfigure(const XConfigureEvent& event) {
  if (event.send_event) position_ = {event.x, event.y};  // root coordinates from a manager
  Size size{event.width, event.height};
  // After SetPosSizePixel the new size is already stored, so the server's echo stops here and
  // Resize does not run twice for one change.
  if (size == GetOutputSizePixel()) return;
  SetSize(size);
  Resize();
}

void Window::HandleMap() {
  mapped_ = true;
  Display* display = GetDisplay();
  // Without a manager nobody hands out the focus, so the shell takes it. This waits for the map
  // event because X refuses the focus to a window that is not viewable.
  if (!ManagedByWindowManager(display, xwindow_))
    XSetInputFocus(display, xwindow_, RevertToParent, CurrentTime);
}

void Window::HandleFocus(bool in) {
  // Repeated events in one direction are dropped, so GetFocus and LoseFocus are not called twice
  // running for the same change.
  if (in == shell_has_focus_) return;
  shell_has_focus_ = in;
  Window* target = focus_child_ ? focus_child_ : this;
  target->focused_ = in;
  if (in)
    target->GetFocus();
  else
    target->LoseFocus();
}

void Window::HandleButton(const XButtonEvent& event) {
  uint16_t button = TranslateButton(event.button);
  if (!button) return;
  MouseEvent mouse;
  mouse.position = {event.x, event.y};
  mouse.buttons = button;
  mouse.modifiers = ModifiersOf(event.state);
  if (event.type == ButtonPress) {
    // A press continues a series if it is the same button, soon enough after the last press and
    // close to it. Each press is compared with the one before, not with the first, so three quick
    // presses count 1, 2, 3. Any miss starts again at 1.
    bool again = button == last_press_button_ && clicks_ > 0 &&
                 event.time - last_press_time_ < kMultiClickMillis &&
                 std::abs(event.x - last_press_at_.x) <= kMultiClickDistance &&
                 std::abs(event.y - last_press_at_.y) <= kMultiClickDistance;
    clicks_ = again ? uint16_t(clicks_ + 1) : 1;
    last_press_button_ = button;
    last_press_time_ = event.time;
    last_press_at_ = mouse.position;
    mouse.clicks = clicks_;
    MouseButtonDown(mouse);
  } else {
    // The release carries the count of its press, so a handler can tell the end of a double click
    // from that of a single one.
    mouse.clicks = clicks_;
    MouseButtonUp(mouse);
  }
}

void Window::HandleKey(XKeyEvent& event) {
  char text[8];
  KeySym sym = NoSymbol;
  int length = XLookupString(&event, text, sizeof text, &sym, nullptr);
  // A character is passed on just when the lookup gave exactly one byte; otherwise it is 0 and the
  // key code alone describes the key.
  KeyEvent key = TranslateKey(sym, event.state, length == 1 ? text[0] : 0);
  if (!key.code && !key.character) return;  // a modifier alone
  Window* shell = GetShellWindow();
  // The shell's filter sees the key before the focus window and consumes it by returning true.
  if (shell->key_filter_ && shell->key_filter_(key)) return;
  Window* target = shell->focus_child_ ? shell->focus_child_ : shell;
  target->KeyInput(key);
}

void Window::PaintArea(const Region& area) {
  // The text cursor is taken off before the clip is set and put back after it is lifted. Painting
  // over a drawn cursor would leave drawn_ out of step with the pixels, and the next inversion
  // would leave a mark.
  BeginDraw();
  SetClipRegion(area);
  Paint(area.Bounds());
  SetClipRegion();
  EndDraw();
}

// ---- operations

void Window::Show(bool visible) {
  if (!xwindow_ || visible == visible_) return;
  // Records what was asked for; mapped_ follows the server's map events and can lag behind it.
  visible_ = visible;
  Display* display = GetDisplay();
  if (shell_) {
    if (visible)
      XtMapWidget(shell_);
    else
      XWithdrawWindow(display, xwindow_, DefaultScreen(display));
  } else if (visible) {
    XMapWindow(display, xwindow_);
  } else {
    XUnmapWindow(display, xwindow_);
  }
}

void Window::SetPosSizePixel(Point position, Size size) {
  if (!xwindow_) return;
  // X refuses a width or height of 0, so an empty size becomes 1 by 1. The upper bound keeps sizes
  // within the signed 16-bit range.
  size.width = std::clamp(size.width, 1, 32767);
  size.height = std::clamp(size.height, 1, 32767);
  position_ = position;
  if (shell_) {
    XtVaSetValues(shell_, XtNx, XtArgVal(position.x), XtNy, XtArgVal(position.y), XtNwidth,
                  XtArgVal(size.width), XtNheight, XtArgVal(size.height), nullptr);
  } else {
    XMoveResizeWindow(GetDisplay(), xwindow_, position.x, position.y, unsigned(size.width),
                      unsigned(size.height));
  }
  // A move alone does not call Resize. For a real change the size is stored first, so Resize
  // already sees the new one.
  if (size == GetOutputSizePixel()) return;
  SetSize(size);
  Resize();
}

void Window::SetText(const std::string& text) {
  text_ = text;
  if (!shell_) return;
  XtVaSetValues(shell_, XtNtitle, text_.c_str(), XtNiconName, text_.c_str(), nullptr);
  TraceTitle(text_);
}

void Window::SetBackground(Color color) {
  background_ = color;
  // The server uses the new colour from the next clear on; pixels already shown stay until then.
  if (xwindow_) XSetWindowBackground(GetDisplay(), xwindow_, PixelOf(GetDisplay(), color));
}

void Window::Invalidate() { Invalidate({0, 0, GetOutputSizePixel().width, GetOutputSizePixel().height}); }

void Window::Invalidate(const Rectangle& rect) {
  Rectangle r = rect.Intersection({0, 0, GetOutputSizePixel().width, GetOutputSizePixel().height});
  // The empty test matters: XClearArea takes a width or height of 0 as reaching to the window's
  // edge, so an empty rectangle would clear far more than asked.
  if (!xwindow_ || r.IsEmpty()) return;
  XClearArea(GetDisplay(), xwindow_, r.left, r.top, unsigned(r.width), unsigned(r.height), True);
}

void Window::Update() {
  if (!xwindow_) return;
  Display* display = GetDisplay();
  // Waits until the server has handled every request sent so far, so exposures caused by a recent
  // Invalidate are in the queue. One is taken here and HandleEvent gathers the rest.
  XSync(display, False);
  XEvent event;
  if (XCheckTypedWindowEvent(display, xwindow_, Expose, &event)) HandleEvent(event);
}

void Window::Scroll(int dx, int dy) {
  if (!xwindow_ || (dx == 0 && dy == 0)) return;
  Update();  // what waits to be painted is painted where it is now
  Size size = GetOutputSizePixel();
  // Nothing of the old picture would remain in view, and the copy below would get a width or
  // height of zero or less.
  if (std::abs(dx) >= size.width || std::abs(dy) >= size.height) {
    Invalidate();
    return;
  }
  Display* display = GetDisplay();
  BeginDraw();
  GC gc = XCreateGC(display, xwindow_, 0, nullptr);
  XSetGraphicsExposures(display, gc, True);  // covered parts come back as GraphicsExpose
  // Moves the part that stays in view. With dy = -10 and a height of 100, rows 10 to 99 are copied
  // to rows 0 to 89, and the strip of 10 rows from 90 on is invalidated below.
  XCopyArea(display, xwindow_, xwindow_, gc, std::max(0, -dx), std::max(0, -dy),
            unsigned(size.width - std::abs(dx)), unsigned(size.height - std::abs(dy)),
            std::max(0, dx), std::max(0, dy));
  XFreeGC(display, gc);
  EndDraw();
  if (dx > 0) Invalidate({0, 0, dx, size.height});
  if (dx < 0) Invalidate({size.width + dx, 0, -dx, size.height});
  if (dy > 0) Invalidate({0, 0, size.width, dy});
  if (dy < 0) Invalidate({0, size.height + dy, size.width, -dy});
}

void Window::GrabFocus() {
  Window* shell = GetShellWindow();
  Window* old = shell->focus_child_ ? shell->focus_child_ : shell;
  // Null stands for the shell itself, so a shell without a focus child receives its own keys.
  shell->focus_child_ = this == shell ? nullptr : this;
  if (shell->shell_has_focus_) {
    if (old == this) return;
    if (old->focused_) {
      // The old window loses the focus before the new one gains it, and its flag is cleared first,
      // so HasFocus is already false inside LoseFocus.
      old->focused_ = false;
      old->LoseFocus();
    }
    focused_ = true;
    GetFocus();
  } else if (shell->mapped_) {
    // GetFocus is not called here: the server's FocusIn brings HandleFocus to the window just
    // stored. For an unmapped shell the choice is simply remembered.
    XSetInputFocus(GetDisplay(), shell->xwindow_, RevertToParent, CurrentTime);
  }
}

bool Window::HasFocus() const { return focused_; }

void Window::CaptureMouse() {
  if (!xwindow_) return;
  // The earlier holder lets go first, so its IsMouseCaptured is false from here on.
  if (capture_window && capture_window != this) capture_window->ReleaseMouse();
  // With owner events off, pointer events are reported to this window with positions relative to
  // it, even outside it or over another kit window.
  XGrabPointer(GetDisplay(), xwindow_, False,
               ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  capture_window = this;
}

void Window::ReleaseMouse() {
  if (capture_window != this) return;
  XUngrabPointer(GetDisplay(), CurrentTime);
  capture_window = nullptr;
}

bool Window::IsMouseCaptured() const { return capture_window == this; }

void Window::SetPointer(PointerStyle style) {
  pointer_ = style;
  DefinePointer();
}

void Window::DefinePointer() {
  if (!xwindow_) return;
  Application* app = Application::Current();
  // The application's wait state overrides the window's own style, which stays in pointer_ and
  // returns once the wait is over.
  PointerStyle style = app && app->IsWait() ? PointerStyle::kWait : pointer_;
  XDefineCursor(GetDisplay(), xwindow_, PointerCursor(GetDisplay(), style));
}

void Window::RedefineAllPointers() {
  for (auto& [xwindow, window] : Registry()) window->DefinePointer();
  if (Application* app = Application::Current(); app && app->GetDisplay())
    XFlush(app->GetDisplay());
}

void Window::SetCursor(Cursor* cursor) {
  if (cursor_ == cursor) return;
  if (cursor_) {
    // Order matters: removing the drawn block needs the GC and the window pointer, both of which
    // are cleared below.
    cursor_->Unpaint();
    cursor_->blink_.Stop();
    if (cursor_->gc_) XFreeGC(GetDisplay(), cursor_->gc_);
    cursor_->gc_ = nullptr;
    cursor_->window_ = nullptr;
  }
  cursor_ = cursor;
  if (!cursor_) return;
  // A cursor belongs to one window at a time. Taking it from another window releases the GC made
  // there before a new one is made here.
  if (cursor_->window_) cursor_->window_->SetCursor(nullptr);
  cursor_->window_ = this;
  if (xwindow_) {
    cursor_->gc_ = XCreateGC(GetDisplay(), xwindow_, 0, nullptr);
    // Inverting twice restores the pixels, so the cursor can be removed without knowing what lies
    // under it.
    XSetFunction(GetDisplay(), cursor_->gc_, GXinvert);
  }
  if (cursor_->visible_) {
    cursor_->Repaint();
    cursor_->blink_.Start();
  }
}

void Window::BeginDraw() {
  // Calls nest: just the outermost pair removes and restores the cursor. Each BeginDraw needs its
  // EndDraw, or the cursor stays away.
  if (draw_depth_++ == 0 && cursor_) cursor_->Unpaint();
}

void Window::EndDraw() {
  if (--draw_depth_ == 0 && cursor_) cursor_->Repaint();
}

void Window::Paint(const Rectangle&) {}
void Window::Resize() {}
void Window::GetFocus() {}
void Window::LoseFocus() {}
void Window::MouseButtonDown(const MouseEvent&) {}
void Window::MouseButtonUp(const MouseEvent&) {}
void Window::MouseMove(const MouseEvent&) {}
void Window::KeyInput(const KeyEvent&) {}
bool Window::QueryDrop(DropEvent&) { return false; }
bool Window::Drop(const DropEvent&) { return false; }

bool Window::Close() {
  Hide();
  // Closing the application's main window ends the application; other windows are just hidden and
  // can be shown again.
  if (Application* app = Application::Current(); app && app->GetAppWindow() == this) app->Quit();
  return true;
}

// ---- the text cursor

Cursor::Cursor() {
  blink_.SetTimeout(kCursorBlinkMillis);
  blink_.SetHandler([this] { Blink(); });
}

Cursor::~Cursor() {
  // Detaching stops the blinking and clears the window's pointer to this object. The window's
  // destructor does the same from its side, so either may go first.
  if (window_) window_->SetCursor(nullptr);
}

void Cursor::Toggle() {
  // Without a window or GC, drawn_ is left as it is, so it keeps matching what is on the screen.
  if (!window_ || !gc_ || !window_->xwindow_) return;
  XFillRectangle(window_->GetDisplay(), window_->xwindow_, gc_, position_.x, position_.y,
                 unsigned(std::max(1, size_.width)), unsigned(std::max(1, size_.height)));
  drawn_ = !drawn_;
}

void Cursor::Unpaint() {
  if (drawn_) Toggle();
}

void Cursor::Repaint() {
  // Does nothing inside a BeginDraw and EndDraw pair; EndDraw calls it again once the drawing is
  // done.
  if (visible_ && !drawn_ && window_ && window_->draw_depth_ == 0) Toggle();
}

void Cursor::Blink() {
  if (drawn_)
    Unpaint();
  else
    Repaint();
}

void Cursor::SetPos(Point position) {
  // Removed at the old place before the position changes: inverting at the new place would leave
  // the old block behind. SetSize keeps the same order.
  Unpaint();
  position_ = position;
  Repaint();
}

void Cursor::SetSize(Size size) {
  Unpaint();
  size_ = size;
  Repaint();
}

void Cursor::Show() {
  visible_ = true;
  Repaint();
  // A cursor shown before it has a window does not start its timer; SetCursor starts it on
  // attaching.
  if (window_) blink_.Start();
}

void Cursor::Hide() {
  Unpaint();
  visible_ = false;
  blink_.Stop();
}

}  // namespace kit

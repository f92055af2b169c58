// Work windows and MDI child frames: the frames, their title strips, activation and arrangement.
#include "kit/mdi.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

#include "kit/limits.h"
#include "kit/menu.h"
#include "kit/trace.h"

namespace kit {

namespace {

constexpr Color kFaceColour{192, 192, 192};
constexpr Color kClientColour{112, 112, 112};
constexpr Color kActiveStrip{0, 0, 128};
constexpr Color kInactiveStrip{128, 128, 128};
constexpr Color kActiveTitleText{255, 255, 255};
constexpr Color kInactiveTitleText{212, 212, 212};

// kNone stands both for a point off the buttons and for no press pending.
enum class TitleButton { kNone, kMinimize, kMaximize, kClose };

}  // namespace

// The shell of a top-level work window: the menu bar above, the work window below.
class TopFrame : public Window {
 public:
  TopFrame() : Window(nullptr) {}
  // Set by the work window's constructor and cleared by its destructor, so each handler tests it
  // before forwarding.
  WorkWindow* owner = nullptr;
  void Resize() override {
    if (owner) owner->LayoutFrame();
  }
  bool Close() override { return owner ? owner->Close() : Window::Close(); }
  void KeyInput(const KeyEvent& key) override {
    if (owner) owner->KeyInput(key);
  }
  void GetFocus() override {
    if (owner) owner->GetFocus();
  }
  void LoseFocus() override {
    if (owner) owner->LoseFocus();
  }
};

// The frame of an MDI child: a border, the title strip with its buttons, the work window
// inside. Minimised, the strip alone is the icon.
class MdiFrame : public Window {
 public:
  // The X parent is the client window of the parent work window, so frame positions count from
  // that window's corner.
  explicit MdiFrame(Window* client) : Window(client) { SetBackground(kFaceColour); }
  WorkWindow* owner = nullptr;
  bool grabbing = false;  // an inactive frame takes the first press inside it

  // The passive grab brings the frame presses aimed at its child windows too. Its synchronous
  // pointer mode freezes the pointer at such a press until MouseButtonDown calls XAllowEvents; a
  // path that skipped that call would leave the pointer frozen. Without an X window nothing is
  // grabbed and the flag stays as it was.
  void SetGrab(bool on) {
    if (on == grabbing || !GetXWindow()) return;
    grabbing = on;
    if (on)
      XGrabButton(GetDisplay(), AnyButton, AnyModifier, GetXWindow(), False,
                  ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeSync,
                  GrabModeAsync, None, None);
    else
      XUngrabButton(GetDisplay(), AnyButton, AnyModifier, GetXWindow());
  }

  // A maximised frame has no border. Otherwise a frame 300 pixels wide has the strip {2, 2, 296,
  // 20}.
  Rectangle StripRect() const {
    int border = owner && owner->IsMaximized() ? 0 : kFrameBorder;
    return {border, border, GetOutputSizePixel().width - 2 * border, kTitleHeight};
  }

  // Buttons are placed from the right edge in slots of 18 pixels, close outermost. In a frame 300
  // wide the strip ends at 298, so close starts at 280, maximise at 262 and minimise at 244, all
  // with their top at 5.
  Rectangle ButtonRect(TitleButton button) const {
    Rectangle strip = StripRect();
    int slot = button == TitleButton::kClose ? 1 : button == TitleButton::kMaximize ? 2 : 3;
    int x = strip.Right() - slot * (kTitleButtonWidth + 2);
    return {x, strip.top + (kTitleHeight - kTitleButtonHeight) / 2, kTitleButtonWidth,
            kTitleButtonHeight};
  }

  TitleButton ButtonAt(Point at) const {
    for (TitleButton b : {TitleButton::kMinimize, TitleButton::kMaximize, TitleButton::kClose})
      if (ButtonRect(b).Contains(at)) return b;
    return TitleButton::kNone;
  }

  void Paint(const Rectangle&) override {
    if (!owner) return;
    Size size = GetOutputSizePixel();
    // The parent link is null once the parent work window has been destroyed; the strip is then
    // drawn as inactive.
    bool active = owner->mdi_parent_ && owner->mdi_parent_->GetActiveMdiWindow() == owner;
    Erase({0, 0, size.width, size.height}, kFaceColour);
    Rectangle strip = StripRect();
    Erase(strip, active ? kActiveStrip : kInactiveStrip);
    SetPen({kBlack, PenStyle::kSolid, 1});
    SetBrush({kBlack, true});
    DrawRect({0, 0, size.width, size.height});
    if (SetFont({"Helvetica", 10, true, false})) {
      SetPen({active ? kActiveTitleText : kInactiveTitleText, PenStyle::kSolid, 1});
      // Leaves four pixels free on either side of the title. In a frame 300 wide that is 244 - 2 -
      // 8 = 234; in one of the minimum width 60 it comes to -6, which the clip below raises to 0.
      int room = ButtonRect(TitleButton::kMinimize).left - strip.left - 8;
      SetClipRegion(Region({strip.left + 4, strip.top, std::max(0, room), strip.height}));
      DrawText({strip.left + 4, strip.top + (kTitleHeight - GetTextHeight()) / 2},
               owner->GetText());
      SetClipRegion();
    }
    for (TitleButton b : {TitleButton::kMinimize, TitleButton::kMaximize, TitleButton::kClose})
      PaintButton(b);
  }

  // White left and top edges with black right and bottom edges make the button look raised. The
  // symbol is then drawn in the inner box, 8 by 8 pixels for a 16 by 14 button.
  void PaintButton(TitleButton button) {
    Rectangle r = ButtonRect(button);
    Erase(r, kFaceColour);
    SetPen({Color{255, 255, 255}, PenStyle::kSolid, 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.left, r.top});
    DrawLine({r.left, r.top}, {r.Right() - 1, r.top});
    SetPen({kBlack, PenStyle::kSolid, 1});
    DrawLine({r.Right() - 1, r.top}, {r.Right() - 1, r.Bottom() - 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.Right() - 1, r.Bottom() - 1});
    int l = r.left + 4, t = r.top + 3, w = r.width - 8, h = r.height - 6;
    SetBrush({kBlack, true});
    switch (button) {
      case TitleButton::kMinimize:
        if (owner->IsMinimized()) {
          DrawRect({l, t, w, h});  // restores
        } else {
          Erase({l, t + h - 2, w, 2}, kBlack);
        }
        break;
      case TitleButton::kMaximize:
        if (owner->IsMaximized()) {  // restores: two boxes
          DrawRect({l + 2, t, w - 2, h - 2});
          DrawRect({l, t + 2, w - 2, h - 2});
        } else {
          DrawRect({l, t, w, h});
          Erase({l, t, w, 2}, kBlack);
        }
        break;
      case TitleButton::kClose:
        DrawLine({l, t}, {l + w - 1, t + h - 1});
        DrawLine({l, t + h - 1}, {l + w - 1, t});
        break;
      case TitleButton::kNone:
        break;
    }
  }

  void MouseButtonDown(const MouseEvent& event) override {
    if (!owner) return;
    if (grabbing && !owner->IsMinimized()) {
      // The first press on an inactive frame activates it and then goes where it was aimed.
      owner->ToTop();
      // ToTop has activated the child and so removed the passive grab, but the pointer stays
      // frozen until this call. The replayed press passes over this frame's grab to the window
      // under the pointer; if that is the frame itself, this method runs again with grabbing false
      // and handles the strip and its buttons.
      XAllowEvents(GetDisplay(), ReplayPointer, CurrentTime);
      return;
    }
    if (grabbing) {  // an icon: it has nothing inside, the press is its own
      // Thaws the pointer without a replay, since this same call goes on to handle the press.
      // ToTop only raises a minimised child, so the grab stays in place for the next press.
      XAllowEvents(GetDisplay(), AsyncPointer, CurrentTime);
      owner->ToTop();
    }
    // Only a press with the left button alone reaches the title buttons or starts a drag; any
    // other has at most activated or raised the frame.
    if (event.buttons != mouse::kLeft) return;
    pressed_ = ButtonAt(event.position);
    // A maximised frame fills the client area and is not dragged. The capture keeps motion and the
    // release coming when the pointer leaves the frame.
    if (pressed_ == TitleButton::kNone && StripRect().Contains(event.position) &&
        !owner->IsMaximized()) {
      dragging_ = true;
      drag_from_ = event.position;
      CaptureMouse();
    }
  }

  void MouseMove(const MouseEvent& event) override {
    if (!dragging_ || event.leaving || !(event.buttons & mouse::kLeft) || !GetParent()) return;
    // The pointer in the client area's pixels: the frame moves under the events' own frame.
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned state = 0;
    if (!XQueryPointer(GetDisplay(), GetParent()->GetXWindow(), &root, &child, &root_x, &root_y,
                       &x, &y, &state))
      return;
    Rectangle r = owner->GetFrameRect();
    // Keeps the grabbed point under the pointer: pressed at (30, 10) in the frame, with the
    // pointer now at (130, 60) in the client area, the frame goes to (100, 50).
    owner->SetPosSizePixel({x - drag_from_.x, y - drag_from_.y}, {r.width, r.height});
  }

  void MouseButtonUp(const MouseEvent& event) override {
    if (dragging_) {
      dragging_ = false;
      ReleaseMouse();
      return;
    }
    // Taken and cleared before acting, because no member may be touched after a Close that deletes
    // this frame. A click counts only when the release falls on the button that was pressed, so
    // sliding off cancels it.
    TitleButton pressed = pressed_;
    pressed_ = TitleButton::kNone;
    if (!owner || pressed == TitleButton::kNone || ButtonAt(event.position) != pressed) return;
    switch (pressed) {
      case TitleButton::kMinimize:
        owner->IsMinimized() ? owner->Restore() : owner->Minimize();
        break;
      case TitleButton::kMaximize:
        owner->IsMaximized() ? owner->Restore() : owner->Maximize();
        break;
      case TitleButton::kClose:
        owner->Close();  // may delete the owner and this frame
        break;
      case TitleButton::kNone:
        break;
    }
  }

 private:
  TitleButton pressed_ = TitleButton::kNone;
  bool dragging_ = false;
  // In the frame's own pixels, as the press reported it.
  Point drag_from_;
};

namespace {

// Runs inside the constructor's initialiser list, since the base class needs its parent window
// first. A child style without a parent still yields a top frame.
Window* MakeFrame(WorkWindow* parent, unsigned style, Window* client) {
  if (parent && (style & style::kMdiChild)) return new MdiFrame(client);
  return new TopFrame();
}

}  // namespace

// ---- creation

WorkWindow::WorkWindow(WorkWindow* parent, unsigned style)
    : Window(MakeFrame(parent, style,
                       parent && (style & style::kMdiChild) ? parent->EnsureClient() : nullptr)),
      style_(style) {
  // Picks up the frame made in the initialiser list; this object owns it and deletes it in the
  // destructor.
  frame_ = GetParent();
  if (auto* mdi = dynamic_cast<MdiFrame*>(frame_)) {
    mdi->owner = this;
    mdi_parent_ = parent;
    parent->z_order_.push_back(this);  // at the bottom until shown
    // The two lists differ in order: z_order_ runs from top to bottom and changes on every raise,
    // while created_ keeps the order of creation for the window list.
    parent->created_.push_back(this);
    mdi->SetGrab(true);
    // A new child gets two thirds of the parent's client area, so 600 by 300 gives 400 by 200; the
    // fallback size serves while the area has no width.
    Size client = parent->GetClientArea().width > 0
                      ? Size{parent->GetClientArea().width, parent->GetClientArea().height}
                      : Size{300, 200};
    SetPosSizePixel({0, 0}, {std::max(kMinFrameSize, client.width * 2 / 3),
                             std::max(kMinFrameSize, client.height * 2 / 3)});
  } else {
    // MakeFrame returns one of two types, so a frame that is no MdiFrame must be a TopFrame. The
    // owner has to be set before the frame can forward events.
    static_cast<TopFrame*>(frame_)->owner = this;
    LayoutFrame();
  }
  Window::Show(true);  // the client part shows with its frame
}

WorkWindow::~WorkWindow() {
  // Children that outlive this window must not call RemoveChild on it from their own destructors.
  for (WorkWindow* child : z_order_) child->mdi_parent_ = nullptr;
  z_order_.clear();
  created_.clear();
  listed_.clear();
  SetWindowListMenu(nullptr);  // a menu that went first has let go already
  active_ = nullptr;
  // Must run while frame_ still exists and this window is still a whole WorkWindow, since the
  // parent may activate a sibling and redraw its title here.
  if (mdi_parent_) mdi_parent_->RemoveChild(this);
  if (auto* mdi = dynamic_cast<MdiFrame*>(frame_)) mdi->owner = nullptr;
  if (auto* top = dynamic_cast<TopFrame*>(frame_)) top->owner = nullptr;
  // The menu strip is a child of the frame and the client a child of this window, so both go
  // before the frame.
  menu_strip_.reset();
  client_.reset();
  delete frame_;  // takes this window's X window with it
}

// Created with the first MDI child, so a work window without children has no such window. client_
// is set before LayoutClient, which does nothing while it is null.
Window* WorkWindow::EnsureClient() {
  if (!client_) {
    client_ = std::make_unique<Window>(this);
    client_->SetBackground(kClientColour);
    LayoutClient();
    client_->Show();
  }
  return client_.get();
}

// ---- the frame

void WorkWindow::SetText(const std::string& text) {
  Window::SetText(text);  // the client part keeps the text
  if (IsMdiChild()) {
    if (frame_->GetXWindow()) XStoreName(GetDisplay(), frame_->GetXWindow(), text.c_str());
    TraceTitle(text);
    frame_->Invalidate();
    // The shell's title quotes only an active, maximised child, so other renames leave it alone.
    if (mdi_parent_->GetActiveMdiWindow() == this && maximized_) mdi_parent_->UpdateShellTitle();
  } else {
    UpdateShellTitle();
  }
}

// With the text "Editor" and an active, maximised child "Letter" the title becomes "Editor -
// [Letter]". The comparison avoids setting an unchanged title again.
void WorkWindow::UpdateShellTitle() {
  if (IsMdiChild()) return;
  std::string title = GetText();
  if (active_ && active_->IsMaximized()) title += " - [" + active_->GetText() + "]";
  if (title != frame_->GetText()) frame_->SetText(title);
}

void WorkWindow::Show(bool visible) {
  if (!IsMdiChild()) {
    frame_->Show(visible);
    return;
  }
  // Read before the frame changes: only a real change of visibility moves activation. Showing a
  // child activates it; hiding the active one hands activation to the next.
  bool was = frame_->IsVisible();
  frame_->Show(visible);
  if (visible && !was) {
    mdi_parent_->ActivateChild(this);
  } else if (!visible && was && mdi_parent_->active_ == this) {
    mdi_parent_->ActivateNext(this);
  }
}

Rectangle WorkWindow::GetFrameRect() const {
  return {frame_->GetPosPixel(), frame_->GetOutputSizePixel()};
}

void WorkWindow::SetPosSizePixel(Point position, Size size) {
  if (IsMdiChild()) {
    size.width = std::max(size.width, kMinFrameSize);
    // The least height is 24, exactly that of an icon, so dragging a minimised child does not
    // change its size.
    size.height = std::max(size.height, kTitleHeight + 2 * kFrameBorder);
  }
  frame_->SetPosSizePixel(position, size);
  if (IsMdiChild()) LayoutFrame();  // a top frame lays itself out on its resize
}

// Takes the size wanted for the inner part and adds what surrounds it: a child asked for 200 by
// 100 gets a frame of 204 by 124, a top window gains the height of its menu bar.
void WorkWindow::SetOutputSizePixel(Size size) {
  Size extra{0, GetMenuBarSize().height};
  if (IsMdiChild()) extra = {2 * kFrameBorder, 2 * kFrameBorder + kTitleHeight};
  SetPosSizePixel(frame_->GetPosPixel(), {size.width + extra.width, size.height + extra.height});
}

Size WorkWindow::GetMenuBarSize() const {
  // Without a bar the size is zero, so callers can add or subtract the height unconditionally.
  if (!menu_strip_ || !menu_bar_) return {};
  return {frame_->GetOutputSizePixel().width, menu_strip_->NaturalHeight()};
}

void WorkWindow::LayoutFrame() {
  Size size = frame_->GetOutputSizePixel();
  if (!IsMdiChild()) {
    int bar = GetMenuBarSize().height;
    if (menu_strip_) {
      menu_strip_->SetPosSizePixel({0, 0}, {size.width, std::max(1, bar)});
      menu_strip_->Show(menu_bar_ != nullptr);
    }
    // The base method is named explicitly because this class's own SetPosSizePixel moves the
    // frame, whose resize would lead back here. Sizes are kept at 1 or more since X refuses a
    // window of zero width or height.
    Window::SetPosSizePixel({0, bar}, {size.width, std::max(1, size.height - bar)});
    if (!client_area_set_) LayoutClient();
    return;
  }
  if (minimized_) {
    // Only the inner part is hidden; the frame stays visible as the icon.
    Window::Show(false);
  } else {
    int border = maximized_ ? 0 : kFrameBorder;
    Window::SetPosSizePixel({border, border + kTitleHeight},
                            {std::max(1, size.width - 2 * border),
                             std::max(1, size.height - 2 * border - kTitleHeight)});
    Window::Show(true);
  }
  frame_->Invalidate();
}

void WorkWindow::Minimize() {
  if (!IsMdiChild()) {
    if (frame_->GetXWindow())
      XIconifyWindow(GetDisplay(), frame_->GetXWindow(), DefaultScreen(GetDisplay()));
    minimized_ = true;
    return;
  }
  if (minimized_) return;
  // The normal rectangle is recorded only from the normal state, so a child minimised while
  // maximised restores to its earlier size and not to the full area.
  if (!maximized_) normal_rect_ = GetFrameRect();
  minimized_ = true;
  bool was_maximized = maximized_;
  maximized_ = false;
  // The first slot found is remembered, and later minimising returns the icon to it unless
  // ArrangeIcons assigns another.
  if (!icon_placed_) {
    icon_rect_ = mdi_parent_->NextIconRect(this);
    icon_placed_ = true;
  }
  frame_->SetPosSizePixel({icon_rect_.left, icon_rect_.top}, {icon_rect_.width, icon_rect_.height});
  LayoutFrame();
  // Needed here because maximized_ is already false, so ActivateNext would not see that the
  // shell's title has to change.
  if (was_maximized) mdi_parent_->UpdateShellTitle();
  if (mdi_parent_->active_ == this) mdi_parent_->ActivateNext(this);
}

void WorkWindow::Maximize() {
  if (!IsMdiChild()) {
    Size screen = Application::Current()->GetScreenSize();
    // A second call while maximised must not replace the saved rectangle with the full screen.
    if (!maximized_) normal_rect_ = GetFrameRect();
    maximized_ = true;
    frame_->SetPosSizePixel({0, 0}, screen);
    return;
  }
  if (maximized_) return;
  // Coming from an icon, the frame's rectangle is the icon's; the one saved by Minimize is kept
  // instead.
  if (!minimized_) normal_rect_ = GetFrameRect();
  minimized_ = false;
  maximized_ = true;
  Rectangle area = mdi_parent_->GetClientArea();
  frame_->SetPosSizePixel({0, 0}, {area.width, area.height});
  LayoutFrame();
  ToTop();
  // ToTop does not refresh the title when this child was already active, so it is done here.
  mdi_parent_->UpdateShellTitle();
}

void WorkWindow::Restore() {
  if (!IsMdiChild()) {
    if (minimized_ && frame_->GetXWindow()) XMapWindow(GetDisplay(), frame_->GetXWindow());
    if (maximized_) frame_->SetPosSizePixel({normal_rect_.left, normal_rect_.top},
                                            {normal_rect_.width, normal_rect_.height});
    minimized_ = maximized_ = false;
    return;
  }
  if (!minimized_ && !maximized_) return;
  bool was_maximized = maximized_;
  // Both flags are cleared before LayoutFrame and ToTop, which read them to choose the border, to
  // show the inner part and to decide on activation.
  minimized_ = maximized_ = false;
  frame_->SetPosSizePixel({normal_rect_.left, normal_rect_.top},
                          {normal_rect_.width, normal_rect_.height});
  LayoutFrame();
  ToTop();
  if (was_maximized) mdi_parent_->UpdateShellTitle();
}

void WorkWindow::ToTop() {
  if (!IsMdiChild()) {
    if (frame_->GetXWindow()) XRaiseWindow(GetDisplay(), frame_->GetXWindow());
    return;
  }
  // The raise is done separately because ActivateChild returns at once for the active child, and a
  // minimised one is raised without being activated.
  mdi_parent_->RaiseChild(this);
  if (!minimized_) mdi_parent_->ActivateChild(this);
}

// ActivateChild and ActivateNext call these on the windows that gain and lose activation; here
// they do nothing.
void WorkWindow::Activate() {}
void WorkWindow::Deactivate() {}

bool WorkWindow::Close() {
  // Hides the window without deleting it; for an active MDI child this also activates the next
  // one.
  Show(false);
  if (Application* app = Application::Current(); app && app->GetAppWindow() == this) app->Quit();
  return true;
}

// ---- the frame of MDI children

void WorkWindow::SetMenuBar(MenuBar* bar) {
  if (IsMdiChild()) return;
  menu_bar_ = bar;
  // The strip is made with the first bar and then kept; with a null bar LayoutFrame hides it and
  // gives its height back to the work window.
  if (!menu_strip_ && bar) menu_strip_ = std::make_unique<MenuStrip>(frame_);
  if (menu_strip_) menu_strip_->SetMenuBar(bar);
  // The bar and strip are tested at each key, so after the bar is taken away the filter lets keys
  // through.
  frame_->SetKeyFilter([this](const KeyEvent& key) {
    return menu_bar_ && menu_strip_ && menu_strip_->TakeKey(key);
  });
  LayoutFrame();
}

void WorkWindow::SetClientArea(const Rectangle& area) {
  client_area_ = area;
  // From now on LayoutFrame leaves the client alone, and the area changes only through this
  // method.
  client_area_set_ = true;
  LayoutClient();
}

Rectangle WorkWindow::GetClientArea() const {
  if (client_area_set_) return client_area_;
  return {0, 0, GetOutputSizePixel().width, GetOutputSizePixel().height};
}

void WorkWindow::LayoutClient() {
  if (!client_) return;
  Rectangle area = GetClientArea();
  client_->SetPosSizePixel({area.left, area.top}, {area.width, area.height});
  // Maximised children follow the new size, the others keep their place. The frame is moved
  // directly, so its inside must be laid out by a separate call.
  for (WorkWindow* child : z_order_) {
    if (child->maximized_) {
      child->frame_->SetPosSizePixel({0, 0}, {area.width, area.height});
      child->LayoutFrame();
    }
  }
}

void WorkWindow::SetWindowListMenu(Menu* menu) {
  // Menu and work window point at each other, so the old menu's link is cut before the new one is
  // made.
  if (window_list_) window_list_->list_owner_ = nullptr;
  window_list_ = menu;
  if (menu) menu->list_owner_ = this;
}

void WorkWindow::FillWindowList(Menu& menu) {
  // Walks from the end so that a removal does not shift items still to be visited; the separator
  // put in by an earlier fill has become the last item once the list behind it is gone.
  for (uint16_t i = menu.GetItemCount(); i-- > 0;) {
    uint16_t id = menu.GetItemId(i);
    bool listed = id >= kWindowListFirstId && id < kWindowListFirstId + kWindowListLength;
    if (listed || (menu.IsSeparator(i) && i + 1u == menu.GetItemCount() && menu.list_separator_))
      menu.RemoveItem(i);
  }
  menu.list_separator_ = false;
  listed_.clear();
  // Creation order keeps the numbering steady when windows are raised. Hidden windows are left
  // out, and the position in listed_ plus kWindowListFirstId is the item id that
  // ChooseFromWindowList maps back.
  for (WorkWindow* w : created_)
    if (w->frame_->IsVisible() && listed_.size() < size_t(kWindowListLength)) listed_.push_back(w);
  if (listed_.empty()) return;
  menu.InsertSeparator();
  menu.list_separator_ = true;
  for (size_t i = 0; i < listed_.size(); ++i) {
    uint16_t id = uint16_t(kWindowListFirstId + i);
    std::string number = std::to_string(i + 1);
    // The first nine entries get a tilde, as in "~1 Letter"; the tenth reads "10 Letter".
    menu.InsertItem(id, (i < 9 ? "~" : "") + number + " " + listed_[i]->GetText());
    menu.CheckItem(id, listed_[i] == active_);
  }
}

bool WorkWindow::ChooseFromWindowList(uint16_t id) {
  // False tells the caller that the id does not belong to the current list.
  if (id < kWindowListFirstId || id >= kWindowListFirstId + listed_.size()) return false;
  WorkWindow* w = listed_[id - kWindowListFirstId];
  // A minimised window must be restored first, since ToTop does not activate an icon.
  if (w->minimized_) w->Restore();
  w->ToTop();
  return true;
}

// Index 0 is the topmost child; an index past the end gives null.
WorkWindow* WorkWindow::GetMdiWindow(size_t index) const {
  return index < z_order_.size() ? z_order_[index] : nullptr;
}

// The front of z_order_ is the top, and the X stacking order is changed along with it. A window
// that is not in the list is ignored.
void WorkWindow::RaiseChild(WorkWindow* child) {
  auto found = std::find(z_order_.begin(), z_order_.end(), child);
  if (found == z_order_.end()) return;
  z_order_.erase(found);
  z_order_.insert(z_order_.begin(), child);
  if (child->frame_->GetXWindow()) XRaiseWindow(GetDisplay(), child->frame_->GetXWindow());
}

void WorkWindow::ActivateChild(WorkWindow* child) {
  if (child == active_) return;
  WorkWindow* old = active_;
  // Switched before the repaints and calls below, so that they already see the new active window.
  // The old child gets its click grab back and is told before the new one loses its grab, takes
  // the focus and is told.
  active_ = child;
  if (old) {
    static_cast<MdiFrame*>(old->frame_)->SetGrab(true);
    old->frame_->Invalidate();
    old->Deactivate();
  }
  if (child) {
    RaiseChild(child);
    static_cast<MdiFrame*>(child->frame_)->SetGrab(false);
    child->frame_->Invalidate();
    child->GrabFocus();
    child->Activate();
  }
  if ((old && old->maximized_) || (child && child->maximized_)) UpdateShellTitle();
}

// Picks the topmost visible child that is neither minimised nor the one leaving. If there is none,
// active_ becomes null and the old child goes back to the inactive state.
void WorkWindow::ActivateNext(WorkWindow* leaving) {
  WorkWindow* next = nullptr;
  for (WorkWindow* w : z_order_) {
    if (w != leaving && w->frame_->IsVisible() && !w->minimized_) {
      next = w;
      break;
    }
  }
  if (next) {
    ActivateChild(next);
    return;
  }
  WorkWindow* old = active_;
  active_ = nullptr;
  if (old) {
    static_cast<MdiFrame*>(old->frame_)->SetGrab(true);
    old->frame_->Invalidate();
    old->Deactivate();
    if (old->maximized_) UpdateShellTitle();
  }
}

void WorkWindow::RemoveChild(WorkWindow* child) {
  bool was_active = active_ == child;
  std::erase(z_order_, child);
  std::erase(created_, child);
  std::erase(listed_, child);
  if (was_active) {
    // Cleared first so that ActivateNext makes no calls on the child being destroyed. It then
    // knows no old window, which is why the shell's title is refreshed here regardless.
    active_ = nullptr;
    ActivateNext(child);
    UpdateShellTitle();
  }
}

// Slots run left to right from the bottom row upwards. In an area of 500 by 400 a row holds three:
// slot 0 is at (0, 376), slot 4 at (160, 352). The loop ends because each minimised window can
// occupy at most one slot.
Rectangle WorkWindow::NextIconRect(const WorkWindow* skip) const {
  Rectangle area = GetClientArea();
  int height = kTitleHeight + 2 * kFrameBorder;
  int per_row = std::max(1, area.width / kIconWidth);
  for (int slot = 0;; ++slot) {
    Rectangle r{(slot % per_row) * kIconWidth, area.height - (slot / per_row + 1) * height,
                kIconWidth, height};
    bool taken = std::any_of(z_order_.begin(), z_order_.end(), [&](const WorkWindow* w) {
      return w != skip && w->minimized_ && w->icon_rect_ == r;
    });
    if (!taken) return r;
  }
}

void WorkWindow::ArrangeIcons() {
  Rectangle area = GetClientArea();
  int height = kTitleHeight + 2 * kFrameBorder;
  int per_row = std::max(1, area.width / kIconWidth);
  int slot = 0;
  // Goes from the bottommost child to the topmost and packs visible icons without gaps. The new
  // slots are stored so that NextIconRect counts them as taken.
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    WorkWindow* w = *it;
    if (!w->minimized_ || !w->frame_->IsVisible()) continue;
    w->icon_rect_ = {(slot % per_row) * kIconWidth, area.height - (slot / per_row + 1) * height,
                     kIconWidth, height};
    w->icon_placed_ = true;
    w->frame_->SetPosSizePixel({w->icon_rect_.left, w->icon_rect_.top},
                               {w->icon_rect_.width, w->icon_rect_.height});
    ++slot;
  }
}

namespace {

// The client area less the rows that the icons of minimised children take.
Rectangle AreaAboveIcons(const Rectangle& area, const std::vector<WorkWindow*>& windows) {
  // Uses the highest icon's actual position: in an area 400 high, one row of icons leaves 376. The
  // result never gets lower than the smallest frame.
  int top = area.height;
  for (WorkWindow* w : windows)
    if (w->IsMinimized() && w->GetFrame().IsVisible()) top = std::min(top, w->GetFrameRect().top);
  return {0, 0, area.width, std::max(kMinFrameSize, top)};
}

}  // namespace

void WorkWindow::Cascade() {
  std::vector<WorkWindow*> windows;
  // Bottommost first, so that raising the frames in this order keeps the stacking and puts the
  // topmost window at the front of the cascade.
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it)
    if ((*it)->frame_->IsVisible() && !(*it)->minimized_) windows.push_back(*it);
  if (windows.empty()) return;
  Rectangle area = AreaAboveIcons(GetClientArea(), z_order_);
  int n = int(windows.size());
  // All windows get one size, chosen so that the last still fits: three windows in 500 by 400 are
  // 456 by 356, and the last, at (44, 44), ends exactly at the area's corner.
  Size size{std::max(kMinFrameSize, area.width - (n - 1) * kCascadeStep),
            std::max(kMinFrameSize, area.height - (n - 1) * kCascadeStep)};
  for (int i = 0; i < n; ++i) {
    WorkWindow* w = windows[size_t(i)];
    bool was_maximized = w->maximized_;
    // Cleared before LayoutFrame so that the border returns; the shell's title then drops the
    // child's name.
    w->maximized_ = false;
    w->frame_->SetPosSizePixel({i * kCascadeStep, i * kCascadeStep}, size);
    w->LayoutFrame();
    if (w->frame_->GetXWindow()) XRaiseWindow(GetDisplay(), w->frame_->GetXWindow());
    if (was_maximized) UpdateShellTitle();
  }
}

void WorkWindow::Tile() {
  std::vector<WorkWindow*> windows;
  // The active window leads and so gets the top left tile.
  if (active_ && !active_->minimized_ && active_->frame_->IsVisible()) windows.push_back(active_);
  for (WorkWindow* w : z_order_)
    if (w != active_ && w->frame_->IsVisible() && !w->minimized_) windows.push_back(w);
  if (windows.empty()) return;
  Rectangle area = AreaAboveIcons(GetClientArea(), z_order_);
  int n = int(windows.size());
  // Five windows give three columns and two rows; the last row holds the remaining two, each half
  // the width.
  int columns = int(std::ceil(std::sqrt(double(n))));
  int rows = (n + columns - 1) / columns;
  for (int i = 0; i < n; ++i) {
    int row = i / columns;
    int in_row = row == rows - 1 ? n - row * columns : columns;
    int column = i % columns;
    // Each edge is computed from the whole width, so neighbours share it and rounding leaves no
    // gap: 500 pixels in three columns split at 166 and 333 and end at 500.
    int left = area.width * column / in_row, right = area.width * (column + 1) / in_row;
    int top = area.height * row / rows, bottom = area.height * (row + 1) / rows;
    WorkWindow* w = windows[size_t(i)];
    bool was_maximized = w->maximized_;
    w->maximized_ = false;
    w->frame_->SetPosSizePixel({left, top}, {right - left, bottom - top});
    w->LayoutFrame();
    if (was_maximized) UpdateShellTitle();
  }
}

}  // namespace kit

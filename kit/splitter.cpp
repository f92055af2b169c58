// The splitter bar and its drag.
#include "kit/splitter.h"

#include <algorithm>

#include "kit/limits.h"

namespace kit {

namespace {
// Lets the user drag a bar within its parent and reports the new place once the button is
// released. A press starts the drag and captures the mouse, moves shift only an inverted image of
// the bar, and the release moves the real window and calls the handler. track_ holds where that
// image is drawn now, and every DrawTracking call that shows it must be matched by one that
// removes it before track_ changes.
constexpr Color kFace{192, 192, 192};
}

Splitter::Splitter(Window* parent, unsigned style)
    : Window(parent), horizontal_(style & style::kHorizontalSplit) {
  SetBackground(kFace);
  // A horizontal bar moves up and down, so it takes the vertical pointer.
  SetPointer(horizontal_ ? PointerStyle::kVSplit : PointerStyle::kHSplit);
}

// An empty drag rectangle means no limits. Otherwise the whole bar stays inside: from a top of 50
// to a Bottom() of 300, a bar 6 pixels high may go from 50 to 294. If the rectangle is smaller
// than the bar, the upper bound is raised to low, as std::clamp needs ordered bounds.
int Splitter::Clamp(int position) const {
  if (drag_rect_.IsEmpty()) return position;
  int size = horizontal_ ? GetOutputSizePixel().height : GetOutputSizePixel().width;
  int low = horizontal_ ? drag_rect_.top : drag_rect_.left;
  int high = (horizontal_ ? drag_rect_.Bottom() : drag_rect_.Right()) - size;
  return std::clamp(position, low, std::max(low, high));
}

// Sets the place as given, without Clamp and without calling the handler; only the coordinate
// along the drag changes.
void Splitter::SetSplitPosPixel(int position) {
  split_pos_ = position;
  Point at = GetPosPixel();
  if (horizontal_)
    at.y = position;
  else
    at.x = position;
  Window::SetPosSizePixel(at, GetOutputSizePixel());
}

void Splitter::Paint(const Rectangle&) {
  Size size = GetOutputSizePixel();
  Erase({0, 0, size.width, size.height}, kFace);
  SetPen({Color{255, 255, 255}, PenStyle::kSolid, 1});
  if (horizontal_)
    DrawLine({0, 0}, {size.width - 1, 0});
  else
    DrawLine({0, 0}, {0, size.height - 1});
  SetPen({Color{128, 128, 128}, PenStyle::kSolid, 1});
  if (horizontal_)
    DrawLine({0, size.height - 1}, {size.width - 1, size.height - 1});
  else
    DrawLine({size.width - 1, 0}, {size.width - 1, size.height - 1});
}

void Splitter::MouseButtonDown(const MouseEvent& event) {
  if (event.buttons != mouse::kLeft || !GetParent()) return;
  dragging_ = true;
  grab_offset_ = horizontal_ ? event.position.y : event.position.x;
  track_ = horizontal_ ? GetPosPixel().y : GetPosPixel().x;
  CaptureMouse();
  DrawTracking();
}

// The bar stays where it is during a drag, so that the pointer's positions stay in one frame;
// an inverted bar on the parent shows where it will go.
void Splitter::DrawTracking() {
  Window* parent = GetParent();
  Display* display = GetDisplay();
  if (!parent || !display || !parent->GetXWindow()) return;
  GC gc = XCreateGC(display, parent->GetXWindow(), 0, nullptr);
  // Inverting the same pixels twice restores them, so one call draws the bar and the next erases
  // it.
  XSetFunction(display, gc, GXinvert);
  // Without this, the parent's child windows would cut the bar off where they cover the parent.
  XSetSubwindowMode(display, gc, IncludeInferiors);
  Size size = GetOutputSizePixel();
  Point at = GetPosPixel();
  (horizontal_ ? at.y : at.x) = track_;
  XFillRectangle(display, parent->GetXWindow(), gc, at.x, at.y, unsigned(size.width),
                 unsigned(size.height));
  XFreeGC(display, gc);
}

void Splitter::MouseMove(const MouseEvent& event) {
  if (!dragging_ || event.leaving) return;
  // Removes the image at the old track_ before the new one is worked out and drawn.
  DrawTracking();
  track_ = Target(event.position);
  DrawTracking();
}

// The pointer is measured from the bar, which hasn't moved yet: a bar at 100 grabbed 3 pixels in,
// with the pointer at 23, goes to 100 + 23 - 3 = 120.
int Splitter::Target(Point pointer) const {
  int edge = horizontal_ ? GetPosPixel().y : GetPosPixel().x;
  return Clamp(edge + (horizontal_ ? pointer.y : pointer.x) - grab_offset_);
}

void Splitter::MouseButtonUp(const MouseEvent& event) {
  if (!dragging_) return;
  dragging_ = false;
  ReleaseMouse();
  DrawTracking();
  // Worked out before the bar moves, since the event's position is relative to its old place. A
  // drag that ends where it began calls no handler.
  int edge = Target(event.position);
  if (edge == split_pos_) return;
  SetSplitPosPixel(edge);
  if (split_) split_(*this);
}

}  // namespace kit

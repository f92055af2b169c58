// Embedded objects: the natural, minimum and scaled sizes, the handle hit test and the resize drag.
#include "worksheet/model/embedded_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "worksheet/files/output_device.h"
#include "worksheet/model/composite.h"
#include "worksheet/model/mark.h"

namespace {
// Caret visibility steps of SetVisibility.
constexpr int CARET_HIDE = 1;
constexpr int CARET_SHOW = 0;

// a * n / d in 64 bits, 0 for a zero denominator; the result is cut to an int.
int scaleBy(int a, int n, int d) {
  // A ratio with a zero denominator yields 0 instead of a division fault. The product of two ints
  // fits in 64 bits, so only the quotient needs the clamps below; the division drops the fraction,
  // as in 7 * 3 / 2 = 10.
  if (d == 0) return 0;
  const long long v = static_cast<long long>(a) * n / d;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}
}  // namespace

ZEmbeddedObject::ZEmbeddedObject(int handleSize, int minimumWidth, int minimumHeight)
    : handleSize_(handleSize), minimumHeight_(minimumHeight), minimumWidth_(minimumWidth) {}

// The base is default-constructed instead of copied and the drag fields keep their initializers,
// so a copy taken during a drag is not itself dragging. The body raises the copied sides to the
// minima again, as SetExtent does.
ZEmbeddedObject::ZEmbeddedObject(const ZEmbeddedObject& other)
    : ZLeafElement(),
      handleSize_(other.handleSize_),
      minimumHeight_(other.minimumHeight_),
      minimumWidth_(other.minimumWidth_),
      sizeKnown_(1),
      natural_(other.natural_) {
  natural_.width = std::max(natural_.width, minimumWidth_);
  natural_.height = std::max(natural_.height, minimumHeight_);
}

ZEmbeddedObject::~ZEmbeddedObject() {
  // The window was told to send the mouse to this object, so the capture has to end before the
  // object is gone. dragWindow_ is non-null just between MouseButtonDown and MouseButtonUp.
  if (dragWindow_ != nullptr) dragWindow_->ReleaseMouse();
}

void ZEmbeddedObject::SetExtent(const ZExtent& extent) {
  // The minima apply to the natural size, before units and zoom. With a minimum width of 10, a
  // width of 4 is stored as 10; the ascent is not raised with the height.
  natural_.width = std::max(extent.width, minimumWidth_);
  natural_.height = std::max(extent.height, minimumHeight_);
  natural_.ascent = extent.ascent;
  sizeKnown_ = 1;
}

int ZEmbeddedObject::GetScaledSize(ZExtent* out) {
  *out = ZExtent{};
  ZOutputDevice* device = GetDevice();
  if (!sizeKnown_ || device == nullptr) return 0;
  const ZRatio units = device->GetUnitsPerPoint();
  const ZRatio zoom = device->GetZoom();
  // Two steps, each dropping its fraction: natural size to device units, then zoom. The unzoomed
  // width and height are kept because the print branch below scales from them and not from the
  // zoomed values.
  const int unitsWide = scaleBy(natural_.width, units.numerator, units.denominator);
  const int unitsHigh = scaleBy(natural_.height, units.numerator, units.denominator);
  int w = scaleBy(unitsWide, zoom.numerator, zoom.denominator);
  int h = scaleBy(unitsHigh, zoom.numerator, zoom.denominator);
  if (device->GetDeviceKind() != DEVICE_WINDOW) {
    const auto* parent = dynamic_cast<const ZCompositeElement*>(parent_);
    const int available = parent != nullptr ? parent->GetChildWidth() : 0;
    const int target = available - EMBEDDED_PRINT_SHRINK_MARGIN;
    // Pictures wider than the printed text shrink to it with their proportions kept, unzoomed;
    // a parent not laid out yet (no width) leaves the size as it is.
    if (w > available && target > 0 && unitsWide > 0) {
      // One factor for both sides keeps the proportions. With 500 available, the target is 490; an
      // object of 980 by 400 units gets the factor 0.5 and becomes 490 by 200.
      const double c = static_cast<double>(target) / unitsWide;
      w = static_cast<int>(std::trunc(unitsWide * c));
      h = static_cast<int>(std::trunc(c * unitsHigh));
    }
  }
  *out = ZExtent{w, h, h};
  return 1;
}

int ZEmbeddedObject::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  // The natural size is computed on the first measurement and reused later. GetScaledSize zeroes
  // its output first, so without a device the object measures as an empty box and not as stale
  // numbers.
  if (!sizeKnown_) ComputeNaturalSize();
  ZExtent scaled;
  GetScaledSize(&scaled);
  width_ = scaled.width;
  height_ = scaled.height;
  ascent_ = scaled.ascent;
  *box = ZBox{0, 0, width_, height_, ascent_};
  *flows = IsFlowElement();
  *hasNewline = 0;
  return 0;
}

void ZEmbeddedObject::DrawCaret(ZViewMark* mark) {
  if (GetDocumentWindow() == nullptr) return;
  if (ZOutputDevice* device = GetDevice()) device->DrawSelectionFrame(mark->rect, handleSize_);
}

int ZEmbeddedObject::HitHandle(int px, int py, int left, int top) const {
  const int h = handleSize_;
  const int w = width_;
  const int ht = height_;
  int flags = 0;
  // Each band reaches handleSize_ pixels to both sides of its edge. Right is tried before left and
  // bottom before top, so when a small box makes the bands overlap, the right and bottom edges
  // win.
  if (left + w - h <= px && px <= left + w + h)
    flags += HANDLE_RIGHT;
  else if (left - h <= px && px <= left + h)
    flags += HANDLE_LEFT;
  if (top + ht - h <= py && py <= top + ht + h)
    flags += HANDLE_BOTTOM;
  else if (top - h <= py && py <= top + h)
    flags += HANDLE_TOP;
  // The middle flags are added to the edge flags, and only exact handle sums pass the switch. Top
  // plus middle x is 20, a handle; top, right and middle x together are 22 and count as no handle,
  // as does a middle flag alone.
  if (std::abs(px - (left + w / 2)) <= h)
    flags += HANDLE_MIDDLE_X;
  else if (std::abs(py - (top + ht / 2)) <= h)
    flags += HANDLE_MIDDLE_Y;
  switch (flags) {
    case HANDLE_TOP_LEFT:
    case HANDLE_TOP_RIGHT:
    case HANDLE_BOTTOM_LEFT:
    case HANDLE_BOTTOM_RIGHT:
    case HANDLE_TOP_MIDDLE:
    case HANDLE_BOTTOM_MIDDLE:
    case HANDLE_LEFT_MIDDLE:
    case HANDLE_RIGHT_MIDDLE:
      return flags;
    default:
      return HANDLE_NONE;
  }
}

void ZEmbeddedObject::DrawTrackingFrame() {
  if (ZOutputDevice* device = GetDevice()) device->DrawSelectionFrameCorners(anchor_, moving_, handleSize_);
}

int ZEmbeddedObject::MouseButtonDown(ZMouseEvent* event) {
  ZCaret* caret = GetCaret();
  ZDocumentWindow* window = GetDocumentWindow();
  // A drag starts only when the caret is on this object, which is when its frame is the selection;
  // a handle size of 0 turns resizing off.
  if (caret == nullptr || caret->GetElement() != this || handleSize_ == 0 || window == nullptr) return 0;
  const int handle = HitHandle(event->x, event->y, event->originX, event->originY);
  if (handle == HANDLE_NONE) return 0;
  const int l = event->originX;
  const int t = event->originY;
  const int r = l + width_ - 1;
  const int b = t + height_ - 1;
  horizontalResizable_ = 1;
  verticalResizable_ = 1;
  // The anchor is the corner that stays put and the moving point is the one opposite. An edge
  // handle also gets two full corners so that the whole frame can be drawn, but one axis is
  // locked.
  switch (handle) {
    case HANDLE_TOP_LEFT:
      anchor_ = {r, b};
      moving_ = {l, t};
      break;
    case HANDLE_TOP_RIGHT:
      anchor_ = {l, b};
      moving_ = {r, t};
      break;
    case HANDLE_BOTTOM_LEFT:
      anchor_ = {r, t};
      moving_ = {l, b};
      break;
    case HANDLE_BOTTOM_RIGHT:
      anchor_ = {l, t};
      moving_ = {r, b};
      break;
    case HANDLE_TOP_MIDDLE:
      anchor_ = {l, b};
      moving_ = {r, t};
      horizontalResizable_ = 0;
      break;
    case HANDLE_BOTTOM_MIDDLE:
      anchor_ = {l, t};
      moving_ = {r, b};
      horizontalResizable_ = 0;
      break;
    case HANDLE_LEFT_MIDDLE:
      anchor_ = {r, b};
      moving_ = {l, t};
      verticalResizable_ = 0;
      break;
    default:  // right middle
      anchor_ = {l, t};
      moving_ = {r, b};
      verticalResizable_ = 0;
      break;
  }
  // The gap between the press and the true corner is kept for the whole drag, so the corner does
  // not jump to the pointer. Corner 100 pressed at 103 gives -3; moving to 120 then proposes 117.
  pointerOffset_ = ZPoint{moving_.x - event->x, moving_.y - event->y};
  dragWindow_ = window;
  window->CaptureMouse(this, l, t);
  caret->SetVisibility(CARET_HIDE);
  caret->busy = 1;
  DrawTrackingFrame();
  return 1;
}

// Works on one axis. With anchor 100, moving 40 and minimum 10: candidate 70 is taken, 95 is too
// close and gives 90, 130 lies across the anchor and also gives 90, and exactly 100 names no side,
// so 40 stays.
int ZEmbeddedObject::Follow(int anchor, int moving, int candidate, int minimum) {
  if (candidate == anchor) return moving;
  const bool crosses = (moving < anchor && candidate > anchor) || (moving > anchor && candidate < anchor);
  if (crosses) return candidate > anchor ? anchor - minimum : anchor + minimum;
  if (std::abs(static_cast<long long>(anchor) - candidate) < minimum)
    return candidate > anchor ? anchor + minimum : anchor - minimum;
  return candidate;
}

int ZEmbeddedObject::MouseMove(ZMouseEvent* event) {
  if (dragWindow_ == nullptr) return 0;
  DrawTrackingFrame();  // erases the frame drawn last
  if (horizontalResizable_)
    moving_.x = Follow(anchor_.x, moving_.x, event->x + pointerOffset_.x, minimumWidth_);
  if (verticalResizable_)
    moving_.y = Follow(anchor_.y, moving_.y, event->y + pointerOffset_.y, minimumHeight_);
  DrawTrackingFrame();
  return 1;
}

int ZEmbeddedObject::MouseButtonUp(ZMouseEvent*) {
  if (dragWindow_ == nullptr) return 0;
  // The tracking frame is drawn once more at its last place to erase it, which must happen before
  // the layout below moves the box.
  DrawTrackingFrame();
  dragWindow_->ReleaseMouse();
  // The distance between the two corner pixels, back through the window's zoom.
  ZRatio zoom{1, 1};
  if (ZOutputDevice* device = GetDevice()) zoom = device->GetZoom();
  // The ratio is turned upside down to undo the zoom: 150 pixels at zoom 3/2 become 150 * 2 / 3 =
  // 100. SetExtent then applies the minima.
  const int w = scaleBy(std::abs(anchor_.x - moving_.x), zoom.denominator, zoom.numerator);
  const int h = scaleBy(std::abs(anchor_.y - moving_.y), zoom.denominator, zoom.numerator);
  SetExtent(ZExtent{w, h, h});
  // The parent lays its line out again with the new size first; the caret is refreshed after that
  // because its place depends on the result.
  if (parent_ != nullptr) parent_->Layout(nullptr);
  if (ZCaret* caret = GetCaret()) {
    caret->Refresh();
    caret->SetVisibility(CARET_SHOW);
  }
  dragWindow_ = nullptr;
  return 1;
}

int ZEmbeddedObject::MouseOver(ZMouseEvent* event) {
  ZDocumentWindow* window = GetDocumentWindow();
  if (window == nullptr) return 0;
  switch (HitHandle(event->x, event->y, event->originX, event->originY)) {
    case HANDLE_TOP_LEFT:
    case HANDLE_BOTTOM_RIGHT:
      window->SetPointer(POINTER_SIZE_FALLING);
      return 1;
    case HANDLE_TOP_RIGHT:
    case HANDLE_BOTTOM_LEFT:
      window->SetPointer(POINTER_SIZE_RISING);
      return 1;
    case HANDLE_TOP_MIDDLE:
    case HANDLE_BOTTOM_MIDDLE:
      window->SetPointer(POINTER_SIZE_VERTICAL);
      return 1;
    case HANDLE_LEFT_MIDDLE:
    case HANDLE_RIGHT_MIDDLE:
      window->SetPointer(POINTER_SIZE_HORIZONTAL);
      return 1;
    default:
      return 0;
  }
}

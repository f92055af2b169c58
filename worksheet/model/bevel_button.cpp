// The bevel button: hit test, press tracking and the drawing of its face and two bevels.
#include "worksheet/model/bevel_button.h"

#include <algorithm>
#include <vector>

#include "worksheet/files/output_device.h"

namespace {
// Colour kinds of the face and the bevels.
constexpr int FACE_KIND = 1;
constexpr int FACE_PATTERN = 1;
constexpr int SHADOW_KIND = 2;
constexpr int LIGHT_KIND = 3;
constexpr int MINIMUM_BEVEL_WIDTH = 2;
}  // namespace

// Integer division makes a height of 40 give 5, while a height of 12 gives 1, which is raised to
// 2.
int ZBevelButton::BevelWidthFor(int height) { return std::max(MINIMUM_BEVEL_WIDTH, height / 8); }

int ZBevelButton::HitTest(const ZMouseEvent& event) const {
  const int left = event.originX;
  const int top = event.originY;
  // Both edges are excluded: with a width of 20 and a margin of 2, offsets 3 to 17 hit. A side no
  // longer than twice the margin leaves no point that hits.
  return left + hitMargin < event.x && event.x < left + size.width - hitMargin && top + hitMargin < event.y &&
                 event.y < top + size.height - hitMargin
             ? 1
             : 0;
}

int ZBevelButton::MouseButtonDown(ZMouseEvent* event, ZDocumentWindow* window, ZElement* owner) {
  if (!HitTest(*event)) return 0;
  if (window != nullptr) window->CaptureMouse(owner, event->originX, event->originY);
  // Set before the repaint, because Draw picks the bevel colours from it.
  pressed = 1;
  Repaint(ZPoint{event->originX, event->originY});
  return 1;
}

int ZBevelButton::MouseButtonUp(ZMouseEvent* event, ZDocumentWindow* window, ZElement*) {
  // The capture is given up before the test of pressed, so a release without a tracked press gives
  // it up too.
  if (window != nullptr) window->ReleaseMouse();
  if (!pressed) return 0;
  pressed = 0;
  Repaint(ZPoint{event->originX, event->originY});
  // The button is already drawn raised again here; the pointer's position only decides whether the
  // click counts.
  return HitTest(*event);
}

void ZBevelButton::Draw(ZOutputDevice* device, const ZPoint& at) const {
  if (device == nullptr) return;
  const int w = size.width;
  const int h = size.height;
  const int b = bevelWidth;
  device->FillRectKind(ZRect{at.x, at.y, w, h}, FACE_KIND, FACE_PATTERN);
  const int X = at.x + inset;
  const int Y = at.y + inset;
  const int W = w - 2 * inset;
  const int H = h - 2 * inset;
  // A band along the top and left edges. With X and Y 0, W 20, H 10 and b 2, its inner corners are
  // (18,1), (1,1) and (1,8), which the lower band shares.
  const std::vector<ZPoint> upperLeft{{X, Y},         {X + W - 1, Y},         {X + W - b, Y + b - 1},
                                      {X + b - 1, Y + b - 1}, {X + b - 1, Y + H - b}, {X, Y + H - 1}};
  device->FillPolygonKind(upperLeft, pressed ? SHADOW_KIND : LIGHT_KIND);
  const std::vector<ZPoint> lowerRight{{X + W - 1, Y + H - 1}, {X, Y + H - 1},         {X + b - 1, Y + H - b},
                                       {X + W - b, Y + H - b}, {X + W - b, Y + b - 1}, {X + W - 1, Y}};
  // Swapping the two colours is what makes a pressed button look sunken.
  device->FillPolygonKind(lowerRight, pressed ? LIGHT_KIND : SHADOW_KIND);
}

void ZBevelButton::DrawSelectionFrame(ZOutputDevice* device, const ZRect& rect) {
  if (device != nullptr) device->DrawSelectionFrame(rect, 0);
}

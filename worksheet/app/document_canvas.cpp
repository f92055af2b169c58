// The document canvas: bars when needed, clamped scrolling by moving pixels, and the hooks.
#include "worksheet/app/document_canvas.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The colour of the corner box (the kit's face colour).
constexpr kit::Color CORNER_COLOUR{192, 192, 192};

short measuredThickness(kit::ScrollBar& bar, bool vertical) {
  Dimension width = 0, height = 0;
  if (Widget widget = bar.GetControlWidget())
    XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
  const int thickness = vertical ? width : height;
  return static_cast<short>(thickness > 4 && thickness < 64 ? thickness : CANVAS_BAR_THICKNESS);
}

}  // namespace

void ZScrollBar::SetScaled(int rangeMax, int thumb, int position, int page, int line) {
  scale_ = std::abs(rangeMax) / CANVAS_BAR_LIMIT + 1;
  SetRange(0, rangeMax / scale_);
  SetVisibleSize(std::max(1, thumb / scale_));
  SetThumbPos(position / scale_);
  SetPageSize(std::max(1, page / scale_));
  SetLineSize(std::max(1, line / scale_));
}

ZCornerBox::ZCornerBox(kit::Window* parent) : kit::Window(parent) { SetBackground(CORNER_COLOUR); }

ZDocumentCanvas::ZDocumentCanvas(ZWindowAdapter* adapter, unsigned flags)
    : ZFocusWindow(adapter),
      vertical_(std::make_unique<ZScrollBar>(this, true)),
      horizontal_(std::make_unique<ZScrollBar>(this, false)),
      corner_(std::make_unique<ZCornerBox>(this)),
      flags_(flags) {
  verticalBarWidth_ = measuredThickness(*vertical_, true);
  horizontalBarHeight_ = measuredThickness(*horizontal_, false);
  verticalLine_ = horizontalBarHeight_;
  horizontalLine_ = verticalBarWidth_;
  vertical_->SetScrollHandler([this] { BarScrolled(*vertical_, true); });
  horizontal_->SetScrollHandler([this] { BarScrolled(*horizontal_, false); });
  vertical_->SetEndScrollHandler([this] { BarScrollEnded(); });
  horizontal_->SetEndScrollHandler([this] { BarScrollEnded(); });
  vertical_->Hide();
  horizontal_->Hide();
  corner_->Hide();
}

ZDocumentCanvas::~ZDocumentCanvas() {
  corner_.reset();
  horizontal_.reset();
  vertical_.reset();
}

void ZDocumentCanvas::SetDocumentSize(int width, int height) {
  documentWidth_ = width;
  documentHeight_ = height;
  Layout();
}

kit::Size ZDocumentCanvas::GetVisibleSize(bool withVerticalBar) const {
  kit::Size size = GetOutputSizePixel();
  if (verticalShown_ || withVerticalBar) size.width -= verticalBarWidth_;
  if (horizontalShown_) size.height -= horizontalBarHeight_;
  return size;
}

void ZDocumentCanvas::SetBarMode(int mode) {
  flags_ &= ~(CANVAS_BOTH_BARS | CANVAS_NO_BARS);
  if (mode == 1) flags_ |= CANVAS_NO_BARS;
  if (mode == 0) flags_ |= CANVAS_BOTH_BARS;
}

void ZDocumentCanvas::SetBar(ZScrollBar& bar, int visible, int document, int position, int line) {
  // A zero document size has no thumb ratio: the thumb is the view then.
  const long long thumb = visible < 0 || document <= 0 ? visible : static_cast<long long>(visible) * visible / document;
  const long long range = static_cast<long long>(document) - visible + thumb;
  const int rangeMax = static_cast<int>(std::clamp<long long>(range, 0, 0x7fffffff));
  bar.SetScaled(rangeMax, static_cast<int>(thumb), position, visible, line);
}

void ZDocumentCanvas::Layout() {
  const kit::Size output = GetOutputSizePixel();
  int w = output.width, h = output.height;
  bool horizontal = false, vertical = false;
  if (Flag(CANVAS_BOTH_BARS)) {
    horizontal = vertical = true;
    h -= horizontalBarHeight_;
    w -= verticalBarWidth_;
  } else if (!Flag(CANVAS_NO_BARS)) {
    for (bool changed = true; changed;) {
      changed = false;
      if (w < documentWidth_ && !horizontal) {
        horizontal = changed = true;
        h -= horizontalBarHeight_;
      }
      if (h < documentHeight_ && !vertical) {
        vertical = changed = true;
        w -= verticalBarWidth_;
      }
    }
  }
  const int oldX = originX_, oldY = originY_;
  int x = originX_, y = originY_;
  // Content that ends inside a scrolled view moves back to its edge.
  if (x < 0 && x + documentWidth_ < w) x += w - (x + documentWidth_);
  if (y < 0 && y + documentHeight_ < h) y += h - (y + documentHeight_);
  if (!(horizontal && vertical && Flag(CANVAS_BOTH_BARS))) {
    if (!horizontal) x = Flag(CANVAS_CENTRE_HORIZONTALLY) ? (w - documentWidth_) / 2 : 0;
    if (!vertical) y = Flag(CANVAS_CENTRE_VERTICALLY) ? (h - documentHeight_) / 2 : 0;
  }
  if (horizontal && !horizontalShown_) x = 0;
  if (vertical && !verticalShown_) y = 0;
  x = std::min(x, 0);
  y = std::min(y, 0);
  horizontalShown_ = horizontal;
  verticalShown_ = vertical;
  if (x != oldX || y != oldY) {
    BeforeScroll();
    originX_ = x;
    originY_ = y;
    Scroll(x - oldX, y - oldY);
    AfterScroll();
    Scrolled(oldX - x, oldY - y);
  }
  if (horizontal && vertical) {
    corner_->SetPosSizePixel({w, h}, {verticalBarWidth_, horizontalBarHeight_});
    corner_->Show();
  } else {
    corner_->Hide();
  }
  if (horizontal) {
    horizontal_->SetPosSizePixel({0, h}, {w, horizontalBarHeight_});
    SetBar(*horizontal_, w, documentWidth_, -originX_, horizontalLine_);
    horizontal_->Show();
  } else {
    horizontal_->Hide();
  }
  if (vertical) {
    vertical_->SetPosSizePixel({w, 0}, {verticalBarWidth_, h});
    SetBar(*vertical_, h, documentHeight_, -originY_, verticalLine_);
    vertical_->Show();
  } else {
    vertical_->Hide();
  }
}

void ZDocumentCanvas::ScrollRect(const kit::Rectangle& rect, int dx, int dy) {
  const kit::Rectangle area = rect.Intersection(kit::Rectangle{kit::Point{}, GetOutputSizePixel()});
  if (area.IsEmpty() || (dx == 0 && dy == 0)) return;
  if (GetXWindow() == 0 || std::abs(dx) >= area.width || std::abs(dy) >= area.height) {
    Invalidate(area);
    return;
  }
  Update();
  Display* display = GetDisplay();
  BeginDraw();
  GC gc = XCreateGC(display, GetXWindow(), 0, nullptr);
  XSetGraphicsExposures(display, gc, True);
  XCopyArea(display, GetXWindow(), GetXWindow(), gc, area.left + std::max(0, -dx), area.top + std::max(0, -dy),
            unsigned(area.width - std::abs(dx)), unsigned(area.height - std::abs(dy)),
            area.left + std::max(0, dx), area.top + std::max(0, dy));
  XFreeGC(display, gc);
  EndDraw();
  if (dx > 0) Invalidate(kit::Rectangle{area.left, area.top, dx, area.height});
  if (dx < 0) Invalidate(kit::Rectangle{area.Right() + dx, area.top, -dx, area.height});
  if (dy > 0) Invalidate(kit::Rectangle{area.left, area.top, area.width, dy});
  if (dy < 0) Invalidate(kit::Rectangle{area.left, area.Bottom() + dy, area.width, -dy});
}

void ZDocumentCanvas::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (!barScrolling_) BeforeScroll();
  const kit::Size visible = GetVisibleSize();
  int x = originX_, y = originY_;
  if (dx != 0) x = std::min(0, std::max(originX_ - dx, visible.width - documentWidth_));
  if (dy != 0) y = std::min(0, std::max(originY_ - dy, visible.height - documentHeight_));
  const int changeX = originX_ - x, changeY = originY_ - y;
  if (changeX != 0 || changeY != 0) {
    originX_ = x;
    originY_ = y;
    Update();
    const int larger = std::max(std::abs(changeX), std::abs(changeY));
    if (larger < CANVAS_BAR_LIMIT && (std::abs(changeY) < visible.height || std::abs(changeX) < visible.width))
      ScrollRect(kit::Rectangle{0, 0, visible.width, visible.height}, -changeX, -changeY);
    else
      Invalidate();
    AfterScroll();
    Update();
  }
  if (!barScrolling_) {
    Scrolled(changeX, changeY);
    if (changeX != 0 && horizontalShown_) horizontal_->SetScaledPosition(-originX_);
    if (changeY != 0 && verticalShown_) vertical_->SetScaledPosition(-originY_);
  }
}

void ZDocumentCanvas::ScrollTo(int x, int y, bool bottom) {
  if (bottom) y -= GetVisibleSize().height;
  ScrollBy(x + originX_, y + originY_);
}

void ZDocumentCanvas::BarScrolled(ZScrollBar& bar, bool vertical) {
  if (!barScrolling_) {
    BeforeScroll();
    barScrolling_ = true;
  }
  if (!Flag(CANVAS_LIVE_SCROLL)) return;
  // The thumb's place, not the summed steps: a scaled bar loses the remainders otherwise.
  const int target = bar.GetThumbPos() * bar.Scale();
  if (vertical)
    ScrollBy(0, target + originY_);
  else
    ScrollBy(target + originX_, 0);
}

void ZDocumentCanvas::BarScrollEnded() {
  if (!barScrolling_) {
    BeforeScroll();
    barScrolling_ = true;
  }
  const kit::Point before = Origin();
  if (!Flag(CANVAS_LIVE_SCROLL)) {
    ScrollBy(horizontal_->GetThumbPos() * horizontal_->Scale() + originX_,
             vertical_->GetThumbPos() * vertical_->Scale() + originY_);
  }
  barScrolling_ = false;
  Scrolled(vertical_->ScaledDelta() != 0 || horizontal_->ScaledDelta() != 0 ? before.x - originX_ : 0,
           before.y - originY_);
}

void ZDocumentCanvas::DocumentGrew(int dx, int dy, int, int y) {
  const kit::Size visible = GetVisibleSize();
  const int windowY = y + originY_;
  if (dy != 0 && windowY < visible.height) {
    const int firstUnaffected = dy < 0 ? windowY - dy : windowY;  // the first line that only moves
    if (std::abs(dy) >= visible.height || firstUnaffected >= visible.height) {
      if (windowY < 0)
        Invalidate();
      else
        Invalidate(kit::Rectangle{0, windowY, visible.width, visible.height - windowY});
    } else {
      // What lies below the growing element keeps its pixels, in its new place; a shrink
      // uncovers a strip at the bottom, which the rectangle copy repaints.
      const int top = std::max(0, windowY);
      ScrollRect(kit::Rectangle{0, top, visible.width, visible.height - top}, 0, dy);
    }
  }
  documentWidth_ += dx;
  documentHeight_ += dy;
  Layout();
}

bool ZDocumentCanvas::IsRectVisible(const kit::Rectangle& rect) const {
  const kit::Size visible = GetVisibleSize();
  const kit::Rectangle area{0, 0, visible.width, visible.height};
  const int right = rect.width > 0 ? rect.left + rect.width - 1 : rect.left;
  const int bottom = rect.height > 0 ? rect.top + rect.height - 1 : rect.top;
  return area.Contains({rect.left, rect.top}) && area.Contains({right, bottom});
}

int ZDocumentCanvas::MakeRectVisible(const kit::Rectangle& rect, bool exact) {
  const kit::Rectangle document{originX_, originY_, documentWidth_, documentHeight_};
  kit::Rectangle target = rect;
  if (!exact) {
    target = rect.Intersection(document);
    if (target.IsEmpty()) target = kit::Rectangle{rect.left, rect.top, 0, 0};
  } else {
    if (target.Right() > document.Right()) target.left = document.Right() - target.width;
    if (target.Bottom() > document.Bottom()) target.top = document.Bottom() - target.height;
    if (target.left < document.left) target.left = document.left;
    if (target.top < document.top) target.top = document.top;
  }
  const kit::Size visible = GetVisibleSize();
  const kit::Rectangle view{0, 0, visible.width, visible.height};
  if (IsRectVisible(target)) return 1;
  if (target.left != 0 || target.top != 0) {
    const int left = std::min(target.left, view.left), top = std::min(target.top, view.top);
    const int right = std::max(target.Right(), view.Right()), bottom = std::max(target.Bottom(), view.Bottom());
    ScrollBy((right - view.Right()) + (left - view.left), (bottom - view.Bottom()) + (top - view.top));
  }
  return target.width > visible.width || target.height > visible.height ? 0 : 1;
}

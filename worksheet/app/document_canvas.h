// ZDocumentCanvas: the scrolling surface of document windows: the document's size and the
// scroll origin, two scroll bars scaled to the kit's 16-bit values and a corner box; it moves
// the window's pixels where it can and tells its subclass before and after each scroll.
#pragma once

#include <memory>

#include "kit/controls.h"
#include "worksheet/app/window_adapter.h"

// Construction flags.
inline constexpr unsigned CANVAS_LIVE_SCROLL = 1;
inline constexpr unsigned CANVAS_CENTRE_VERTICALLY = 2;
inline constexpr unsigned CANVAS_CENTRE_HORIZONTALLY = 4;
inline constexpr unsigned CANVAS_BOTH_BARS = 8;
inline constexpr unsigned CANVAS_NO_BARS = 16;
// The kit's scroll bars hold values up to this.
inline constexpr int CANVAS_BAR_LIMIT = 32767;
// Thickness of a bar when the kit does not tell it.
inline constexpr int CANVAS_BAR_THICKNESS = 16;

// A kit scroll bar whose values are the canvas's divided by its scale.
class ZScrollBar : public kit::ScrollBar {
 public:
  ZScrollBar(kit::Window* parent, bool vertical) : kit::ScrollBar(parent, vertical) {}
  int Scale() const { return scale_; }
  // Range, thumb and position in canvas units; the scale follows the range.
  void SetScaled(int rangeMax, int thumb, int position, int page, int line);
  void SetScaledPosition(int position) { SetThumbPos(position / scale_); }
  int ScaledDelta() const { return GetDelta() * scale_; }

 private:
  int scale_ = 1;
};

// The box in the corner between the two bars.
class ZCornerBox : public kit::Window {
 public:
  explicit ZCornerBox(kit::Window* parent);
};

class ZDocumentCanvas : public ZFocusWindow {
 public:
  ZDocumentCanvas(ZWindowAdapter* adapter, unsigned flags);
  ~ZDocumentCanvas() override;

  void SetDocumentSize(int width, int height);
  int DocumentWidth() const { return documentWidth_; }
  int DocumentHeight() const { return documentHeight_; }
  // An element at the document point grew by dx, dy: the part below moves or is repainted.
  void DocumentGrew(int dx, int dy, int x, int y);
  // The output size less the bars shown; with the flag less the vertical bar always.
  kit::Size GetVisibleSize(bool withVerticalBar = false) const;
  void ScrollBy(int dx, int dy);
  // The point to the view's top left; with bottom, its y to the view's bottom.
  void ScrollTo(int x, int y, bool bottom = false);
  bool IsRectVisible(const kit::Rectangle& rect) const;
  // 0 when the rectangle is wider or higher than the view.
  int MakeRectVisible(const kit::Rectangle& rect, bool exact);
  // 0 both bars always, 1 never, 2 as needed.
  void SetBarMode(int mode);
  void Layout();

  kit::Point Origin() const { return kit::Point{originX_, originY_}; }
  bool HorizontalBarShown() const { return horizontalShown_; }
  bool VerticalBarShown() const { return verticalShown_; }
  bool CornerBoxShown() const { return corner_->IsVisible(); }
  ZScrollBar& VerticalBar() { return *vertical_; }
  ZScrollBar& HorizontalBar() { return *horizontal_; }

  // Hooks for the subclass; empty here.
  virtual void BeforeScroll() {}
  virtual void AfterScroll() {}
  virtual void Scrolled(int /*dx*/, int /*dy*/) {}

  void Resize() override { Layout(); }
  void SetSize(kit::Size size) override { ZFocusWindow::SetSize(size); }

 protected:
  // Moves the pixels of the rectangle by dx, dy; what the move uncovers is painted again.
  void ScrollRect(const kit::Rectangle& rect, int dx, int dy);

 private:
  void SetBar(ZScrollBar& bar, int visible, int document, int position, int line);
  void BarScrolled(ZScrollBar& bar, bool vertical);
  void BarScrollEnded();
  bool Flag(unsigned bit) const { return (flags_ & bit) != 0; }

  int documentWidth_ = 0, documentHeight_ = 0;
  int originX_ = 0, originY_ = 0;
  short verticalBarWidth_ = CANVAS_BAR_THICKNESS, horizontalBarHeight_ = CANVAS_BAR_THICKNESS;
  short verticalLine_ = CANVAS_BAR_THICKNESS, horizontalLine_ = CANVAS_BAR_THICKNESS;
  std::unique_ptr<ZScrollBar> vertical_, horizontal_;
  std::unique_ptr<ZCornerBox> corner_;
  bool horizontalShown_ = false, verticalShown_ = false;
  bool barScrolling_ = false;  // bit 0 of the flags
  unsigned flags_ = 0;         // the construction flags: live, centring, bar mode
};

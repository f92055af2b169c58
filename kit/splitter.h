// The splitter: a bar between two panes that the user drags; its owner lays the panes out.
#pragma once

#include <functional>

#include "kit/window.h"

namespace kit {

namespace style {
inline constexpr unsigned kHorizontalSplit = 0x2000;  // a horizontal bar, dragged up and down
}  // namespace style

class Splitter : public Window {
 public:
  Splitter(Window* parent, unsigned style);
  bool IsHorizontal() const { return horizontal_; }
  // Where the bar may go, in the parent's pixels: its top (or left) edge stays inside.
  void SetDragRectPixel(const Rectangle& rect) { drag_rect_ = rect; }
  // The position of the bar's top (or left) edge in the parent.
  void SetSplitPosPixel(int position);
  int GetSplitPosPixel() const { return split_pos_; }
  // Called when a drag has moved the bar (the new position is set).
  void SetSplitHandler(std::function<void(Splitter&)> handler) { split_ = std::move(handler); }

  void Paint(const Rectangle& rect) override;
  void MouseButtonDown(const MouseEvent& event) override;
  void MouseMove(const MouseEvent& event) override;
  void MouseButtonUp(const MouseEvent& event) override;

 private:
  int Clamp(int position) const;
  int Target(Point pointer) const;  // where the bar goes for a pointer position
  void DrawTracking();
  bool horizontal_;
  Rectangle drag_rect_;
  int split_pos_ = 0;
  bool dragging_ = false;
  int grab_offset_ = 0;  // from the bar's edge to the press
  int track_ = 0;        // where the drag would put the bar
  std::function<void(Splitter&)> split_;
};

}  // namespace kit

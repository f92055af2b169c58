// ZEmbeddedObject: the leaf that shows a picture-like box of its own size in a paragraph line,
// with a natural size its subclass supplies, a minimum size, a size scaled for the current
// device, a selection frame with eight handles and resizing by dragging a handle.
#pragma once

#include "worksheet/model/leaf.h"

// The handle size and minimum sides every embedded object starts with.
constexpr int EMBEDDED_HANDLE_SIZE = 5;
constexpr int EMBEDDED_MINIMUM_SIDE = 10;
// What a picture wider than the printed text is shrunk to: the text width less this.
constexpr int EMBEDDED_PRINT_SHRINK_MARGIN = 10;

// The hit test's edge flags and the eight sums that are handles.
constexpr int HANDLE_LEFT = 1;
constexpr int HANDLE_RIGHT = 2;
constexpr int HANDLE_TOP = 4;
constexpr int HANDLE_BOTTOM = 8;
constexpr int HANDLE_MIDDLE_X = 16;
constexpr int HANDLE_MIDDLE_Y = 32;
constexpr int HANDLE_NONE = 0;
constexpr int HANDLE_TOP_LEFT = HANDLE_TOP | HANDLE_LEFT;              // 5
constexpr int HANDLE_TOP_RIGHT = HANDLE_TOP | HANDLE_RIGHT;            // 6
constexpr int HANDLE_BOTTOM_LEFT = HANDLE_BOTTOM | HANDLE_LEFT;        // 9
constexpr int HANDLE_BOTTOM_RIGHT = HANDLE_BOTTOM | HANDLE_RIGHT;      // 10
constexpr int HANDLE_TOP_MIDDLE = HANDLE_TOP | HANDLE_MIDDLE_X;        // 20
constexpr int HANDLE_BOTTOM_MIDDLE = HANDLE_BOTTOM | HANDLE_MIDDLE_X;  // 24
constexpr int HANDLE_LEFT_MIDDLE = HANDLE_LEFT | HANDLE_MIDDLE_Y;      // 33
constexpr int HANDLE_RIGHT_MIDDLE = HANDLE_RIGHT | HANDLE_MIDDLE_Y;    // 34

class ZEmbeddedObject : public ZLeafElement {
 public:
  ZEmbeddedObject(int handleSize, int minimumWidth, int minimumHeight);
  ZEmbeddedObject(const ZEmbeddedObject& other);
  ZEmbeddedObject& operator=(const ZEmbeddedObject&) = delete;
  ~ZEmbeddedObject() override;

  // Width and height raised to the minima, the ascent as given; the size is known from then on.
  virtual void SetExtent(const ZExtent& extent);
  // The size on the document's current device; 0 with a zero extent when the size is not known
  // yet or there is no device.
  virtual int GetScaledSize(ZExtent* out);
  // Measures the contents and calls SetExtent.
  virtual void ComputeNaturalSize() = 0;

  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void DrawCaret(ZViewMark* mark) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseButtonUp(ZMouseEvent* event) override;
  int MouseMove(ZMouseEvent* event) override;
  int MouseOver(ZMouseEvent* event) override;

  // Which handle the pointer (px, py) is on, with the box's top-left at (left, top): one of the
  // eight HANDLE_ sums, else HANDLE_NONE.
  int HitHandle(int px, int py, int left, int top) const;

  const ZExtent& NaturalExtent() const { return natural_; }
  int IsSizeKnown() const { return sizeKnown_; }
  int HandleSize() const { return handleSize_; }
  void SetHandleSize(int size) { handleSize_ = size; }
  int IsDragging() const { return dragWindow_ != nullptr ? 1 : 0; }

 private:
  // Moves the corner's coordinate towards the candidate, keeping the minimum from the anchor
  // and the corner on its side of it.
  static int Follow(int anchor, int moving, int candidate, int minimum);
  void DrawTrackingFrame();

  int handleSize_;
  int minimumHeight_;
  int minimumWidth_;
  ZPoint anchor_;
  ZPoint moving_;
  ZPoint pointerOffset_;
  int horizontalResizable_ = 0;
  int verticalResizable_ = 0;
  ZDocumentWindow* dragWindow_ = nullptr;
  int sizeKnown_ = 0;
  ZExtent natural_;
};

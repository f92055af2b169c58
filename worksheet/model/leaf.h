// Elements without children: the leaf branch (parent, measured size, place in its paragraph's
// line table) and the flow leaf, whose content runs across the paragraph's lines.
#pragma once

#include "worksheet/model/element.h"

// The paragraph line table as a leaf reaches it through its parent.
class ZLineHost {
 public:
  virtual ~ZLineHost() = default;
  // Adds an item for a piece of the child to the current line; answers the line and item index.
  virtual void AddItemToCurrentLine(int childIndex, const ZBox& box, int runIndex, int* line,
                                    int* item) = 0;
  // The item's rectangle relative to the paragraph.
  virtual ZRect ItemRect(int line, int item) const = 0;
  // A line of the table and its rectangle relative to the paragraph; null past the last line.
  virtual ZParaLine* LineAt(int line) const = 0;
  virtual ZRect LineRect(int line) const = 0;
};

class ZLeafElement : public ZElement {
 public:
  int IsLeaf() const override { return 1; }
  int AcceptsCaret() const override { return 0; }
  int IsEmpty() const override { return 0; }
  ZElement* GetParent() const override { return parent_; }
  void SetParent(ZElement* parent) override { parent_ = parent; }
  void GetExtent(ZExtent* out) const override;
  void DrawCaret(ZViewMark* mark) override;
  void GetMarkRect(ZViewMark* mark) override;
  ZParaLine* GetLineAt(ZViewMark* mark) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  void UpdateContextBar() override;
  int Perform(int code, void* a, void* b) override;
  void Layout(ZRect* out) override;
  void OnSelectionChanged(int state) override;
  int SelectionStateIn(const ZSelection* selection) override;
  void NewTreePosition(ZPositionHandle* handle, int keepPath) override;
  void NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) override;
  int PositionAtPoint(int x, int y, ZPositionHandle* handle) override;
  void Paint(ZOutputDevice* device, const ZPoint& origin) override;
  ZElement* SplitAtPosition(ZTreePosition*) override { return this; }

  // The branch's own operations.
  // Measures the leaf as one piece: flows 1 when it can be broken across lines, hasNewline 1
  // when its content holds a newline.
  virtual int MeasureInLine(ZBox* box, int* flows, int* hasNewline);
  // One item for the whole leaf on the paragraph's current line.
  virtual void AddToLine(int childIndex, const ZBox& box);
  virtual int IsFlowElement() const { return 0; }
  virtual void PlaceMarkAtX(ZViewMark* mark, int x, int y, int runIndex);
  // Draws one item of the leaf with its top-left corner at (x, y).
  using ZElement::Draw;
  virtual void Draw(int x, int y, const ZRect& clip, int /*boxX*/, int /*runIndex*/) { Draw(x, y, clip); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Ascent() const { return ascent_; }
  int Line() const { return line_; }
  int PlaceInLine() const { return placeInLine_; }

 protected:
  // The leaf's rectangle in document coordinates, from its line entry.
  ZRect AbsoluteRect() const;

  ZElement* parent_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int ascent_ = 0;
  int line_ = -1;
  int placeInLine_ = -1;
};

class ZFlowElement : public ZLeafElement {
 public:
  int IsFlowElement() const override { return 1; }
  int SelectionStateIn(const ZSelection*) override { return SELECTION_NONE; }
  // Adds the leaf in as many pieces as the lines need, starting lines through the paragraph.
  virtual void BreakIntoRuns(int childIndex) = 0;

 protected:
  ZFlowElement() = default;
};

// The first word of a delete request: non-zero asks for the bell instead of a deletion.
struct ZDeleteRequest {
  int refuse = 0;
};

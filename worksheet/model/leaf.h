// Elements without children: the leaf branch (parent, measured size, place in its paragraph's
// line table) and the flow leaf, whose content runs across the paragraph's lines.
#pragma once

#include "worksheet/model/element.h"

// A leaf's line metrics as MeasureInLine reports them.
struct ZLineMetrics {
  int width = 0, height = 0, ascent = 0;
};

// The paragraph line table as a leaf reaches it through its parent.
class ZLineHost {
 public:
  virtual ~ZLineHost() = default;
  // Adds the item to the current line; answers the line index and the place in the line.
  virtual void AddToCurrentLine(void* value, void* item, int* line, int* place) = 0;
  // The rectangle of a line entry relative to the paragraph.
  virtual ZRect EntryRect(int line, int place) const = 0;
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
  virtual int MeasureInLine(ZLineMetrics* metrics, int* flows, int* breaks);
  virtual void AddToLine(void* value, void* item);
  virtual int IsFlowElement() const { return 0; }
  virtual void PlaceMarkAtX(ZViewMark* mark, int x);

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
  virtual void BreakIntoRuns(int width) = 0;

 protected:
  ZFlowElement() = default;
};

// The first word of a delete request: non-zero asks for the bell instead of a deletion.
struct ZDeleteRequest {
  int refuse = 0;
};

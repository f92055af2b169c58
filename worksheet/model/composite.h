// Elements with children: the composite branch (parent and laid-out size) and the container,
// which keeps its children as a vertical stack of child records.
#pragma once

#include <memory>
#include <vector>

#include "worksheet/model/element.h"

// Holds what elements with children share: the parent link and the size from the last layout or
// measuring. The defaults do nothing, so a subclass without a layout of its own can leave them,
// but its Measure then writes no result.
class ZCompositeElement : public ZElement {
 public:
  ZElement* GetParent() const override { return parent_; }
  void SetParent(ZElement* parent) override { parent_ = parent; }
  ZElement* JoinWithSibling(int direction) override;
  int MoveMark(ZViewMark*, int, ZElement*, int) override { return 0; }
  void OnSelectionChanged(int state) override;
  int SelectionStateIn(const ZSelection* selection) override;

  // The branch's own operations.
  virtual void Measure(ZRect*, int) {}
  virtual void PlaceMarkAtPoint(ZViewMark*, int, int) {}
  virtual int GetChildWidth() const { return 0; }
  virtual void GetBounds(ZRect* out) const;
  // A nonzero answer makes ZContainer::Layout flag the container itself whenever one of its
  // children needs layout.
  virtual int LayoutFollowsChildren() const { return 0; }
  // Layout calls this before it works out the width for the children, so an override must set the
  // indent here.
  virtual void ComputeIndent() {}

  int Width() const { return width_; }
  int Height() const { return height_; }

 protected:
  // Not owned: the parent owns this element through its child record, and sets or clears the link
  // as the element comes and goes.
  ZElement* parent_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// One child of a container with its place and size.
struct ZChildRecord {
  std::unique_ptr<ZElement> element;
  // Relative to the container's origin, with the indent already included in x. Draw skips a record
  // while its height is zero.
  int x = 0, y = 0, width = 0, height = 0;
};

// Children are stacked without gaps in list order: each y is the sum of the heights before it, and
// height_ is the sum of all. ArrangeChildren establishes this and ChildResized preserves it;
// drawing and hit testing rely on the order.
class ZContainer : public ZCompositeElement {
 public:
  ~ZContainer() override;

  int ChildCount() const override { return static_cast<int>(children_.size()); }
  ZElement* FirstChild() const override { return ChildAt(0); }
  ZElement* LastChild() const override { return ChildAt(ChildCount() - 1); }
  ZElement* ChildAfterIndex(int i) const override { return ChildAt(i + 1); }
  ZElement* ChildBeforeIndex(int i) const override { return i > 0 ? ChildAt(i - 1) : nullptr; }
  ZElement* NextChild(const ZElement* child) const override;
  ZElement* PreviousChild(const ZElement* child) const override;
  ZElement* ChildAt(int i) const override;
  int IndexOf(const ZElement* child) const override;
  ZElement* ExtractSingleChild() override;
  std::unique_ptr<ZElement> DetachChildAt(int i) override;
  ZElement* InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) override;
  void DeleteChild(ZElement* child) override;
  std::unique_ptr<ZElement> ReplaceChild(ZElement* old, std::unique_ptr<ZElement> replacement) override;
  void GetChildOffset(const ZElement* child, ZPoint* out) const override;
  void GetMarkRect(ZViewMark* mark) override;
  ZParaLine* GetLineAt(ZViewMark* mark) override;
  void Layout(ZRect* out) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  ZElement* ElementAtPoint(int x, int y, ZPoint* offset) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  void Draw(int x, int y, const ZRect& clip) override;

  void Measure(ZRect* out, int width) override;
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override;
  int GetChildWidth() const override { return childWidth_; }
  void ComputeIndent() override { indent_ = 0; }

  virtual void DeleteAllChildren();
  virtual void ChildResized(ZElement* child, int x, int y, int width, int height);
  virtual void InvalidateChild(ZElement* child, const ZRect* rect);
  virtual void MoveAllChildrenTo(ZElement* destination, ZElement* reference);
  virtual void ArrangeChildren();

  // Any index outside the list gives null, including the -1 from IndexOf, so callers test the
  // record and not the index.
  const ZChildRecord* RecordAt(int i) const {
    return i >= 0 && i < ChildCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
  }
  int Indent() const { return indent_; }

 protected:
  bool DocumentShown();
  // The record whose band holds the point's y, and the point made relative to it.
  int ChildIndexAtPoint(int x, int y, int* relativeX, int* relativeY) const;
  // Takes the child out with its layout and undo work done. It does not check for the document
  // end; callers must.
  std::unique_ptr<ZElement> TakeRecord(int i);

  // Records are allocated singly, so a record's address survives growth of the vector, though not
  // the erasing of that record.
  std::vector<std::unique_ptr<ZChildRecord>> children_;
  int indent_ = 0;
  // The width offered to children, with the indent already taken off. Layout and Measure set it,
  // and InsertChild measures new composites with it.
  int childWidth_ = 0;
};

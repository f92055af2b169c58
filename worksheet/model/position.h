// Positions: places (tree positions) and ranges (offset positions) inside one element, with the
// content indexes whose numbering depends on the element's kind, handed around in
// reference-counted handles.
#pragma once

#include <memory>

#include "worksheet/model/element_path.h"

// Marks places and ranges inside worksheet elements, so that editing code can move through the
// document, delete or split at a place, and repair other positions afterwards. A position pairs
// one element with content indexes, one for a place and two for a range; an index holds only a
// number, so the element is passed in wherever the content matters. Moves through the document put
// their result into a handle instead of changing the position they are called on. Editing and
// repair are separate steps: the position where the edit took place is asked to adjust another
// handle.
class ZDocument;
class ZElement;
class ZPosition;

// A shared holder of one position; the position goes with the last holder.
class ZPositionHandle {
 public:
  ZPositionHandle() = default;
  ZPositionHandle(const ZPositionHandle& other) : box_(other.box_) { Retain(); }
  ZPositionHandle& operator=(const ZPositionHandle& other);
  ~ZPositionHandle() { Release(); }

  // Releases the position held so far, then holds the new one alone.
  void Reset(std::unique_ptr<ZPosition> position);
  // A cleared handle still has a box, without a position, so IsEmpty is true while References
  // gives 1; a handle never set has no box and gives 0.
  void Clear() { Reset(nullptr); }
  ZPosition* Get() const { return box_ != nullptr ? box_->position.get() : nullptr; }
  ZPosition* operator->() const { return Get(); }
  bool IsEmpty() const { return Get() == nullptr; }
  int References() const { return box_ != nullptr ? box_->references : 0; }

 private:
  struct Box {
    std::unique_ptr<ZPosition> position;
    // The first reference is the handle that makes the box. The count is a plain int, so handles
    // sharing a position belong on one thread.
    int references = 1;
  };
  void Retain() {
    if (box_ != nullptr) ++box_->references;
  }
  void Release();
  Box* box_ = nullptr;
};

// Content index kinds.
constexpr int INDEX_COMPOSITE = 1;
constexpr int INDEX_LEAF = 2;
constexpr int INDEX_TEXT = 3;
constexpr int INDEX_MATH = 4;

// The number means nothing without its kind: 2 is a gap in a composite, the end of a leaf and a
// character offset in a text. Comparisons look at the value alone and make sense only between
// indexes of one kind in one element.
class ZContentIndex {
 public:
  virtual ~ZContentIndex() = default;
  virtual int GetKind() const = 0;
  virtual void ToStart(const ZElement*) { value = 0; }
  virtual void ToEnd(const ZElement* element) = 0;
  virtual void ToMiddle(const ZElement* element) = 0;
  virtual void Assign(const ZContentIndex& other) { value = other.value; }
  virtual void SetPlacement(const ZElement* element, int placement) = 0;
  virtual int GetPlacement() const { return value; }
  virtual void SetChildIndex(const ZElement*, int, int) {}
  virtual int GetChildIndex(const ZElement*, int) const { return 0; }
  virtual int AtStart() const { return value == 0 ? 1 : 0; }
  virtual int AtEnd(const ZElement* element) const = 0;
  virtual int IsInside(const ZElement* element) const = 0;
  // The composite numbering tests its range; the other kinds answer 1 for whatever number they
  // hold.
  virtual int IsValid(const ZElement*) const { return 1; }
  virtual int IsGreater(const ZContentIndex& other) const { return value > other.value ? 1 : 0; }
  virtual int IsLess(const ZContentIndex& other) const { return value < other.value ? 1 : 0; }
  virtual int IsEqual(const ZContentIndex& other) const { return value == other.value ? 1 : 0; }
  virtual void StepForward(const ZElement* element) = 0;
  virtual void StepBack(const ZElement* element) = 0;
  int IsNotEqual(const ZContentIndex& other) const { return !IsEqual(other); }
  int IsGreaterOrEqual(const ZContentIndex& other) const { return IsEqual(other) || IsGreater(other); }
  int IsLessOrEqual(const ZContentIndex& other) const { return IsEqual(other) || IsLess(other); }
  int IsBetween(const ZContentIndex& a, const ZContentIndex& b) const {
    return IsGreaterOrEqual(a) && IsLessOrEqual(b);
  }
  static int TextLength(const ZElement* element);

  // Positions write this directly when they copy or shift it, with no range check, so the writer
  // must keep it within the element's numbering.
  int value = 0;
};

// 2i before child i, 2i + 1 on it, 2n after the last of n children.
class ZCompositeIndex : public ZContentIndex {
 public:
  int GetKind() const override { return INDEX_COMPOSITE; }
  void ToEnd(const ZElement* element) override;
  void ToMiddle(const ZElement* element) override;
  // A bare placement names no child, so it leads to the start here; SetChildIndex is the call that
  // picks a child.
  void SetPlacement(const ZElement*, int) override { value = 0; }
  int GetPlacement() const override { return 0; }
  void SetChildIndex(const ZElement*, int child, int placement) override;
  int GetChildIndex(const ZElement* element, int preferAfter) const override;
  int AtEnd(const ZElement* element) const override;
  // A childless composite has no inside, since 0 is both its start and its end.
  int IsInside(const ZElement* element) const override { return !AtStart() && !AtEnd(element); }
  int IsValid(const ZElement* element) const override;
  void StepForward(const ZElement* element) override;
  void StepBack(const ZElement* element) override;
};

// 0 before the leaf, 1 on it, 2 after it.
class ZLeafIndex : public ZContentIndex {
 public:
  int GetKind() const override { return INDEX_LEAF; }
  void ToEnd(const ZElement*) override { value = 2; }
  void ToMiddle(const ZElement*) override { value = 1; }
  void SetPlacement(const ZElement*, int placement) override { value = placement; }
  int AtEnd(const ZElement*) const override { return value == 2 ? 1 : 0; }
  int IsInside(const ZElement*) const override { return value == 1 ? 1 : 0; }
  // Two steps cross a leaf, 0 to 1 to 2, and further steps stay at 2.
  void StepForward(const ZElement*) override {
    if (value < 2) ++value;
  }
  void StepBack(const ZElement*) override {
    if (value > 0) --value;
  }
};

// A character offset from 0 to the text's length.
class ZTextIndex : public ZContentIndex {
 public:
  int GetKind() const override { return INDEX_TEXT; }
  void ToEnd(const ZElement* element) override { value = TextLength(element); }
  void ToMiddle(const ZElement* element) override { value = TextLength(element) / 2; }
  // The placement is taken as the character offset itself and is not limited to the text's length.
  void SetPlacement(const ZElement*, int placement) override { value = placement; }
  int AtEnd(const ZElement* element) const override { return value == TextLength(element) ? 1 : 0; }
  int IsInside(const ZElement* element) const override { return !AtStart() && !AtEnd(element); }
  void StepForward(const ZElement* element) override {
    if (value < TextLength(element)) ++value;
  }
  void StepBack(const ZElement*) override {
    if (value > 0) --value;
  }
};

// 0, 1 and 2 as for a leaf; the region decides which placements are its end.
class ZMathIndex : public ZLeafIndex {
 public:
  int GetKind() const override { return INDEX_MATH; }
  // A placement that the element counts as its end becomes 2; any other, or a null element, gives
  // 0.
  void SetPlacement(const ZElement* element, int placement) override;
  // The end is reported as -1, not as the 2 that is stored.
  int GetPlacement() const override { return value == 2 ? -1 : 0; }
};

class ZTreePosition;
class ZOffsetPosition;

// Refers to its element, without owning it, in one of two ways: by a plain pointer, or by a path
// that is resolved on each GetElement. Derived classes and callers go through GetElement, since
// the plain pointer is not updated while a path is in use.
class ZPosition {
 public:
  ZPosition(ZElement* element, int keepPath);
  // The path is copied and not shared, so a clone can be set to another element on its own.
  ZPosition(const ZPosition& other);
  ZPosition& operator=(const ZPosition&) = delete;
  virtual ~ZPosition() = default;
  virtual std::unique_ptr<ZPosition> Clone() const = 0;

  virtual int GetKind() const { return 0; }
  virtual ZDocument* GetDocument() const { return document_; }
  virtual ZElement* GetElement() const;
  virtual void SetElement(ZElement* element);
  virtual void KeepAsPath();
  virtual int ToNextLeaf(ZPositionHandle* handle, int sameParent);
  virtual int ToPreviousLeaf(ZPositionHandle* handle, int sameParent);
  virtual void RemoveElement();
  virtual int MoveOutOf(ZPositionHandle* handle);
  virtual int IsCompositePosition() const { return 0; }

  // Tells only whether Invalidate has been called. A path that resolves to nothing leaves this at
  // 1, so test GetElement for null as well.
  int IsValid() const { return valid_; }
  // Clearing keepPath_ makes GetElement return the null pointer instead of looking for a path. The
  // document stays known, and no method here makes the position valid again.
  void Invalidate() {
    valid_ = 0;
    element_ = nullptr;
    path_.reset();
    keepPath_ = 0;
  }
  int KeepsPath() const { return keepPath_; }
  // Whether the element of the position in the handle is this position's element or inside it.
  int Covers(const ZPositionHandle* handle) const;

 private:
  // Taken from the element at construction; SetElement does not change it.
  ZDocument* document_ = nullptr;
  ZElement* element_ = nullptr;
  int keepPath_ = 0;
  std::unique_ptr<ZElementPath> path_;
  int valid_ = 1;
};

// The document order of two elements: 2 the same, 1 the first comes first (an ancestor comes
// before its descendants), 0 the second comes first.
int documentOrder(const ZElement* first, const ZElement* second);

// A place in one element. StepForward and StepBack change this position's own index, which
// everyone sharing it through a handle will see, and stop at the element's edges. The methods
// named InDocument leave this position as it is, refill the handle and can cross into other
// leaves.
class ZTreePosition : public ZPosition {
 public:
  using ZPosition::ZPosition;
  virtual ZContentIndex& GetIndex() = 0;
  virtual const ZContentIndex& GetIndex() const = 0;
  virtual void SetToStart(ZElement* element);
  virtual void SetToEnd(ZElement* element);
  virtual void SetToMiddle(ZElement* element);
  // Only the number is copied, so both positions need the same kind and content for it to mean the
  // same place.
  virtual void CopyIndexFrom(const ZTreePosition& other) { GetIndex().value = other.GetIndex().value; }
  virtual void SetPlacement(int placement) { GetIndex().SetPlacement(GetElement(), placement); }
  virtual int GetPlacement() const { return GetIndex().GetPlacement(); }
  virtual void SetChildIndex(int child, int placement) { GetIndex().SetChildIndex(GetElement(), child, placement); }
  virtual int GetChildIndex(int preferAfter) const { return GetIndex().GetChildIndex(GetElement(), preferAfter); }
  virtual void StepForward() { GetIndex().StepForward(GetElement()); }
  virtual void StepBack() { GetIndex().StepBack(GetElement()); }
  virtual int AtStart() const { return GetIndex().AtStart(); }
  virtual int AtEnd() const { return GetIndex().AtEnd(GetElement()); }
  virtual int IsInside() const { return GetIndex().IsInside(GetElement()); }
  // Between different elements only document order counts. An ancestor comes before its
  // descendants, so even the end of a parent is before a place in one of its children.
  virtual int IsAfter(const ZTreePosition& other) const;
  virtual int IsBefore(const ZTreePosition& other) const;
  virtual int IsSameAs(const ZTreePosition& other) const;
  int IsNotSameAs(const ZTreePosition& other) const { return !IsSameAs(other); }
  int IsAtOrAfter(const ZTreePosition& other) const { return IsSameAs(other) || IsAfter(other); }
  int IsAtOrBefore(const ZTreePosition& other) const { return IsSameAs(other) || IsBefore(other); }
  int IsBetween(const ZTreePosition& a, const ZTreePosition& b) const {
    return IsAtOrAfter(a) && IsAtOrBefore(b);
  }
  virtual int StepBackInDocument(ZPositionHandle* handle, int crossParents);
  virtual int StepForwardInDocument(ZPositionHandle* handle);
  // Expresses this place in the parent's numbering: for child 3 that is 6 at the start, 7 inside
  // and 8 at the end.
  virtual int ToParent(ZPositionHandle* handle);
  virtual int NormalizeToLeaf(ZPositionHandle* handle);
  virtual void DeleteHere();
  // Called on the position where the deletion took place; the handle holds the other position that
  // needs repair.
  virtual void AdjustAfterDelete(ZPositionHandle*) {}
  virtual int SplitHere();
  // Ownership has already passed to the parameter, so in a family without an override the element
  // is destroyed on return.
  virtual void InsertElementHere(std::unique_ptr<ZElement>) {}
  virtual int InsertTextHere(const char*) { return 0; }
  virtual void AdjustAfterInsert(ZPositionHandle*, int) {}

  int MadeByCaret() const { return madeByCaret_; }
  void SetMadeByCaret(int made) { madeByCaret_ = made; }

 private:
  // Copied along by Clone, while a newly constructed position starts at 0.
  int madeByCaret_ = 0;
};

class ZOffsetPosition : public ZPosition {
 public:
  using ZPosition::ZPosition;
  virtual ZContentIndex& GetStart() = 0;
  virtual const ZContentIndex& GetStart() const = 0;
  virtual ZContentIndex& GetEnd() = 0;
  virtual const ZContentIndex& GetEnd() const = 0;
  virtual void CopyRangeFrom(const ZOffsetPosition& other) {
    GetStart().value = other.GetStart().value;
    GetEnd().value = other.GetEnd().value;
  }
  virtual void SetStart(const ZContentIndex& index) { GetStart().value = index.value; }
  virtual void SetEnd(const ZContentIndex& index) { GetEnd().value = index.value; }
  // Nothing here swaps reversed ends, and the text family's repair after a deletion counts on a
  // start that is not after the end.
  virtual int IsOrdered() const { return GetStart().IsLessOrEqual(GetEnd()); }
  virtual int IsCollapsed() const { return GetStart().IsEqual(GetEnd()); }
  virtual void SelectWhole() {
    GetStart().ToStart(GetElement());
    GetEnd().ToEnd(GetElement());
  }
  // A text of length 0 is whole and collapsed at once, so DeleteRange removes such an element.
  virtual int IsWhole() const { return GetStart().AtStart() && GetEnd().AtEnd(GetElement()); }
  virtual void StartAsTreePosition(ZPositionHandle* handle) const;
  virtual void EndAsTreePosition(ZPositionHandle* handle) const;
  virtual void DeleteRange();
  virtual void AdjustAfterDelete(ZPositionHandle*) {}
};

// The concrete families: one index (tree) or two (offset) of the family's kind.
template <class Index, int Kind>
class ZTreePositionOf : public ZTreePosition {
 public:
  using ZTreePosition::ZTreePosition;
  int GetKind() const override { return Kind; }
  ZContentIndex& GetIndex() override { return index_; }
  const ZContentIndex& GetIndex() const override { return index_; }

 private:
  // Held by value, so the copy made in Clone gets its own index.
  Index index_;
};
template <class Index, int Kind>
class ZOffsetPositionOf : public ZOffsetPosition {
 public:
  using ZOffsetPosition::ZOffsetPosition;
  int GetKind() const override { return Kind; }
  ZContentIndex& GetStart() override { return start_; }
  const ZContentIndex& GetStart() const override { return start_; }
  ZContentIndex& GetEnd() override { return end_; }
  const ZContentIndex& GetEnd() const override { return end_; }

 private:
  Index start_;
  Index end_;
};

class ZCompositeTreePosition : public ZTreePositionOf<ZCompositeIndex, INDEX_COMPOSITE> {
 public:
  using ZTreePositionOf::ZTreePositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZCompositeTreePosition>(*this); }
  int IsCompositePosition() const override { return 1; }
  // Goes down to a leaf, and unlike the base can return 0, with the handle unchanged, when there
  // is none.
  int NormalizeToLeaf(ZPositionHandle* handle) override;
  void AdjustAfterDelete(ZPositionHandle* handle) override;
  int SplitHere() override;
  void InsertElementHere(std::unique_ptr<ZElement> element) override;
};
class ZCompositeOffsetPosition : public ZOffsetPositionOf<ZCompositeIndex, INDEX_COMPOSITE> {
 public:
  using ZOffsetPositionOf::ZOffsetPositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZCompositeOffsetPosition>(*this); }
  int IsCompositePosition() const override { return 1; }
  void DeleteRange() override;
  void AdjustAfterDelete(ZPositionHandle* handle) override;
};
class ZLeafTreePosition : public ZTreePositionOf<ZLeafIndex, INDEX_LEAF> {
 public:
  using ZTreePositionOf::ZTreePositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZLeafTreePosition>(*this); }
  // A leaf has no parts, so a deletion at whatever index takes all of it.
  void DeleteHere() override { RemoveElement(); }
  void AdjustAfterDelete(ZPositionHandle* handle) override { MoveOutOf(handle); }
  // A leaf cannot be cut; 1 reports success with nothing changed.
  int SplitHere() override { return 1; }
};
class ZLeafOffsetPosition : public ZOffsetPositionOf<ZLeafIndex, INDEX_LEAF> {
 public:
  using ZOffsetPositionOf::ZOffsetPositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZLeafOffsetPosition>(*this); }
  void DeleteRange() override {
    // Only 0 to 2 covers the leaf; a range such as 0 to 1 deletes nothing.
    if (IsWhole()) RemoveElement();
  }
  void AdjustAfterDelete(ZPositionHandle* handle) override { MoveOutOf(handle); }
};
class ZTextTreePosition : public ZTreePositionOf<ZTextIndex, INDEX_TEXT> {
 public:
  using ZTreePositionOf::ZTreePositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZTextTreePosition>(*this); }
  void AdjustAfterDelete(ZPositionHandle* handle) override;
  int InsertTextHere(const char* text) override;
  // The count must be the number of offsets by which the inserted text made the element longer.
  void AdjustAfterInsert(ZPositionHandle* handle, int count) override;
};
class ZTextOffsetPosition : public ZOffsetPositionOf<ZTextIndex, INDEX_TEXT> {
 public:
  using ZOffsetPositionOf::ZOffsetPositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZTextOffsetPosition>(*this); }
  void AdjustAfterDelete(ZPositionHandle* handle) override;
};
class ZMathTreePosition : public ZTreePositionOf<ZMathIndex, INDEX_MATH> {
 public:
  using ZTreePositionOf::ZTreePositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZMathTreePosition>(*this); }
  void DeleteHere() override { RemoveElement(); }
  void AdjustAfterDelete(ZPositionHandle* handle) override { MoveOutOf(handle); }
  int SplitHere() override { return 1; }
};
class ZMathOffsetPosition : public ZOffsetPositionOf<ZMathIndex, INDEX_MATH> {
 public:
  using ZOffsetPositionOf::ZOffsetPositionOf;
  std::unique_ptr<ZPosition> Clone() const override { return std::make_unique<ZMathOffsetPosition>(*this); }
  void DeleteRange() override {
    // As with a leaf, a range that stops short of either edge removes nothing.
    if (IsWhole()) RemoveElement();
  }
  void AdjustAfterDelete(ZPositionHandle* handle) override { MoveOutOf(handle); }
};

// Makes a position of the family at the element's start (tree) or over the whole element
// (offset) into the handle; the element classes' NewTreePosition and NewOffsetPosition use them.
template <class Position>
Position* makeTreePosition(ZPositionHandle* handle, ZElement* element, int keepPath) {
  auto position = std::make_unique<Position>(element, keepPath);
  Position* made = position.get();
  // Null keeps the element given to the constructor. The position is finished before Reset, which
  // may destroy the one the handle held until then.
  made->SetToStart(nullptr);
  handle->Reset(std::move(position));
  // The handle owns the position; this pointer is good only while some handle still holds it.
  return made;
}
template <class Position>
Position* makeOffsetPosition(ZPositionHandle* handle, ZElement* element, int keepPath) {
  auto position = std::make_unique<Position>(element, keepPath);
  Position* made = position.get();
  // This gives 0 to 2 for a leaf, 0 to 2n for a composite with n children and 0 to the length for
  // a text.
  made->SelectWhole();
  handle->Reset(std::move(position));
  return made;
}

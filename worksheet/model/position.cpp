// Positions and content indexes: numbering per element kind, document order, stepping through
// the document, and keeping other positions right after a deletion or insertion.
#include "worksheet/model/position.h"

#include <functional>

#include "worksheet/model/element.h"

// ---- ZPositionHandle ----

ZPositionHandle& ZPositionHandle::operator=(const ZPositionHandle& other) {
  // Handles that share a box already agree. Otherwise the new box is retained first, and the old
  // position goes only if this was its last handle.
  if (box_ == other.box_) return *this;
  Box* old = box_;
  box_ = other.box_;
  Retain();
  if (old != nullptr && --old->references == 0) delete old;
  return *this;
}

void ZPositionHandle::Release() {
  // The last holder deletes the box and with it the position. Nulling box_ makes a second release
  // harmless.
  if (box_ != nullptr && --box_->references == 0) delete box_;
  box_ = nullptr;
}

void ZPositionHandle::Reset(std::unique_ptr<ZPosition> position) {
  // Other holders keep the old position; this handle alone changes over. If the method now running
  // belongs to that position, dropping its last reference here would destroy it in mid-call, so
  // the moving methods below hold a copy of the handle first.
  Release();
  box_ = new Box;
  box_->position = std::move(position);
}

// ---- Content indexes ----

int ZContentIndex::TextLength(const ZElement* element) {
  return element != nullptr ? element->GetTextLength() : 0;
}

namespace {
int childCount(const ZElement* element) {
  const int n = element != nullptr ? element->ChildCount() : 0;
  return n > 0 ? n : 0;
}
}  // namespace

void ZCompositeIndex::ToEnd(const ZElement* element) { value = 2 * childCount(element); }
// With 3 children the middle is 3, on child 1; with 4 it is 4, the gap before child 2.
void ZCompositeIndex::ToMiddle(const ZElement* element) { value = childCount(element); }

void ZCompositeIndex::SetChildIndex(const ZElement*, int child, int placement) {
  // For child 1, placement 0 gives 2, placement 1 gives 3 and placement 2 gives 4, which is also
  // the place before child 2.
  value = 2 * child + (placement == 1 ? 1 : placement == 2 ? 2 : 0);
}

int ZCompositeIndex::GetChildIndex(const ZElement* element, int preferAfter) const {
  // The end is tested first, so an empty composite, where 0 is both start and end, answers -1.
  // With 3 children, 4 is the gap between child 1 and child 2: preferAfter gives 2, otherwise the
  // answer is 1.
  if (AtEnd(element)) return childCount(element) - 1;
  if (AtStart()) return 0;
  if (value % 2 == 1) return value / 2;
  return preferAfter ? value / 2 : value / 2 - 1;
}

int ZCompositeIndex::AtEnd(const ZElement* element) const { return value == 2 * childCount(element) ? 1 : 0; }

int ZCompositeIndex::IsValid(const ZElement* element) const {
  return value >= 0 && value <= 2 * childCount(element) ? 1 : 0;
}

void ZCompositeIndex::StepForward(const ZElement* element) {
  if (AtEnd(element)) return;
  // From a gap this passes the whole child, 2 to 4; from a place on a child it goes to the gap
  // behind it, 3 to 4. Stepping therefore ends in a gap, not on a child.
  value = value % 2 == 0 ? value + 2 : value + 1;
}

void ZCompositeIndex::StepBack(const ZElement*) {
  if (AtStart()) return;
  value = value % 2 == 0 ? value - 2 : value - 1;
}

void ZMathIndex::SetPlacement(const ZElement* element, int placement) {
  value = element != nullptr && element->IsMathEndPlacement(placement) ? 2 : 0;
}

// ---- ZPosition ----

ZPosition::ZPosition(ZElement* element, int keepPath)
    : document_(element != nullptr ? element->GetDocument() : nullptr), keepPath_(keepPath) {
  SetElement(element);
}

ZPosition::ZPosition(const ZPosition& other)
    : document_(other.document_),
      element_(other.element_),
      keepPath_(other.keepPath_),
      path_(other.path_ != nullptr ? std::make_unique<ZElementPath>(*other.path_) : nullptr),
      valid_(other.valid_) {}

ZElement* ZPosition::GetElement() const {
  if (!keepPath_) return element_;
  // A path is resolved anew on each call, so null is a possible answer even for a position still
  // marked valid.
  return path_ != nullptr ? path_->Resolve() : nullptr;
}

void ZPosition::SetElement(ZElement* element) {
  if (!keepPath_) {
    element_ = element;
  } else if (path_ == nullptr) {
    path_ = std::make_unique<ZElementPath>(element);
  } else {
    path_->Set(element);
  }
}

void ZPosition::KeepAsPath() {
  if (keepPath_) return;
  // The element is read before the flag changes, because SetElement chooses between pointer and
  // path by keepPath_.
  ZElement* element = element_;
  keepPath_ = 1;
  SetElement(element);
}

int ZPosition::ToNextLeaf(ZPositionHandle* handle, int sameParent) {
  ZElement* element = GetElement();
  ZElement* leaf = element != nullptr ? element->AdjacentLeaf(0) : nullptr;
  // On failure the handle is left untouched; sameParent also refuses a leaf under another parent.
  if (leaf == nullptr || (sameParent && leaf->GetParent() != element->GetParent())) return 0;
  // This position may be the very one in the handle; the copy keeps it alive while the handle is
  // refilled.
  ZPositionHandle keep = *handle;
  leaf->NewTreePosition(handle, 0);
  return 1;
}

int ZPosition::ToPreviousLeaf(ZPositionHandle* handle, int sameParent) {
  ZElement* element = GetElement();
  ZElement* leaf = element != nullptr ? element->AdjacentLeaf(1) : nullptr;
  if (leaf == nullptr || (sameParent && leaf->GetParent() != element->GetParent())) return 0;
  ZPositionHandle keep = *handle;
  leaf->NewTreePosition(handle, 0);
  // A new position stands at its element's start, but coming from behind, the nearest place is the
  // end.
  if (auto* tree = dynamic_cast<ZTreePosition*>(handle->Get())) tree->SetToEnd(nullptr);
  return 1;
}

void ZPosition::RemoveElement() {
  ZElement* element = GetElement();
  ZElement* parent = element != nullptr ? element->GetParent() : nullptr;
  // The root has no parent to be detached from and stays in place.
  if (parent == nullptr) return;
  parent->DetachChildAt(parent->IndexOf(element)).reset();
  parent->Layout(nullptr);
}

int ZPosition::Covers(const ZPositionHandle* handle) const {
  const ZPosition* other = handle != nullptr ? handle->Get() : nullptr;
  if (other == nullptr || !other->IsValid()) return 0;
  ZElement* mine = GetElement();
  return mine != nullptr && ZElement::IsAncestorOrSelf(mine, other->GetElement()) ? 1 : 0;
}

int ZPosition::MoveOutOf(ZPositionHandle* handle) {
  if (handle == nullptr || handle->IsEmpty() || !handle->Get()->IsValid()) return 0;
  if (!Covers(handle)) return 0;
  // The next leaf's start is tried first, then the previous leaf's end, and only then is the
  // position made invalid. The leaf moves refill this handle alone, while Invalidate marks the
  // shared position for all its holders. In each case 1 tells that the handle was covered.
  if (ToNextLeaf(handle, 0)) return 1;
  if (ToPreviousLeaf(handle, 0)) return 1;
  handle->Get()->Invalidate();
  return 1;
}

int documentOrder(const ZElement* first, const ZElement* second) {
  if (first == second) return 2;
  const ZElement* a = first;
  const ZElement* b = second;
  int depthA = a->Depth();
  int depthB = b->Depth();
  // Both elements are raised to the same depth and then climb together until they are siblings,
  // whose indexes decide. For paths 0, 2, 1 and 0, 3 the first is raised to 0, 2, which stands
  // before 0, 3, so the answer is 1. Neither argument may be null.
  for (; depthA > depthB; --depthA) a = a->GetParent();
  for (; depthB > depthA; --depthB) b = b->GetParent();
  // Meeting here means that one is an ancestor of the other, and the shallower one comes first.
  if (a == b) return first->Depth() < second->Depth() ? 1 : 0;
  while (a->GetParent() != b->GetParent()) {
    a = a->GetParent();
    b = b->GetParent();
  }
  const ZElement* parent = a->GetParent();
  if (parent == nullptr) return 1;  // two separate trees: no order, keep the given one
  return parent->IndexOf(a) <= parent->IndexOf(b) ? 1 : 0;
}

// ---- ZTreePosition ----

void ZTreePosition::SetToStart(ZElement* element) {
  // Null keeps the current element and moves only the index.
  if (element != nullptr) SetElement(element);
  GetIndex().ToStart(GetElement());
}

void ZTreePosition::SetToEnd(ZElement* element) {
  if (element != nullptr) SetElement(element);
  GetIndex().ToEnd(GetElement());
}

void ZTreePosition::SetToMiddle(ZElement* element) {
  if (element != nullptr) SetElement(element);
  GetIndex().ToMiddle(GetElement());
}

int ZTreePosition::IsAfter(const ZTreePosition& other) const {
  const ZElement* mine = GetElement();
  const ZElement* theirs = other.GetElement();
  if (mine == nullptr || theirs == nullptr) return 0;
  if (mine != theirs) return documentOrder(mine, theirs) == 0 ? 1 : 0;
  return GetIndex().IsGreater(other.GetIndex());
}

int ZTreePosition::IsBefore(const ZTreePosition& other) const {
  const ZElement* mine = GetElement();
  const ZElement* theirs = other.GetElement();
  if (mine == nullptr || theirs == nullptr) return 0;
  if (mine != theirs) return documentOrder(mine, theirs) == 1 ? 1 : 0;
  return GetIndex().IsLess(other.GetIndex());
}

int ZTreePosition::IsSameAs(const ZTreePosition& other) const {
  // The kinds must match too, as equal numbers mean different places in different numberings.
  return GetElement() == other.GetElement() && GetIndex().GetKind() == other.GetIndex().GetKind() &&
                 GetIndex().IsEqual(other.GetIndex())
             ? 1
             : 0;
}

int ZTreePosition::StepForwardInDocument(ZPositionHandle* handle) {
  ZElement* element = GetElement();
  if (element == nullptr) return 0;
  ZPositionHandle keep = *handle;
  if (AtEnd()) {
    if (!ToNextLeaf(handle, 0)) return 0;
    auto* next = dynamic_cast<ZTreePosition*>(handle->Get());
    // The end of a leaf and the start of its next sibling are the same place, so landing there is
    // not yet a step. From offset 2 in "ab" the move goes to 0 in the sibling "cd" and on to 1.
    // Under another parent the leaf's start is a place of its own, and the move ends there.
    if (next != nullptr && next->GetElement()->GetParent() == element->GetParent()) {
      ZPositionHandle landed = *handle;
      next->StepForwardInDocument(handle);
    }
    return 1;
  }
  element->NewTreePosition(handle, 0);
  auto* moved = dynamic_cast<ZTreePosition*>(handle->Get());
  // The new position takes over this one's place and then steps, so other holders of this position
  // do not move with it.
  moved->CopyIndexFrom(*this);
  moved->StepForward();
  return 1;
}

int ZTreePosition::StepBackInDocument(ZPositionHandle* handle, int crossParents) {
  ZElement* element = GetElement();
  if (element == nullptr) return 0;
  ZPositionHandle keep = *handle;
  if (AtStart()) {
    if (!ToPreviousLeaf(handle, 0)) return 0;
    auto* previous = dynamic_cast<ZTreePosition*>(handle->Get());
    // With crossParents the extra step is taken under another parent too; the nested call passes
    // 0, so this holds for one leaf boundary only.
    if (previous != nullptr && (crossParents || previous->GetElement()->GetParent() == element->GetParent())) {
      ZPositionHandle landed = *handle;
      previous->StepBackInDocument(handle, 0);
    }
    return 1;
  }
  element->NewTreePosition(handle, 0);
  auto* moved = dynamic_cast<ZTreePosition*>(handle->Get());
  moved->CopyIndexFrom(*this);
  moved->StepBack();
  return 1;
}

int ZTreePosition::ToParent(ZPositionHandle* handle) {
  ZElement* element = GetElement();
  ZElement* parent = element != nullptr ? element->GetParent() : nullptr;
  if (parent == nullptr) return 0;
  // In an empty element both tests can hold; the start then wins.
  const int placement = AtStart() ? 0 : AtEnd() ? 2 : 1;
  const int child = parent->IndexOf(element);
  ZPositionHandle keep = *handle;
  parent->NewTreePosition(handle, 0);
  if (auto* up = dynamic_cast<ZTreePosition*>(handle->Get())) up->SetChildIndex(child, placement);
  return 1;
}

int ZTreePosition::NormalizeToLeaf(ZPositionHandle* handle) {
  ZPositionHandle keep = *handle;
  handle->Reset(Clone());
  return 1;
}

void ZTreePosition::DeleteHere() {
  ZElement* element = GetElement();
  if (element == nullptr) return;
  if (element->IsEmpty())
    RemoveElement();
  else
    element->DeleteAt(this);
}

int ZTreePosition::SplitHere() {
  // At either edge there is nothing to cut, and 1 reports success.
  if (AtStart() || AtEnd()) return 1;
  ZElement* element = GetElement();
  return element != nullptr && element->SplitAtPosition(this) != nullptr ? 1 : 0;
}

// ---- ZOffsetPosition ----

namespace {
void treeAt(const ZOffsetPosition& range, ZPositionHandle* handle, int value) {
  ZElement* element = range.GetElement();
  if (element == nullptr) return;
  ZPositionHandle keep = *handle;
  element->NewTreePosition(handle, range.KeepsPath());
  // The bare number can be copied because the new position is on the same element and so uses the
  // same numbering.
  if (auto* tree = dynamic_cast<ZTreePosition*>(handle->Get())) tree->GetIndex().value = value;
}
}  // namespace

void ZOffsetPosition::StartAsTreePosition(ZPositionHandle* handle) const { treeAt(*this, handle, GetStart().value); }

void ZOffsetPosition::EndAsTreePosition(ZPositionHandle* handle) const { treeAt(*this, handle, GetEnd().value); }

void ZOffsetPosition::DeleteRange() {
  ZElement* element = GetElement();
  if (element == nullptr) return;
  if (IsWhole())
    RemoveElement();
  else
    element->DeleteRange(this);
}

// ---- Composite family ----

int ZCompositeTreePosition::NormalizeToLeaf(ZPositionHandle* handle) {
  ZElement* element = GetElement();
  if (element == nullptr) return 0;
  const bool atEnd = AtEnd() != 0;
  // The argument 1 prefers the child behind a gap: index 2 leads into child 1 and from there down
  // through first children. At the end the way goes down through last children instead, to the end
  // of the last leaf.
  ZElement* leaf = atEnd ? element->LastChild() : element->ChildAt(GetChildIndex(1));
  while (leaf != nullptr && !leaf->IsLeaf()) leaf = atEnd ? leaf->LastChild() : leaf->FirstChild();
  // A composite without children on the way down (the document end) has no leaf to reach.
  if (leaf == nullptr) return 0;
  ZPositionHandle keep = *handle;
  leaf->NewTreePosition(handle, 0);
  if (atEnd)
    if (auto* tree = dynamic_cast<ZTreePosition*>(handle->Get())) tree->SetToEnd(nullptr);
  return 1;
}

namespace {
// A deletion that emptied a composite sends the other position up to the parent.
void composeAfterDelete(const ZPosition& at, ZPositionHandle* handle) {
  if (!at.Covers(handle)) return;
  // Covers has already ruled out a null element, an empty handle and an invalid position.
  const ZElement* element = at.GetElement();
  if (element->ChildCount() > 0) return;
  if (auto* tree = dynamic_cast<ZTreePosition*>(handle->Get())) {
    ZPositionHandle keep = *handle;
    tree->ToParent(handle);
  }
}
}  // namespace

void ZCompositeTreePosition::AdjustAfterDelete(ZPositionHandle* handle) { composeAfterDelete(*this, handle); }

void ZCompositeOffsetPosition::AdjustAfterDelete(ZPositionHandle* handle) { composeAfterDelete(*this, handle); }

int ZCompositeTreePosition::SplitHere() {
  // Unlike the base, this hands a split at either edge to the element as well.
  ZElement* element = GetElement();
  return element != nullptr && element->SplitAtPosition(this) != nullptr ? 1 : 0;
}

void ZCompositeTreePosition::InsertElementHere(std::unique_ptr<ZElement> child) {
  ZElement* element = GetElement();
  if (element == nullptr) return;
  if (AtEnd())
    element->InsertChild(std::move(child), element->LastChild(), INSERT_AFTER);
  else
    element->InsertChild(std::move(child), element->ChildAt(GetChildIndex(1)), INSERT_BEFORE);
}

void ZCompositeOffsetPosition::DeleteRange() {
  ZElement* element = GetElement();
  if (element == nullptr) return;
  // A childless composite is removed itself and a section deletes the range; other composites that
  // have children are left unchanged.
  if (element->ChildCount() <= 0)
    RemoveElement();
  else if (element->GetType() == ELEMENT_SECTION)
    element->DeleteRange(this);
}

// ---- Text family ----

namespace {
// Moves the other position's offsets; a tree position left at its element's start then goes to
// the end of the previous leaf of the same parent, which is the same place.
void shiftOffsets(ZPositionHandle* handle, const std::function<int(int)>& shift) {
  ZPosition* other = handle->Get();
  if (auto* tree = dynamic_cast<ZTreePosition*>(other)) {
    tree->GetIndex().value = shift(tree->GetIndex().value);
    if (tree->AtStart()) {
      ZPositionHandle keep = *handle;
      tree->ToPreviousLeaf(handle, 1);
    }
  } else if (auto* range = dynamic_cast<ZOffsetPosition*>(other)) {
    range->GetStart().value = shift(range->GetStart().value);
    range->GetEnd().value = shift(range->GetEnd().value);
  }
}
}  // namespace

void ZTextTreePosition::AdjustAfterDelete(ZPositionHandle* handle) {
  if (!Covers(handle)) return;
  const int b = GetIndex().value;
  // An emptied text has no offset worth keeping, so the handle goes to a neighbouring leaf or
  // becomes invalid.
  if (b == 0 && ZContentIndex::TextLength(GetElement()) == 0) {
    MoveOutOf(handle);
    return;
  }
  // The deleted character stood right after b. With b = 2, offset 5 becomes 4 and offset 2 stays.
  shiftOffsets(handle, [b](int a) { return b < a ? a - 1 : a; });
}

void ZTextOffsetPosition::AdjustAfterDelete(ZPositionHandle* handle) {
  if (!Covers(handle)) return;
  // Called once the range is gone: a range that was the whole text leaves it empty.
  if (ZContentIndex::TextLength(GetElement()) == 0) {
    MoveOutOf(handle);
    return;
  }
  const int b = GetStart().value;
  const int c = GetEnd().value;
  // With 2 to 5 removed, offset 1 stays, 4 falls back to 2 and 7 becomes 4. This needs a start not
  // after the end. The bounds are captured by value, so the handle may even hold this same range.
  shiftOffsets(handle, [b, c](int a) { return a < b ? a : a <= c ? b : a - (c - b); });
}

int ZTextTreePosition::InsertTextHere(const char* text) {
  ZElement* element = GetElement();
  if (element == nullptr || text == nullptr) return 0;
  // The index is not advanced here; AdjustAfterInsert shifts positions afterwards and works from
  // the offset at which the text went in.
  element->InsertText(GetIndex().value, text);
  element->Layout(nullptr);
  return 1;
}

void ZTextTreePosition::AdjustAfterInsert(ZPositionHandle* handle, int count) {
  if (!Covers(handle)) return;
  const int b = GetIndex().value;
  ZPosition* other = handle->Get();
  // An offset exactly at the insertion moves behind the new text: with b = 3 and count 2, offset 3
  // becomes 5 and 2 stays. The captured b keeps its old value even when the handle holds this
  // position.
  auto shift = [b, count](int a) { return a < b ? a : a + count; };
  if (auto* tree = dynamic_cast<ZTreePosition*>(other)) {
    tree->GetIndex().value = shift(tree->GetIndex().value);
  } else if (auto* range = dynamic_cast<ZOffsetPosition*>(other)) {
    range->GetStart().value = shift(range->GetStart().value);
    range->GetEnd().value = shift(range->GetEnd().value);
  }
}

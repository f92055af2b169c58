// Composite elements and containers: child records, undo-recorded structural changes, the
// stacking layout, hit testing and caret moves between children.
#include "worksheet/model/composite.h"

#include <algorithm>

#include "worksheet/files/output_device.h"
#include "worksheet/model/document.h"
#include "worksheet/model/selection.h"
#include "worksheet/model/leaf.h"
#include "worksheet/model/undo.h"

namespace {
// GetMarkRect gives this fixed size to a mark standing on a container itself, since it consults no
// child for a height.
constexpr int EMPTY_MARK_WIDTH = 2;
constexpr int EMPTY_MARK_HEIGHT = 12;
}  // namespace

// ---- ZCompositeElement ----

ZElement* ZCompositeElement::JoinWithSibling(int direction) {
  // The later of the two siblings is emptied into the earlier and deleted. Joining backwards
  // therefore destroys this element, so callers must go on with the returned pointer. Without a
  // parent or a sibling of the same type, nothing changes and this is returned.
  ZElement* parent = GetParent();
  if (parent == nullptr) return this;
  ZElement* sibling = direction == INSERT_AFTER ? parent->NextChild(this) : parent->PreviousChild(this);
  if (sibling == nullptr || sibling->GetType() != GetType()) return this;
  ZElement* earlier = direction == INSERT_AFTER ? this : sibling;
  ZElement* later = direction == INSERT_AFTER ? sibling : this;
  ZHoldUpdates hold(GetDocument());
  later->MoveChildren(0, later->ChildCount(), earlier, nullptr, INSERT_AFTER);
  parent->DeleteChild(later);
  return earlier;
}

void ZCompositeElement::GetBounds(ZRect* out) const {
  ZPoint place;
  GetAbsolutePosition(&place);
  *out = ZRect{place.x, place.y, width_, height_};
}

void ZCompositeElement::OnSelectionChanged(int) {
  if (SelectionState() != SELECTION_WHOLE) return;
  ZDocumentWindow* window = GetDocumentWindow();
  if (window == nullptr) return;
  ZRect band;
  GetBounds(&band);
  // Twice the content width carries the band past the right edge however narrow the element is: at
  // x 40 with a content width of 600 it runs to 1240.
  band.width = 2 * window->ContentWidth();
  window->HighlightBand(band);
}

int ZCompositeElement::SelectionStateIn(const ZSelection* selection) {
  // Hidden elements are ruled out first, because their stored bounds could still meet the
  // selection's zone.
  if (IsHidden()) return SELECTION_NONE;
  ZRect bounds;
  GetBounds(&bounds);
  return selection->ZoneState(bounds, this);
}

// ---- ZContainer: navigation ----

ZContainer::~ZContainer() = default;

ZElement* ZContainer::ChildAt(int i) const {
  const ZChildRecord* record = RecordAt(i);
  return record != nullptr ? record->element.get() : nullptr;
}

// A linear search by identity. The -1 for a stranger can be passed straight to RecordAt or
// ChildAt, which answer null for it.
int ZContainer::IndexOf(const ZElement* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->element.get() == child) return static_cast<int>(i);
  return -1;
}

ZElement* ZContainer::NextChild(const ZElement* child) const {
  const int i = IndexOf(child);
  // The test for a negative index matters: for a stranger, -1 + 1 would otherwise answer the first
  // child.
  return i < 0 ? nullptr : ChildAt(i + 1);
}

ZElement* ZContainer::PreviousChild(const ZElement* child) const {
  const int i = IndexOf(child);
  return i <= 0 ? nullptr : ChildAt(i - 1);
}

void ZContainer::GetChildOffset(const ZElement* child, ZPoint* out) const {
  int i = IndexOf(child);
  // An unknown child gets the first child's offset, and an empty container answers the zero point.
  if (i < 0) i = 0;
  const ZChildRecord* record = RecordAt(i);
  *out = record != nullptr ? ZPoint{record->x, record->y} : ZPoint{};
}

// ---- ZContainer: structure ----

bool ZContainer::DocumentShown() {
  // Structural changes ask this to choose between updating sizes at once and only flagging the
  // container for a later layout.
  ZDocument* document = GetDocument();
  return document != nullptr && document->CanDraw();
}

// Takes ownership of the child. A null reference, or one that is not a child here, appends; any
// mode other than INSERT_AFTER inserts before the reference.
ZElement* ZContainer::InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) {
  if (child == nullptr) return nullptr;
  ZElement* element = child.get();
  auto record = std::make_unique<ZChildRecord>();
  record->element = std::move(child);
  element->SetParent(this);
  int index = ChildCount();
  if (reference != nullptr) {
    const int at = IndexOf(reference);
    if (at >= 0) index = at + (mode == INSERT_AFTER ? 1 : 0);
  }
  if (index > ChildCount()) index = ChildCount();
  record->x = indent_;
  // The new record starts with zero height at the y of the child it displaces, or at the bottom.
  // ChildResized below then opens the gap: with heights 10 and 20, inserting a height of 5 before
  // the second puts the new child at y 10, moves the second to 15 and makes the total 35.
  record->y = index < ChildCount() ? children_[static_cast<size_t>(index)]->y : height_;
  if (children_.size() == children_.capacity()) children_.reserve(children_.capacity() + 4);
  children_.insert(children_.begin() + index, std::move(record));
  if (DocumentShown()) {
    ZRect size;
    if (auto* composite = dynamic_cast<ZCompositeElement*>(element)) {
      composite->Measure(&size, childWidth_);
    } else {
      ZExtent extent;
      element->GetExtent(&extent);
      size.width = extent.width;
      size.height = extent.height;
    }
    ChildResized(element, 0, 0, size.width, size.height);
  } else {
    // Nothing is measured while the document is not shown; the record keeps zero size until a
    // layout fills it in.
    element->MarkNeedsLayout();
    SetFlags(LAYOUT_BOTH);
  }
  // Recorded only now that the child is in the tree, with the same two states as in TakeRecord but
  // in the opposite order.
  ZUndoTransaction transaction(GetDocument());
  transaction.RecordBefore<ZInsertState>(element);
  transaction.RecordAfter<ZDeleteState>(element);
  return element;
}

// The index must be valid, as both callers ensure. Shrinking the child to zero size first pulls
// the later siblings up and passes the change to the ancestors; this has to precede the erase,
// because ChildResized finds the record by its child.
std::unique_ptr<ZElement> ZContainer::TakeRecord(int i) {
  ZElement* child = ChildAt(i);
  if (DocumentShown())
    ChildResized(child, 0, 0, 0, 0);
  else
    MarkNeedsLayout();
  // Both records while the child is still in the tree, so that its path can be recorded.
  ZUndoTransaction transaction(GetDocument());
  transaction.RecordBefore<ZDeleteState>(child);
  transaction.RecordAfter<ZInsertState>(child);
  std::unique_ptr<ZElement> taken = std::move(children_[static_cast<size_t>(i)]->element);
  taken->SetParent(nullptr);
  children_.erase(children_.begin() + i);
  return taken;
}

// The document end and strangers are left alone. Removing the last child of an unselected
// container removes the container too, and this can repeat up the tree, so the caller must not
// touch the container afterwards without knowing that it survived.
void ZContainer::DeleteChild(ZElement* child) {
  if (child == nullptr || child->GetType() == ELEMENT_DOCUMENT_END) return;
  const int i = IndexOf(child);
  if (i < 0) return;
  TakeRecord(i).reset();
  if (children_.empty() && SelectionState() == SELECTION_NONE && GetParent() != nullptr)
    GetParent()->DeleteChild(this);  // this is gone now
}

// Unlike DeleteChild, this hands the child to the caller and leaves an emptied container in the
// tree.
std::unique_ptr<ZElement> ZContainer::DetachChildAt(int i) {
  ZElement* child = ChildAt(i);
  if (child == nullptr || child->GetType() == ELEMENT_DOCUMENT_END) return nullptr;
  return TakeRecord(i);
}

std::unique_ptr<ZElement> ZContainer::ReplaceChild(ZElement* old, std::unique_ptr<ZElement> replacement) {
  const int i = IndexOf(old);
  if (i < 0 || replacement == nullptr) return nullptr;
  ZUndoTransaction transaction(GetDocument());
  // The old state is recorded while the old child still has its parent, and the new one only after
  // the replacement sits in its slot.
  transaction.RecordBefore<ZModifyState>(old);
  ZElement* placed = replacement.get();
  replacement->SetParent(this);
  old->SetParent(nullptr);
  std::unique_ptr<ZElement> previous = std::move(children_[static_cast<size_t>(i)]->element);
  // Only the element in the record changes. Place and size stay those of the old child; the
  // replacement is not measured here and no layout flag is set.
  children_[static_cast<size_t>(i)]->element = std::move(replacement);
  transaction.RecordAfter<ZModifyState>(placed);
  return previous;
}

// Follows the chain of only children down to a leaf or to an element with several children. That
// element leaves its parent and now belongs to the caller, except when it is this container, whose
// ownership does not change. A chain ending in an empty composite gives null.
ZElement* ZContainer::ExtractSingleChild() {
  ZElement* element = this;
  while (element->ChildCount() == 1) element = element->ChildAt(0);
  if (!element->IsLeaf() && element->ChildCount() == 0) return nullptr;
  if (element == this) return this;
  return element->GetParent()->RemoveChild(element).release();
}

void ZContainer::DeleteAllChildren() {
  std::vector<std::unique_ptr<ZChildRecord>> records;
  // The list is emptied before any child is destroyed, so code run by a child's destructor cannot
  // find half-destroyed siblings here. No undo states are recorded, and width_ and height_ keep
  // their values.
  records.swap(children_);
  for (auto& record : records) record->element->SetParent(nullptr);
  records.clear();
}

void ZContainer::MoveAllChildrenTo(ZElement* destination, ZElement* reference) {
  // Each child goes in after the one moved before it, which keeps their order. With a null
  // reference, the first is passed without a position and the rest follow it.
  ZElement* previous = reference;
  while (!children_.empty()) {
    std::unique_ptr<ZElement> child = DetachChildAt(0);
    if (child == nullptr) break;  // the document end stays
    previous = destination->InsertChild(std::move(child), previous, INSERT_AFTER);
  }
}

// ---- ZContainer: layout ----

void ZContainer::ArrangeChildren() {
  // Rebuilds the whole stack from the recorded sizes. With an indent of 10 and children of 50 by
  // 12 and 80 by 20, the y values are 0 and 12 and the container becomes 90 by 32.
  width_ = 0;
  height_ = 0;
  for (auto& record : children_) {
    record->x = indent_;
    record->y = height_;
    width_ = std::max(width_, indent_ + record->width);
    height_ = std::max(height_, record->y + record->height);
  }
}

void ZContainer::Layout(ZRect* out) {
  if (!DocumentShown()) {
    MarkNeedsLayout();
    return;
  }
  const bool self = HasFlags(LAYOUT_SELF);
  // The indent comes before the width that depends on it, and both before the children, because a
  // child container asks its parent for GetChildWidth during its own layout.
  if (self) {
    ComputeIndent();
    auto* parent = dynamic_cast<ZCompositeElement*>(GetParent());
    const int available = parent != nullptr ? parent->GetChildWidth() : GetDevice()->PrintableWidth();
    childWidth_ = available - indent_;
  }
  for (auto& record : children_) {
    ZElement* child = record->element.get();
    if (!child->HasFlags(LAYOUT_BOTH)) continue;
    if (LayoutFollowsChildren()) SetFlags(LAYOUT_BOTH);
    // Starting from the recorded rectangle means that a child whose Layout returns without writing
    // keeps its former size.
    ZRect rect{record->x, record->y, record->width, record->height};
    child->Layout(&rect);
    record->width = rect.width;
    record->height = rect.height;
    if (LayoutFollowsChildren()) SetFlags(LAYOUT_BOTH);
  }
  if (self) {
    const int oldWidth = width_;
    const int oldHeight = height_;
    ArrangeChildren();
    if (NoAncestorNeedsLayout() && !IsHidden()) {
      ZDocumentWindow* window = GetDocumentWindow();
      auto* parent = dynamic_cast<ZContainer*>(GetParent());
      if (width_ != oldWidth || height_ != oldHeight) {
        if (parent != nullptr)
          parent->ChildResized(this, 0, height_, width_, height_);
        else if (GetParent() == nullptr && window != nullptr)
          window->DocumentSizeChanged(width_ - oldWidth, height_ - oldHeight, 0, 0);
      }
      if (window != nullptr) {
        // Below the top level, the band is as wide as the content, which also repaints what a
        // formerly wider layout left on the right. The top level passes null instead of a band.
        if (GetParent() != nullptr) {
          ZRect band;
          GetBounds(&band);
          band.width = window->ContentWidth();
          window->Invalidate(&band);
        } else {
          window->Invalidate(nullptr);
        }
      }
    }
  }
  // Cleared last, because ChildResized ignores reports while LAYOUT_SELF is set; the stack is then
  // arranged once and not again for each child.
  ClearFlags(LAYOUT_BOTH);
  if (out != nullptr) {
    out->width = width_;
    out->height = height_;
  }
}

void ZContainer::Measure(ZRect* out, int width) {
  // Without LAYOUT_SELF the stored size is answered, whatever width is passed. Otherwise all
  // children are measured, flagged or not, using the present indent_ and without telling the
  // parent or the window.
  if (HasFlags(LAYOUT_SELF)) {
    width_ = 0;
    height_ = 0;
    childWidth_ = width - indent_;
    for (auto& record : children_) {
      ZElement* child = record->element.get();
      if (auto* composite = dynamic_cast<ZCompositeElement*>(child)) {
        ZRect size;
        composite->Measure(&size, childWidth_);
        record->width = size.width;
        record->height = size.height;
      } else {
        ZExtent extent;
        child->GetExtent(&extent);
        record->width = extent.width;
        record->height = extent.height;
      }
    }
    ArrangeChildren();
    ClearFlags(LAYOUT_BOTH);
  }
  if (out != nullptr) *out = ZRect{0, 0, width_, height_};
}

// x and y locate the change within the child; each level adds the record's place, so the window
// receives them relative to the top container.
void ZContainer::ChildResized(ZElement* child, int x, int y, int width, int height) {
  if (HasFlags(LAYOUT_SELF)) return;
  const int i = IndexOf(child);
  if (i < 0) return;
  ZChildRecord& record = *children_[static_cast<size_t>(i)];
  const int oldWidth = width_;
  const int oldHeight = height_;
  const bool widthChanged = record.width != width;
  const int heightChange = height - record.height;
  record.width = width;
  record.height = height;
  if (widthChanged) {
    // The child may have been the widest, so the maximum is taken afresh. Height needs only the
    // difference: if the second of heights 10, 20 and 30 grows to 25, the third moves from y 30 to
    // 35 and the total from 60 to 65.
    width_ = 0;
    for (auto& r : children_) width_ = std::max(width_, r->x + r->width);
  }
  if (heightChange != 0) {
    for (size_t k = static_cast<size_t>(i) + 1; k < children_.size(); ++k) children_[k]->y += heightChange;
    height_ += heightChange;
  }
  // An unchanged total ends the climb, as when a child narrower than its sibling changes width
  // only.
  if (width_ == oldWidth && height_ == oldHeight) return;
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent())) {
    parent->ChildResized(this, x + record.x, y + record.y, width_, height_);
  } else if (GetParent() == nullptr) {
    if (ZDocumentWindow* window = GetDocumentWindow())
      window->DocumentSizeChanged(width_ - oldWidth, height_ - oldHeight, x + record.x, y + record.y);
  }
}

void ZContainer::Draw(int x, int y, const ZRect& clip) {
  for (auto& record : children_) {
    if (record->height == 0) continue;
    if (y + record->y + record->height <= clip.y) continue;
    // Records are ordered by y, so nothing after the first child below the clip can be visible.
    // Both edges are half-open: for a clip from 100 to 150, a child ending at 100 is skipped and
    // one starting at 150 stops the loop.
    if (y + record->y >= clip.y + clip.height) break;
    record->element->Draw(x + record->x, y + record->y, clip);
  }
}

void ZContainer::InvalidateChild(ZElement* child, const ZRect* rect) {
  const ZChildRecord* record = RecordAt(IndexOf(child));
  if (record == nullptr) return;
  // The rectangle is relative to the child, and null stands for the whole child. Each level shifts
  // it into its own coordinates on the way up to the window.
  ZRect moved = rect != nullptr ? *rect : ZRect{0, 0, record->width, record->height};
  moved.x += record->x;
  moved.y += record->y;
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent())) {
    parent->InvalidateChild(this, &moved);
  } else if (GetParent() == nullptr) {
    if (ZDocumentWindow* window = GetDocumentWindow()) window->Invalidate(&moved);
  }
}

// ---- ZContainer: points, marks and the mouse ----

int ZContainer::ChildIndexAtPoint(int x, int y, int* relativeX, int* relativeY) const {
  int chosen = 0;
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i]->y <= y) chosen = static_cast<int>(i);
  // There must be at least one child; both callers test for an empty container first. Points above
  // or below the stack fall to the first or last child: with children at y 0 and 10, the second 20
  // high, a y of 50 chooses the second with a relative y of 19.
  const ZChildRecord& record = *children_[static_cast<size_t>(chosen)];
  *relativeY = std::clamp(y - record.y, 0, std::max(record.height - 1, 0));
  *relativeX = std::max(x - record.x, 0);
  return chosen;
}

void ZContainer::PlaceMarkAtPoint(ZViewMark* mark, int x, int y) {
  if (children_.empty()) {
    mark->Set(this, 0);
    GetMarkRect(mark);
    return;
  }
  int rx, ry;
  const int i = ChildIndexAtPoint(x, y, &rx, &ry);
  const ZChildRecord& record = *children_[static_cast<size_t>(i)];
  // Offsets add up level by level, so the mark's rectangle must start at this container's origin.
  // An empty container overwrites it with an absolute place instead.
  mark->rect.x += record.x;
  mark->rect.y += record.y;
  if (auto* composite = dynamic_cast<ZCompositeElement*>(record.element.get()))
    composite->PlaceMarkAtPoint(mark, rx, ry);
}

ZElement* ZContainer::ElementAtPoint(int x, int y, ZPoint* offset) {
  // The strip left of the indent belongs to the container itself, not to a child.
  if (children_.empty() || x < indent_) return this;
  int rx, ry;
  const int i = ChildIndexAtPoint(x, y, &rx, &ry);
  const ZChildRecord& record = *children_[static_cast<size_t>(i)];
  if (offset != nullptr) {
    offset->x += record.x;
    offset->y += record.y;
  }
  ZElement* found = record.element->ElementAtPoint(rx, ry, offset);
  return found != nullptr ? found : record.element.get();
}

void ZContainer::GetMarkRect(ZViewMark* mark) {
  ZPoint place;
  GetAbsolutePosition(&place);
  mark->rect = ZRect{place.x, place.y, EMPTY_MARK_WIDTH, EMPTY_MARK_HEIGHT};
}

ZParaLine* ZContainer::GetLineAt(ZViewMark* mark) {
  // The mark's offset serves as a child index. The descent follows first children to a paragraph
  // and answers its first line, or null if the path ends earlier.
  ZElement* element = ChildAt(mark->Offset());
  while (element != nullptr && element->GetType() != ELEMENT_PARAGRAPH) element = element->FirstChild();
  const auto* host = dynamic_cast<const ZLineHost*>(element);
  return host != nullptr ? host->LineAt(0) : nullptr;
}

// The child is the one the caret is leaving; null means that the caret stands on the container
// itself. A result of 1 means handled, and moves that cannot be settled here go to the parent,
// with 0 at the top.
int ZContainer::MoveMark(ZViewMark* mark, int code, ZElement* child, int index) {
  if (child != nullptr && index < 0) index = IndexOf(child);
  if (child == nullptr) index = -1;
  ZPoint place;
  GetAbsolutePosition(&place);
  auto toParent = [&]() {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->MoveMark(mark, code, this, -1) : 0;
  };
  auto toPoint = [&](int x, int y) {
    mark->MoveToPoint(x, y, 0);
    return 1;
  };
  const ZChildRecord* record = RecordAt(index);
  switch (code) {
    case MOVE_CHAR_LEFT:
    case MOVE_WORD_LEFT:
    case MOVE_DELETE_LEFT:
      if (record == nullptr) return toParent();
      if (index == 0) {
        if (GetParent() == nullptr) {
          ringBell();
          return 1;
        }
        mark->Set(this, 0);
        return 1;
      }
      // Aims at the row just above the child, far to the right, to reach the end of the preceding
      // sibling: a child at y 30 in a container at 100 gives 129.
      return toPoint(FAR_COORDINATE, place.y + record->y - 1);
    case MOVE_LINE_UP:
      if (record != nullptr && index >= 1) {
        const ZChildRecord* above = RecordAt(index - 1);
        // Vertical moves reuse the mark's column as x, so the caret does not drift when it crosses
        // children.
        return toPoint(mark->column, place.y + above->y + above->height - 1);
      }
      return toParent();
    case MOVE_CHAR_RIGHT:
    case MOVE_WORD_RIGHT:
      if (record == nullptr) {
        if (children_.empty()) return toParent();
        return toPoint(place.x + children_[0]->x, place.y + children_[0]->y);
      }
      if (index == ChildCount() - 1) return toParent();
      return toPoint(0, place.y + record->y + record->height);
    case MOVE_LINE_DOWN: {
      // A caret on the container itself counts as being at the first child, so it moves down to
      // the second.
      const int from = record != nullptr ? index : 0;
      if (const ZChildRecord* below = RecordAt(from + 1))
        return toPoint(mark->column, place.y + below->y);
      return toParent();
    }
    default:
      return toParent();
  }
}

int ZContainer::MouseButtonDown(ZMouseEvent* event) {
  if (event->clicks != 2) return 0;
  ZDocumentWindow* window = GetDocumentWindow();
  ZCaret* caret = GetCaret();
  if (window == nullptr || caret == nullptr) return 1;
  ZSelection* selection = window->GetSelection();
  // The selection is set at place 1 and extended to place 0, which spans the container; the last
  // call brings the caret back to 1.
  PlaceCaret(caret, 1);
  if (selection != nullptr) selection->Set(caret);
  PlaceCaret(caret, 0);
  if (selection != nullptr) selection->Extend(caret);
  PlaceCaret(caret, 1);
  window->ShowCaret();
  return 1;
}

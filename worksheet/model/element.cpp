// The element base: the tree walk, the document lookup, selection states, layout flags and the
// searches over ancestors and descendants that every element class shares.
#include "worksheet/model/element.h"

#include <cstdio>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/zstring.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/position.h"
#include "worksheet/model/worksheet_reader.h"

namespace {
// One menu per element type, shared by the elements of that type. The slots own their menus:
// FreePopupMenus deletes whatever they hold.
ZPopupMenu* popupMenus[ELEMENT_TYPE_COUNT] = {};

// A type outside 0 to ELEMENT_TYPE_COUNT - 1 falls into slot 0, so the result is a valid index
// both here and in the counters of VisitCountByType.
int typeSlot(int type) { return type >= 0 && type < ELEMENT_TYPE_COUNT ? type : 0; }
int isLeafTest(const ZElement* element) { return element->IsLeaf(); }
int isActiveInputTest(const ZElement* element) { return element->IsActiveInput(); }
}  // namespace

// A member pointer to a virtual operation still dispatches on the element, so the override of its
// class runs. The plain function is used only when no member was given.
void ZVisitor::operator()(ZElement* element, ZVisitRecord* record) const {
  if (member != nullptr)
    (element->*member)(record);
  else
    function(element, record);
}

// Reads the cached document_ instead of calling GetDocument, because in the base destructor
// GetParent no longer reaches the derived class. An element that never looked up its document
// notifies nobody.
ZElement::~ZElement() {
  if (document_ != nullptr) document_->NotifyViewsModified(this);
}

// ---- The tree walk ----

void ZElement::ForEach(ZVisitor operation, ZVisitRecord* record) {
  // The count is taken before the operation runs, and the index loop below keeps to it even if the
  // operation changes the children.
  const int n = ChildCount();
  const int mode = record->mode & 0xFF;
  // With VISIT_SELECTED, an unselected element cuts off its whole subtree. This relies on
  // ancestors of a selected element being at least SELECTION_PARTIAL, which PropagateSelectionUp
  // maintains.
  if ((mode & VISIT_SELECTED) != 0 && selection_ == SELECTION_NONE) return;
  record->status = VISIT_PHASE_NONE;
  // A negative count marks an element that cannot have children. It is visited exactly once,
  // whatever the before and after bits say, while an empty composite (count 0) still goes through
  // those phases.
  if (n < 0) {
    record->status = VISIT_PHASE_LEAF;
    operation(this, record);
    return;
  }
  if ((mode & VISIT_BEFORE) != 0) {
    record->status = VISIT_PHASE_BEFORE;
    operation(this, record);
    // VISIT_STOP is left in the shared record, so each caller up the recursion sees it after its
    // own child returns and leaves too, without its after phase.
    if ((record->status & VISIT_STOP) != 0) return;
  }
  // Skipping the children does not skip the after phase. Without VISIT_BEFORE the status is still
  // VISIT_PHASE_NONE here, so the children are walked.
  if ((record->status & VISIT_SKIP_CHILDREN) == 0) {
    if ((mode & VISIT_BY_SIBLING) != 0) {
      for (ZElement* child = FirstChild(); child != nullptr;) {
        // The sibling is fetched first so that the operation may remove or delete the child it is
        // visiting. The sibling itself has to survive the visit.
        ZElement* next = NextChild(child);
        record->status = VISIT_PHASE_NONE;
        child->ForEach(operation, record);
        if ((record->status & VISIT_STOP) != 0) return;
        child = next;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        // The reset drops what the previous child left in the record, and gives the stop test a
        // clean status when ChildAt answers null.
        record->status = VISIT_PHASE_NONE;
        if (ZElement* child = ChildAt(i)) child->ForEach(operation, record);
        if ((record->status & VISIT_STOP) != 0) return;
      }
    }
  }
  if ((mode & VISIT_AFTER) != 0) {
    // The assignment also clears VISIT_SKIP_CHILDREN from the before phase. A stop requested now
    // takes effect in the parent's loop.
    record->status = VISIT_PHASE_AFTER;
    operation(this, record);
  }
}

void ZElement::WriteRecordStart(ZVisitRecord* record) {
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  ZString tag;
  ZWorksheetReader::Instance().TagOfType(GetType(), tag);
  // One piece: a line broken between the brace and its tag would no longer read as a record.
  ZString start("{");
  start.Append(tag.Chars());
  start.Append(" ");
  stream->PutChars(start.Chars());
}

void ZElement::WriteRecordEnd(ZVisitRecord* record) { static_cast<ZVisitWrite*>(record)->stream->PutChars("}"); }

void ZElement::VisitPerform(ZVisitRecord* record) {
  auto* perform = static_cast<ZVisitPerform*>(record);
  Perform(perform->code, perform->a, perform->b);
}

void ZElement::NotifyModified(ZVisitRecord*) {
  if (document_ != nullptr) document_->NotifyViewsModified(this);
}

// The base version only notes that the walk has reached the start element. It never resets passed,
// so the flag holds for the rest of the walk.
void ZElement::VisitFind(ZVisitRecord* record) {
  auto* find = static_cast<ZVisitFind*>(record);
  if (find->startElement == this) find->passed = 1;
}

void ZElement::VisitCountByType(ZVisitRecord* record) {
  static_cast<ZVisitCountByType*>(record)->counters[typeSlot(GetType())] += 1;
}

// A plain function rather than a member, for use as the ForEach operation. A partly selected leaf
// counts the same as a whole one.
void ZElement::CountSelectedLeaves(ZElement* element, ZVisitRecord* record) {
  if (element->IsLeaf() && element->selection_ != SELECTION_NONE)
    static_cast<ZVisitCounter*>(record)->count += 1;
}

// ---- Structure ----

ZElement* ZElement::InsertChild(std::unique_ptr<ZElement>, ZElement*, int) { return nullptr; }

// The replacement arrives by value, so the base version frees it on return and leaves the old
// child where it is.
std::unique_ptr<ZElement> ZElement::ReplaceChild(ZElement*, std::unique_ptr<ZElement>) {
  return nullptr;
}

void ZElement::MoveChildren(int first, int count, ZElement* destination, ZElement* reference,
                            int mode) {
  if (destination == nullptr || destination->ChildCount() < 0) return;  // it would drop them
  ZElement* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    // The index stays at first because each detach shifts the following children down. Moving 2
    // children from index 1 of A, B, C, D takes B at 1, then C, which is now at 1.
    std::unique_ptr<ZElement> child = DetachChildAt(first);
    if (child == nullptr) return;
    // Only the first child is placed by the reference and mode. Each later one goes after the one
    // just moved, which keeps the original order; inserting them all after the reference would
    // reverse it.
    previous = previous == nullptr ? destination->InsertChild(std::move(child), reference, mode)
                                   : destination->InsertChild(std::move(child), previous, INSERT_AFTER);
    if (previous == nullptr) return;
  }
}

// The element may be gone when this returns, so the caller must not touch it afterwards.
void ZElement::Delete() {
  if (ZElement* parent = GetParent())
    parent->DeleteChild(this);
  else
    delete this;
}

// The answer says whether the child is accepted, and wrap is 1 only for a leaf offered to an exec
// group or a section. Types not listed refuse every child.
int ZElement::CanContain(const ZElement* child, int* wrap) const {
  *wrap = 0;
  switch (GetType()) {
    case ELEMENT_PARAGRAPH:
      return child->IsLeaf();
    case ELEMENT_EXEC_GROUP: {
      if (child->IsLeaf()) {
        *wrap = 1;
        return 1;
      }
      // Input paragraphs and the output paragraphs that number math output.
      const int type = child->GetType();
      return type == ELEMENT_PARAGRAPH || type == ELEMENT_OUTPUT_PARAGRAPH ? 1 : 0;
    }
    case ELEMENT_SECTION:
      if (child->IsLeaf()) *wrap = 1;
      return 1;
    default:
      return 0;
  }
}

int ZElement::ReadChildren(ZInStream& in, ZElement* parent) {
  // Without a parent nothing is read from the stream, and the answer still counts as success.
  if (parent == nullptr) return 1;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    for (;;) {
      std::unique_ptr<ZElement> child;
      // ReadElement answering false ends the loop normally. It may also succeed with a null child,
      // in which case reading goes on with the next record.
      if (!reader.ReadElement(in, &child, parent, 0)) break;
      int wrap = 0;
      if (child != nullptr && parent->CanContain(child.get(), &wrap))
        parent->InsertChild(std::move(child), nullptr, INSERT_AFTER);
    }
  });
  // Children inserted before the failure stay in the parent; only the unread remainder of the
  // record is skipped.
  if (!read) in.SkipRecord();
  return read ? 1 : 0;
}

void ZElement::CopyChildrenTo(ZElement* destination) const {
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    const ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    // A child whose Clone answers null is left out. The null reference appends, so the copies keep
    // the order of the originals.
    if (std::unique_ptr<ZElement> copy = child->Clone())
      destination->InsertChild(std::move(copy), nullptr, INSERT_AFTER);
  }
}

// ---- Positions ----

void ZElement::NewTreePosition(ZPositionHandle* handle, int keepPath) {
  makeTreePosition<ZCompositeTreePosition>(handle, this, keepPath);
}

void ZElement::NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) {
  if (selectedOnly && selection_ == SELECTION_NONE) {
    handle->Clear();
    return;
  }
  ZCompositeOffsetPosition* range = makeOffsetPosition<ZCompositeOffsetPosition>(handle, this, keepPath);
  if (!selectedOnly || selection_ == SELECTION_WHOLE) return;
  // The selected part: from the first selected child to the last, whole children at their
  // boundaries and partly selected ones on the child.
  int first = -1;
  int last = -1;
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    const ZElement* child = ChildAt(i);
    if (child == nullptr || child->selection_ == SELECTION_NONE) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) {  // no child says it is selected: an empty range at the start
    range->GetStart().value = 0;
    range->GetEnd().value = 0;
    return;
  }
  // Offsets count two per child: 2 * i is the boundary before child i, 2 * i + 1 is on the child,
  // and 2 * i + 2 is the boundary after it. With child 1 partly and child 3 wholly selected, the
  // range runs from 3 to 8.
  range->GetStart().value = 2 * first + (ChildAt(first)->selection_ == SELECTION_WHOLE ? 0 : 1);
  range->GetEnd().value = 2 * last + (ChildAt(last)->selection_ == SELECTION_WHOLE ? 2 : 1);
}

// Answers the part that begins at the position: nothing at the end, the element itself at the
// start, otherwise what SplitAt makes from the child index onwards.
ZElement* ZElement::SplitAtPosition(ZTreePosition* position) {
  if (position->AtEnd()) return nullptr;
  if (position->AtStart()) return this;
  return SplitAt(position->GetChildIndex(1));
}

// ---- Caret and marks ----

void ZElement::PlaceCaret(ZMark* caret, int atStart) {
  const int n = ChildCount();
  // Covers both an element that cannot have children and an empty composite. The caret goes to
  // offset 0 here even when the end was asked for.
  if (n <= 0) {
    caret->Set(this, 0);
    return;
  }
  const bool whole = selection_ == SELECTION_WHOLE;
  // Looks from the requested side for the first selected child and descends into it. When this
  // element is wholly selected, the outermost child is taken whatever its own state says.
  for (int k = 0; k < n; ++k) {
    ZElement* child = ChildAt(atStart ? k : n - 1 - k);
    if (child != nullptr && (whole || child->selection_ != SELECTION_NONE)) {
      child->PlaceCaret(caret, atStart);
      return;
    }
  }
  // No child is selected, so the caret lands on the first or last child itself, without descending
  // further.
  if (atStart) {
    caret->Set(FirstChild(), 0);
  } else {
    caret->Set(LastChild(), 0);
    caret->MoveToEnd(0);
  }
}

int ZElement::IsMarkInSelection(const ZMark* mark) const {
  // Only a mark directly on this element counts; one on a descendant answers 0 here.
  return mark->Element() == this && selection_ == SELECTION_WHOLE ? 1 : 0;
}

void ZElement::UpdateContextBar() {
  if (ZDocumentWindow* window = GetDocumentWindow()) window->ShowContextBar();
}

void ZElement::CollectInputText(ZString& text) {
  const int n = ChildCount();
  for (int i = 0; i < n; ++i)
    if (ZElement* child = ChildAt(i)) child->CollectInputText(text);
}

int ZElement::InputTextLength() const {
  int total = 0;
  const int n = ChildCount();
  for (int i = 0; i < n; ++i)
    if (const ZElement* child = ChildAt(i)) total += child->InputTextLength();
  return total;
}

void ZElement::ShowInputOffset(int offset) {
  int before = 0;
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    const int length = child->InputTextLength();
    // A child covers the offsets above before, up to and including before + length, so a boundary
    // belongs to the earlier child. With lengths 5 and 7, offset 5 reaches the first child as 5
    // and offset 6 the second as 1. Offset 0 reaches none.
    if (length != 0 && before < offset && offset <= before + length) {
      child->ShowInputOffset(offset - before);
      return;
    }
    before += length;
  }
}

// ---- Popup menus ----

ZPopupMenu* ZElement::GetPopupMenu() const { return popupMenus[typeSlot(GetType())]; }

void ZElement::SetPopupMenu(ZPopupMenu* menu) { popupMenus[typeSlot(GetType())] = menu; }

void ZElement::FreePopupMenus() {
  // Iterating by reference lets the null land in the array, so GetPopupMenu answers null
  // afterwards and a second call deletes nothing.
  for (ZPopupMenu*& menu : popupMenus) {
    delete menu;
    menu = nullptr;
  }
}

// ---- Document and geometry ----

ZDocument* ZElement::GetDocument() {
  // Once found, the document stays cached, and the destructor and NotifyModified depend on this
  // cache. A failed lookup stores nothing, so an element that is not yet attached under a root
  // section tries again on the next call.
  if (document_ != nullptr) return document_;
  const ZElement* root = this;
  while (const ZElement* parent = root->GetParent()) root = parent;
  if (root->GetType() != ELEMENT_SECTION) return nullptr;
  const auto* holder = dynamic_cast<const ZSectionFacts*>(root);
  if (holder == nullptr) return nullptr;
  document_ = holder->HeldDocument();
  return document_;
}

ZDocumentWindow* ZElement::GetDocumentWindow() {
  ZDocument* document = GetDocument();
  return document != nullptr ? document->GetDocumentWindow() : nullptr;
}

ZPlotWindow* ZElement::GetPlotWindow() {
  ZDocument* document = GetDocument();
  return document != nullptr ? document->GetPlotWindow() : nullptr;
}

ZViewContext* ZElement::GetView() {
  ZDocument* document = GetDocument();
  return document != nullptr ? document->GetView() : nullptr;
}

ZOutputDevice* ZElement::GetDevice() {
  ZDocument* document = GetDocument();
  return document != nullptr ? document->GetCurrentDevice() : nullptr;
}

ZCaret* ZElement::GetCaret() {
  ZDocument* document = GetDocument();
  return document != nullptr ? document->GetCaret() : nullptr;
}

int ZElement::Depth() const {
  int depth = 0;
  for (const ZElement* e = GetParent(); e != nullptr; e = e->GetParent()) ++depth;
  return depth;
}

void ZElement::GetAbsolutePosition(ZPoint* out) const {
  *out = ZPoint{};
  const ZElement* element = this;
  // Each parent gives the offset of the child on the path, and the offsets add up to the root,
  // which counts as (0, 0). An element at (10, 5) in a parent at (0, 40) under the root ends at
  // (10, 45).
  for (const ZElement* parent = GetParent(); parent != nullptr; parent = parent->GetParent()) {
    ZPoint offset;
    parent->GetChildOffset(element, &offset);
    out->x += offset.x;
    out->y += offset.y;
    element = parent;
  }
}

// The ancestors get LAYOUT_DESCENDANT rather than LAYOUT_SELF, so NoAncestorNeedsLayout can tell
// an ancestor that is itself out of date from one that merely contains something out of date.
void ZElement::MarkNeedsLayout() {
  flags_ |= LAYOUT_SELF;
  for (ZElement* e = GetParent(); e != nullptr; e = e->GetParent()) e->flags_ |= LAYOUT_DESCENDANT;
}

// Changes this one element only; unlike MarkNeedsLayout, it leaves the ancestors' flags alone.
void ZElement::SetLayoutFlags(ZElement* element, int clear) {
  if (clear)
    element->flags_ &= ~LAYOUT_BOTH;
  else
    element->flags_ |= LAYOUT_BOTH;
}

int ZElement::NoAncestorNeedsLayout() const {
  for (const ZElement* e = GetParent(); e != nullptr; e = e->GetParent())
    if (e->flags_ & LAYOUT_SELF) return 0;
  return 1;
}

ZElement* ZElement::InsertSibling(std::unique_ptr<ZElement> element, int mode) {
  ZElement* parent = GetParent();
  // Without a parent the answer is null and the element passed in is freed on return.
  return parent != nullptr ? parent->InsertChild(std::move(element), this, mode) : nullptr;
}

int ZElement::IsAncestorOrSelf(const ZElement* ancestor, const ZElement* element) {
  for (; element != nullptr; element = element->GetParent())
    if (element == ancestor) return 1;
  return 0;
}

ZElement* ZElement::GetExecGroup() const {
  for (ZElement* e = GetParent(); e != nullptr; e = e->GetParent())
    if (e->GetType() == ELEMENT_EXEC_GROUP) return e;
  return nullptr;
}

ZElement* ZElement::GetParagraph() const {
  for (ZElement* e = GetParent(); e != nullptr; e = e->GetParent())
    if (e->GetType() == ELEMENT_PARAGRAPH) return e;
  return nullptr;
}

// Finds the nearest enclosing section, and in below the child of that section on the path to this
// element, which is the element itself when it sits directly in the section. When there is no
// section, below is not written.
ZElement* ZElement::GetSectionChild(ZElement** below) const {
  const ZElement* path = this;
  for (ZElement* e = GetParent(); e != nullptr; path = e, e = e->GetParent()) {
    if (e->GetType() == ELEMENT_SECTION) {
      if (below != nullptr) *below = const_cast<ZElement*>(path);
      return e;
    }
  }
  return nullptr;
}

int ZElement::IsHidden() const {
  const ZElement* path = this;
  for (const ZElement* e = GetParent(); e != nullptr; path = e, e = e->GetParent()) {
    if (e->GetType() != ELEMENT_SECTION) continue;
    const auto* holder = dynamic_cast<const ZSectionFacts*>(e);
    // Every enclosing section is checked, not just the nearest. A path through child 0 stays
    // visible because a collapsed section still shows its heading.
    if (holder != nullptr && holder->IsCollapsed() && e->IndexOf(path) != 0) return 1;
  }
  return 0;
}

void ZElement::RevealInAncestors() {
  std::vector<ZElement*> ancestors;
  for (ZElement* e = GetParent(); e != nullptr; e = e->GetParent()) ancestors.push_back(e);
  // Runs from the outermost ancestor inwards, so an outer section gets the command before those
  // inside it. The list is complete before the first command runs.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    (*it)->Perform(CMD_EXPAND_SECTION, nullptr, nullptr);
}

// ---- Searches ----

ZElement* ZElement::FindDescendant(int from, ZElementTest test) const {
  const int n = ChildCount();
  // Goes in document order, testing each child before its descendants. The element itself is never
  // tested.
  for (int i = from < 0 ? 0 : from; i < n; ++i) {
    ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    if (test(child)) return child;
    if (ZElement* found = child->FindDescendant(0, test)) return found;
  }
  return nullptr;
}

ZElement* ZElement::FindDescendantBackward(int from, ZElementTest test) const {
  const int n = ChildCount();
  // A from beyond the last child is clamped to it, and a negative one finds nothing, which is what
  // the recursive call passes for a leaf or an empty child. A composite is still tested before its
  // own content, so only among leaves is the order exactly the reverse of FindDescendant.
  for (int i = from < n ? from : n - 1; i >= 0; --i) {
    ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    if (test(child)) return child;
    if (ZElement* found = child->FindDescendantBackward(child->ChildCount() - 1, test)) return found;
  }
  return nullptr;
}

ZElement* ZElement::FirstLeaf() const { return FindDescendant(0, isLeafTest); }
ZElement* ZElement::FirstActiveInput() const { return FindDescendant(0, isActiveInputTest); }

ZElement* ZElement::Adjacent(int backward, ZElementTest test) const {
  const ZElement* element = this;
  for (const ZElement* parent = GetParent(); parent != nullptr;
       element = parent, parent = parent->GetParent()) {
    // Searches the siblings beyond the path at each level, then climbs. From the last leaf of a
    // paragraph nothing follows inside it, so the search continues with the paragraph's next
    // sibling. The ancestors themselves are not tested.
    const int index = parent->IndexOf(element);
    ZElement* found = nullptr;
    if (!backward)
      found = parent->FindDescendant(index + 1, test);
    else if (index > 0)
      found = parent->FindDescendantBackward(index - 1, test);
    if (found != nullptr) return found;
  }
  return nullptr;
}

ZElement* ZElement::AdjacentLeaf(int backward) const { return Adjacent(backward, isLeafTest); }
ZElement* ZElement::AdjacentActiveInput(int backward) const {
  return Adjacent(backward, isActiveInputTest);
}

int ZElement::HasActiveInput(const ZElement* element) {
  // An exec group answers for its children and grandchildren, no deeper; other types answer only
  // for themselves.
  if (element->GetType() != ELEMENT_EXEC_GROUP) return element->IsActiveInput();
  const int n = element->ChildCount();
  for (int i = 0; i < n; ++i) {
    const ZElement* child = element->ChildAt(i);
    if (child == nullptr) continue;
    if (child->IsActiveInput()) return 1;
    const int m = child->ChildCount();
    for (int j = 0; j < m; ++j)
      if (const ZElement* grandchild = child->ChildAt(j); grandchild && grandchild->IsActiveInput())
        return 1;
  }
  return 0;
}

namespace {
// Last child first, each child before its own children.
ZElement* lastActiveInputIn(const ZElement* element) {
  for (int i = element->ChildCount() - 1; i >= 0; --i) {
    ZElement* child = element->ChildAt(i);
    if (child == nullptr) continue;
    if (child->IsActiveInput()) return child;
    if (ZElement* found = lastActiveInputIn(child)) return found;
  }
  return nullptr;
}
}  // namespace

ZElement* ZElement::NextInputAfter() const {
  // The test accepts an exec group before its content is reached, so the search can stop at the
  // group. The last active input inside is then taken: for a group with inputs A and B the answer
  // is B.
  ZElement* found = Adjacent(0, &ZElement::HasActiveInput);
  if (found == nullptr || found->GetType() != ELEMENT_EXEC_GROUP) return found;
  ZElement* input = lastActiveInputIn(found);
  return input != nullptr ? input : found;
}

ZElement* ZElement::SplitAtCaret(ZMark* caret) {
  // Holds the updates until the function returns, by whichever path.
  ZHoldUpdates hold(GetDocument());
  ZElement* element = caret->Element();
  if (element == nullptr) return nullptr;
  // A non-null answer is the part that follows the caret, and the caret moves to its start.
  ZElement* rest = element->SplitAtMark(caret);
  ZElement* result = nullptr;
  if (rest != nullptr) {
    caret->Set(rest, 0);
    result = rest;
  } else {
    for (;;) {
      ZElement* parent = element->GetParent();
      if (parent == nullptr) break;
      // Nothing was split off, so the climb looks for the nearest element that follows the caret's
      // position. Reaching this element with nothing after it at any level means there is nothing
      // to separate.
      rest = parent->NextChild(element);
      if (rest != nullptr) break;
      if (element == this) return nullptr;  // the hold is released on the way out
      element = parent;
    }
    result = element;
  }
  // Each round splits the parent in front of rest and moves up one level, until rest is a sibling
  // of this element. For a leaf in a paragraph of a group, the leaf's second half splits the
  // paragraph, whose new half then splits the group.
  while (rest != nullptr && rest->GetParent() != nullptr && rest->GetParent() != GetParent()) {
    rest = rest->GetParent()->SplitBefore(rest);
    result = rest;
  }
  return result;
}

// ---- Selection states ----

int ZElement::IsParentNotWhollySelected() const {
  const ZElement* parent = GetParent();
  // An element without a parent answers 1. Callers use this to gate OnSelectionChanged, so a
  // wholly selected subtree is reported once, at its top.
  return parent != nullptr && parent->selection_ == SELECTION_WHOLE ? 0 : 1;
}

void ZElement::ApplySelection(const ZSelection* selection) {
  switch (SelectionStateIn(selection)) {
    case SELECTION_WHOLE:
      // A root is never marked whole here; a selection that covers it completely leaves it
      // partial.
      selection_ = GetParent() != nullptr ? SELECTION_WHOLE : SELECTION_PARTIAL;
      break;
    case SELECTION_PARTIAL:
      selection_ = SELECTION_PARTIAL;
      break;
    case SELECTION_NONE:
    case SELECTION_ZONE_ABOVE:
    case SELECTION_ZONE_BELOW:
      selection_ = SELECTION_NONE;
      break;
    default:
      break;
  }
  // An element outside the selection returns with its children's states untouched.
  if (selection_ == SELECTION_NONE) return;
  if (IsParentNotWhollySelected()) OnSelectionChanged(selection_);
  const int n = ChildCount();
  int selected = 0;
  bool allWhole = n > 0;
  for (int i = 0; i < n; ++i) {
    ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    if (selection_ == SELECTION_WHOLE)
      child->SetSelectedAll(1);
    else
      child->ApplySelection(selection);
    if (child->selection_ != SELECTION_NONE) ++selected;
    if (child->selection_ != SELECTION_WHOLE) allWhole = false;
  }
  // A partial state that no child bears out is withdrawn. Elements that cannot have children have
  // a negative count and keep theirs.
  if (n > 0 && selected == 0) {
    selection_ = SELECTION_NONE;
    return;
  }
  // A partial element whose children are all whole becomes whole itself, except a paragraph or a
  // root. Its children had been reported singly, so they are told SELECTION_PARTIAL before
  // SetSelectedAll makes the one report for the element.
  if (GetType() != ELEMENT_PARAGRAPH && selection_ != SELECTION_WHOLE && GetParent() != nullptr &&
      allWhole) {
    for (int i = 0; i < n; ++i)
      if (ZElement* child = ChildAt(i)) child->OnSelectionChanged(SELECTION_PARTIAL);
    SetSelectedAll(1);
  }
}

void ZElement::ClearSelection() {
  if (selection_ == SELECTION_NONE) return;
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    ZElement* child = ChildAt(i);
    // The children are cleared while this element still has its old state, because they consult
    // it: under a whole parent they send no report. The element itself sends none here either.
    if (child != nullptr && child->selection_ != SELECTION_NONE) child->SetSelectedAll(0);
  }
  selection_ = SELECTION_NONE;
}

void ZElement::SetSelectedAll(int state) {
  const int n = ChildCount();
  if (state != 0) {
    // The state is set before the children are visited, so they find a whole parent and stay
    // silent.
    selection_ = SELECTION_WHOLE;
    if (IsParentNotWhollySelected()) OnSelectionChanged(SELECTION_WHOLE);
    for (int i = 0; i < n; ++i)
      if (ZElement* child = ChildAt(i)) child->SetSelectedAll(1);
    return;
  }
  for (int i = 0; i < n; ++i) {
    ZElement* child = ChildAt(i);
    if (child != nullptr && child->selection_ != SELECTION_NONE) child->SetSelectedAll(0);
  }
  // Reports the state being left, not SELECTION_NONE, so it has to come before the reset below.
  if (selection_ != SELECTION_NONE && IsParentNotWhollySelected()) OnSelectionChanged(selection_);
  selection_ = SELECTION_NONE;
}

// Writes the states directly, without any OnSelectionChanged.
void ZElement::SetAncestorsState(int state) {
  for (ZElement* e = GetParent(); e != nullptr; e = e->GetParent()) e->selection_ = state;
}

// To be called after this element's own state has changed; it brings each ancestor into line with
// its children, level by level.
void ZElement::PropagateSelectionUp() {
  ZElement* below = this;
  for (ZElement* above = GetParent(); above != nullptr; below = above, above = above->GetParent()) {
    const int n = above->ChildCount();
    if (below->selection_ != SELECTION_WHOLE) {
      bool any = false;
      for (int i = 0; i < n && !any; ++i)
        if (const ZElement* child = above->ChildAt(i)) any = child->selection_ != SELECTION_NONE;
      const bool wasWhole = above->selection_ == SELECTION_WHOLE;
      // Sent before the state is overwritten.
      if (wasWhole && above->IsParentNotWhollySelected()) above->OnSelectionChanged(SELECTION_NONE);
      above->selection_ = any ? SELECTION_PARTIAL : SELECTION_NONE;
      // While the ancestor was whole, its own report stood for its children. Now that it is only
      // partial, the children are told individually.
      if (wasWhole && any) {
        for (int i = 0; i < n; ++i)
          if (ZElement* child = above->ChildAt(i)) child->OnSelectionChanged(SELECTION_PARTIAL);
      } else if (below->IsLeaf()) {
        below->OnSelectionChanged(SELECTION_NONE);
      }
      continue;
    }
    if (above->selection_ == SELECTION_WHOLE) continue;
    bool allWhole = true;
    for (int i = 0; i < n && allWhole; ++i)
      if (const ZElement* child = above->ChildAt(i)) allWhole = child->selection_ == SELECTION_WHOLE;
    // The ancestor takes over for its children, so the siblings reported earlier are told
    // SELECTION_NONE. Its own report waits for a later round, where line-up with the next ancestor
    // decides which element is the topmost whole one.
    if (allWhole) {
      above->selection_ = SELECTION_WHOLE;
      for (int i = 0; i < n; ++i) {
        ZElement* child = above->ChildAt(i);
        if (child != nullptr && child != below) child->OnSelectionChanged(SELECTION_NONE);
      }
      continue;
    }
    // The topmost whole element has been found, so it gets the report. With a partial child none
    // of the higher ancestors can be whole, so they are all set to partial and the climb ends.
    above->selection_ = SELECTION_PARTIAL;
    below->OnSelectionChanged(SELECTION_WHOLE);
    above->SetAncestorsState(SELECTION_PARTIAL);
    return;
  }
}

void ZElement::SendToSelection(int op, void* a, void* b) {
  for (ZElement* child = FirstChild(); child != nullptr;) {
    ZElement* next = NextChild(child);
    // A nonzero answer from Perform means the child dealt with the operation, and its subtree is
    // left alone. After 0 the child is still used, so a Perform that deletes its element must
    // answer nonzero.
    if (child->selection_ != SELECTION_NONE && child->Perform(op, a, b) == 0 && !child->IsLeaf() &&
        child->ChildCount() >= 0)
      child->SendToSelection(op, a, b);
    child = next;
  }
}

void ZWorksheetOutput::PutDouble(double value) {
  char text[64];
  // Writes six decimals and a blank that separates the value from what follows: 1.5 becomes
  // "1.500000 ".
  std::snprintf(text, sizeof text, "%f ", value);
  PutChars(text);
}


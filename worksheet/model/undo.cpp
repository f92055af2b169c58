// Undo and redo: groups opened and closed by commands, merged typing steps, the kept limit,
// the state records and partner steps in a second document.
#include "worksheet/model/undo.h"

#include "worksheet/model/document.h"
#include "worksheet/model/element.h"
#include "worksheet/model/view_context.h"

// Shared by all documents: while it isn't 0, IsRecording answers 0 whatever group is open.
int ZUndoState::Suspended = 0;

namespace {
// Partner undo and redo in progress: they keep the partner's own partner step from coming back.
bool partnerUndoRunning = false;
bool partnerRedoRunning = false;

// Fits SetLayoutFlags to the visitor form that ForEach calls for the elements of a copy.
void markForLayout(ZElement* element, ZVisitRecord*) { ZElement::SetLayoutFlags(element, 0); }

ZCaret* windowCaret(ZDocumentWindow* window) {
  ZViewContext* view = window != nullptr ? window->GetViewContext() : nullptr;
  return view != nullptr ? view->GetCaret() : nullptr;
}
}  // namespace

// ---- State records ----

std::unique_ptr<ZElement> ZElementState::CopyElement(const ZElement* element) {
  // Recording is suspended while the copy is made and prepared, so this work doesn't end up in the
  // open group. The copy is marked for layout and as modified, and carries no selection, ready to
  // be put into the tree later.
  if (element == nullptr) return nullptr;
  ZUndoSuspend suspend;
  std::unique_ptr<ZElement> copy = element->Clone();
  if (copy == nullptr) return nullptr;
  ZVisitRecord layout;
  layout.mode = VISIT_BEFORE;
  copy->ForEach(&markForLayout, &layout);
  ZVisitRecord modified;
  modified.mode = VISIT_BEFORE;
  copy->ForEach(&ZElement::NotifyModified, &modified);
  copy->ClearSelection();
  return copy;
}

// Gives the prefix followed by the type number of the copy, or the prefix alone if there is no
// copy.
void ZElementState::DescribeAs(ZString& out, const char* prefix) const {
  out.Assign(prefix);
  if (copy_ != nullptr) out.AppendInt(copy_->GetType());
}

// Must run before the element leaves its parent, since its child index is taken here. An element
// without a parent is copied, but no place is recorded for it.
void ZDeleteState::Record(ZElement* element, int) {
  copy_ = CopyElement(element);
  ZElement* parent = element->GetParent();
  if (parent == nullptr) return;
  parent->NewTreePosition(&position_, 1);
  if (auto* before = dynamic_cast<ZTreePosition*>(position_.Get())) before->SetChildIndex(parent->IndexOf(element), 0);
}

int ZDeleteState::Apply() {
  auto* place = dynamic_cast<ZTreePosition*>(position_.Get());
  if (copy_ == nullptr || place == nullptr || !place->IsValid()) return 0;
  ZElement* parent = place->GetElement();
  if (parent == nullptr || !place->GetIndex().IsValid(parent)) return 0;
  // A copy of the kept copy goes into the tree, so the record can be applied again after a redo.
  place->InsertElementHere(CopyElement(copy_.get()));
  return 1;
}

// The element is remembered by its path, because undoing other steps can replace the object a
// pointer would refer to.
void ZInsertState::Record(ZElement* element, int) { path_ = std::make_unique<ZElementPath>(element); }

void ZInsertState::Describe(ZString& out) const { DescribeAs(out, "Ins"); }

// Takes the inserted element out again and destroys it. Returns 0 if the path no longer leads to
// an element with a parent.
int ZInsertState::Apply() {
  ZElement* element = path_ != nullptr ? path_->Resolve() : nullptr;
  ZElement* parent = element != nullptr ? element->GetParent() : nullptr;
  if (parent == nullptr) return 0;
  parent->DetachChildAt(parent->IndexOf(element)).reset();
  parent->Layout(nullptr);
  return 1;
}

void ZModifyState::Record(ZElement* element, int) {
  path_ = std::make_unique<ZElementPath>(element);
  copy_ = CopyElement(element);
}

int ZModifyState::Apply() {
  ZElement* element = path_ != nullptr ? path_->Resolve() : nullptr;
  ZElement* parent = element != nullptr ? element->GetParent() : nullptr;
  if (parent == nullptr || copy_ == nullptr) return 0;
  // The tree gets its own copy and the record keeps copy_, so undo and redo can alternate any
  // number of times.
  std::unique_ptr<ZElement> replaced = parent->ReplaceChild(element, CopyElement(copy_.get()));
  if (replaced == nullptr) return 0;
  replaced.reset();
  parent->Layout(nullptr);
  return 1;
}

// Asked of the state after one step, with the state before the next. They merge only if both
// describe the same text element with equal style and characters, meaning nothing else changed it
// in between.
int ZModifyState::CanMerge(const ZUndoState& other) const {
  if (other.Kind() != UNDO_MODIFY) return 0;
  const auto& next = static_cast<const ZModifyState&>(other);
  const ZElement* mine = copy_.get();
  const ZElement* theirs = next.copy_.get();
  if (mine == nullptr || theirs == nullptr || !mine->IsTextLike() || !theirs->IsTextLike()) return 0;
  if (path_ == nullptr || next.path_ == nullptr || !path_->Equals(*next.path_)) return 0;
  // Equal lengths are required first, so the loop below can use one bound for both strings.
  if (mine->GetTextLength() != theirs->GetTextLength() || mine->GetCharStyle() != theirs->GetCharStyle())
    return 0;
  const char* a = mine->GetTextChars();
  const char* b = theirs->GetTextChars();
  const int n = mine->GetTextLength();
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

int ZStyleState::Apply() {
  ZDocument* document = GetDocument();
  if (document == nullptr || table_ == nullptr) return 0;
  // The kept table stays for a later undo or redo; the document gets a copy of its own, with the
  // kept table's document and recorder, and its devices drop every font of the old styles.
  document->InstallStyleTable(std::make_unique<ZStyleTable>(*table_));
  document->GetStyleTable()->InvalidateAll();
  return 1;
}

// ---- ZDocumentStyleUndo ----

void ZDocumentStyleUndo::BeginStyleChange(const ZStyleTable& before) {
  // A group should already be open: without one Begin creates no change, and the states given here
  // and in EndStyleChange are dropped. The table is copied because the document goes on changing
  // its own.
  transaction_ = ZUndoTransaction(document_);
  transaction_.Begin();
  transaction_.SetBefore(std::make_unique<ZStyleState>(document_, std::make_unique<ZStyleTable>(before)));
}

void ZDocumentStyleUndo::EndStyleChange(const ZStyleTable& after) {
  transaction_.SetAfter(std::make_unique<ZStyleState>(document_, std::make_unique<ZStyleTable>(after)));
  // A fresh transaction lets go of the finished change, which stays with its group.
  transaction_ = ZUndoTransaction(document_);
}

// ---- ZUndoList ----

void ZUndoList::DropStep(int index) {
  // Unlink hands over the step and it is deleted here. Index 0 is the oldest step and -1 the last;
  // lastDone_ is left for the caller to correct.
  delete groups_.Unlink(index);
}

// A negative limit keeps every step. Otherwise the oldest go first and lastDone_ follows: with 5
// steps all done, limit 3 drops two and lastDone_ goes from 4 to 2.
void ZUndoList::SetLimit(int limit) {
  limit_ = limit;
  if (limit < 0) return;
  while (groups_.Count() > limit) {
    DropStep(0);
    if (lastDone_ >= 0) --lastDone_;
  }
}

int ZUndoList::BeginGroup(const char* name, ZCaret* caret, int mergeAllowed) {
  // Only the outermost call opens a group; a nested one ignores its name and caret and returns the
  // merge setting of the open group.
  if (++nesting_ > 1) return open_ != nullptr ? open_->mergeAllowed : 0;
  open_ = std::make_unique<ZUndoGroup>();
  open_->mergeAllowed = mergeAllowed;
  open_->name.Assign(name);
  if (caret != nullptr) caret->MakePosition(&open_->caretBefore, 1);
  return 0;
}

// Joins two single-change steps if the second starts exactly where the first ended. Steps "" to
// "a" and "a" to "ab" become one from "" to "ab". On success the caller discards the emptied
// group.
int ZUndoList::MergeIntoCurrent(ZUndoGroup* next) {
  ZUndoGroup* previous = lastDone_ >= 0 ? StepAt(lastDone_) : nullptr;
  if (previous == nullptr || !previous->mergeAllowed || !next->mergeAllowed) return 0;
  if (previous->changes.Count() != 1 || next->changes.Count() != 1) return 0;
  ZUndoChange* p = previous->ChangeAt(0);
  ZUndoChange* n = next->ChangeAt(0);
  if (p->after == nullptr || n->before == nullptr || !p->after->CanMerge(*n->before)) return 0;
  p->after = std::move(n->after);
  previous->caretAfter = next->caretAfter;
  return 1;
}

void ZUndoList::EndGroup(ZCaret* caret) {
  if (nesting_ <= 0) return;  // an EndGroup without its BeginGroup
  if (--nesting_ > 0) return;
  std::unique_ptr<ZUndoGroup> group = std::move(open_);
  // A group without changes leaves the list as it was, including the steps that can still be
  // redone.
  if (group == nullptr || group->changes.Count() == 0 || limit_ == 0) return;
  if (caret != nullptr) caret->MakePosition(&group->caretAfter, 1);
  while (groups_.Count() > lastDone_ + 1) DropStep(-1);
  // The undone steps are already gone, so the step merged into is also the last in the list.
  if (MergeIntoCurrent(group.get())) return;
  // Makes room for one more step by dropping the oldest, moving lastDone_ with it.
  if (limit_ >= 0 && groups_.Count() >= limit_) {
    DropStep(0);
    if (lastDone_ >= 0) --lastDone_;
  }
  groups_.Insert(group.release(), -1);
  ++lastDone_;
}

void ZUndoList::Undo(ZCaret* caret) {
  if (!CanUndo()) return;
  ZUndoGroup* step = StepAt(lastDone_);
  if (caret != nullptr) caret->Clear(1);
  {
    ZUndoSuspend suspend;
    // Changes are taken back in reverse, since a later one was recorded on the tree the earlier
    // ones had produced.
    for (int i = step->changes.Count() - 1; i >= 0; --i)
      if (ZUndoChange* change = step->ChangeAt(i); change->before != nullptr) change->before->Apply();
  }
  if (step->partnerWindow != nullptr && step->partnerGroup != nullptr && !partnerUndoRunning) {
    ZDocument* other = step->partnerWindow->GetWindowDocument();
    ZUndoList* list = other != nullptr ? other->GetUndoList() : nullptr;
    // The partner is undone only if its latest step is the linked one. If its document was edited
    // since, that newer work stays.
    if (list != nullptr && list->CanUndo() && list->StepAt(list->lastDone_) == step->partnerGroup) {
      partnerUndoRunning = true;
      step->partnerWindow->BringUpToDate();
      list->Undo(windowCaret(step->partnerWindow));
      partnerUndoRunning = false;
    }
  }
  // The caret is placed after the states are applied, because they can replace the element it
  // stands on.
  if (caret != nullptr) caret->SetFromPosition(step->caretBefore);
  --lastDone_;
}

void ZUndoList::Redo(ZCaret* caret) {
  if (!CanRedo()) return;
  ZUndoGroup* step = StepAt(lastDone_ + 1);
  if (caret != nullptr) caret->Clear(1);
  {
    ZUndoSuspend suspend;
    // Redo applies the changes in the order they were made, the reverse of Undo.
    for (int i = 0; i < step->changes.Count(); ++i)
      if (ZUndoChange* change = step->ChangeAt(i); change->after != nullptr) change->after->Apply();
  }
  if (step->partnerWindow != nullptr && step->partnerGroup != nullptr && !partnerRedoRunning) {
    ZDocument* other = step->partnerWindow->GetWindowDocument();
    ZUndoList* list = other != nullptr ? other->GetUndoList() : nullptr;
    // Here the linked group must be the partner's next step to redo, one past its last done step.
    if (list != nullptr && list->CanRedo() && list->StepAt(list->lastDone_ + 1) == step->partnerGroup) {
      partnerRedoRunning = true;
      step->partnerWindow->BringUpToDate();
      list->Redo(windowCaret(step->partnerWindow));
      partnerRedoRunning = false;
    }
  }
  if (caret != nullptr) caret->SetFromPosition(step->caretAfter);
  ++lastDone_;
}

int ZUndoList::GetUndoName(ZString& out) {
  out.Clear();
  if (!CanUndo()) return 0;
  out.Assign(StepAt(lastDone_)->name);
  return 1;
}

int ZUndoList::GetRedoName(ZString& out) {
  out.Clear();
  if (!CanRedo()) return 0;
  out.Assign(StepAt(lastDone_ + 1)->name);
  return 1;
}

// Both lists need an open group. Each group then points to the other and to the window through
// which its document is reached.
void ZUndoList::LinkPartners(ZDocumentWindow* thisWindow, ZDocumentWindow* otherWindow, ZUndoList* other) {
  if (other == nullptr || open_ == nullptr || other->open_ == nullptr) return;
  open_->partnerWindow = otherWindow;
  open_->partnerGroup = other->open_.get();
  other->open_->partnerWindow = thisWindow;
  other->open_->partnerGroup = open_.get();
}

// The open group and the nesting count go as well, so an EndGroup still to come finds nothing and
// returns.
void ZUndoList::Clear() {
  groups_.Clear();
  open_.reset();
  lastDone_ = -1;
  nesting_ = 0;
}

// ---- ZUndoTransaction ----

int ZUndoTransaction::IsRecording() const {
  return ZUndoState::Suspended == 0 && document_ != nullptr && document_->IsUndoGroupOpen() ? 1 : 0;
}

// The group owns the new change and the transaction only points to it. Without an open group
// change_ isn't set here, and the methods below do nothing while it is null.
void ZUndoTransaction::Begin() {
  ZUndoGroup* group = document_ != nullptr && document_->GetUndoList() != nullptr
                          ? document_->GetUndoList()->GetOpenGroup()
                          : nullptr;
  if (group == nullptr) return;
  change_ = new ZUndoChange;
  group->changes.Insert(change_, -1);
}

void ZUndoTransaction::SetBefore(std::unique_ptr<ZUndoState> state) {
  if (change_ != nullptr) change_->before = std::move(state);
}

void ZUndoTransaction::SetAfter(std::unique_ptr<ZUndoState> state) {
  if (change_ != nullptr) change_->after = std::move(state);
}

// Fills the state already given to SetBefore, so it must follow that call and precede the edit
// itself.
void ZUndoTransaction::ApplyBefore(ZElement* element, int flag) {
  if (change_ != nullptr && change_->before != nullptr) change_->before->Record(element, flag);
}

void ZUndoTransaction::ApplyAfter(ZElement* element, int flag) {
  if (change_ != nullptr && change_->after != nullptr) change_->after->Record(element, flag);
}

void ZUndoTransaction::FinishBefore() {
  if (change_ != nullptr && change_->before != nullptr) change_->before->Complete();
}

void ZUndoTransaction::FinishAfter() {
  if (change_ != nullptr && change_->after != nullptr) change_->after->Complete();
}

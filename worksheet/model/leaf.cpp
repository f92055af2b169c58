// Leaf elements: measurement, placement in paragraph lines, caret marks and the delete command.
#include "worksheet/model/leaf.h"

#include "worksheet/files/output_device.h"
#include "worksheet/model/position.h"
#include "worksheet/model/selection.h"

// Gives childless elements their default behaviour inside a paragraph, which owns the line table.
// AddToLine stores the line and item index the parent answers, and AbsoluteRect later uses that
// pair to find the leaf's rectangle and shift it into document coordinates. Caret marks, selection
// and highlighting build on that rectangle, so they need the leaf to have been placed first.
// Commands and moves that a leaf cannot settle itself go to its parent.
void ZLeafElement::GetExtent(ZExtent* out) const {
  ZBox box;
  int flows = 0;
  int hasNewline = 0;
  const_cast<ZLeafElement*>(this)->MeasureInLine(&box, &flows, &hasNewline);
  *out = ZExtent{box.width, box.height, box.ascent};
}

int ZLeafElement::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  *box = ZBox{};
  *flows = IsFlowElement();
  *hasNewline = 0;
  return 0;
}

// The whole leaf is one piece, hence run index 0. Under a parent that is no line host nothing is
// added, and line_ and placeInLine_ keep their earlier values, -1 at first.
void ZLeafElement::AddToLine(int childIndex, const ZBox& box) {
  auto* host = dynamic_cast<ZLineHost*>(parent_);
  if (host != nullptr) host->AddItemToCurrentLine(childIndex, box, 0, &line_, &placeInLine_);
}

ZRect ZLeafElement::AbsoluteRect() const {
  ZRect rect;
  const auto* host = dynamic_cast<const ZLineHost*>(parent_);
  // The cast also gives null for a null parent, so this one test covers both cases and parent_ can
  // be used below.
  if (host == nullptr) return rect;
  rect = host->ItemRect(line_, placeInLine_);
  ZPoint place;
  parent_->GetAbsolutePosition(&place);
  rect.x += place.x;
  rect.y += place.y;
  return rect;
}

void ZLeafElement::PlaceMarkAtX(ZViewMark* mark, int x, int, int) {
  // Doubling x avoids rounding half the width: at width 7, x = 3 gives 6 < 7 and the mark goes
  // before, x = 4 gives 8 and it goes after. An exact middle goes after.
  mark->Set(this, 2 * x < width_ ? MARK_BEFORE_LEAF : MARK_AFTER_LEAF);
  GetMarkRect(mark);
}

void ZLeafElement::GetMarkRect(ZViewMark* mark) {
  mark->rect = AbsoluteRect();
  mark->lineIndex = line_;
  mark->placeInLine = placeInLine_;
  const auto* host = dynamic_cast<const ZLineHost*>(parent_);
  mark->line = host != nullptr ? host->LineAt(line_) : nullptr;
  mark->hasLineData = mark->line != nullptr ? 1 : 0;
  // Without a line, lineRect keeps its old content; hasLineData tells readers whether to use it. A
  // non-null line also implies a non-null host.
  if (mark->line != nullptr) {
    ZPoint place;
    parent_->GetAbsolutePosition(&place);
    mark->lineRect = host->LineRect(line_);
    mark->lineRect.x += place.x;
    mark->lineRect.y += place.y;
  }
}

ZParaLine* ZLeafElement::GetLineAt(ZViewMark*) {
  const auto* host = dynamic_cast<const ZLineHost*>(parent_);
  return host != nullptr ? host->LineAt(line_) : nullptr;
}

// Draws from the rectangle stored in the mark, so GetMarkRect must have filled it beforehand.
void ZLeafElement::DrawCaret(ZViewMark* mark) {
  if (ZDocumentWindow* window = GetDocumentWindow()) window->ShowCaretIn(mark->rect);
}

int ZLeafElement::MoveMark(ZViewMark* mark, int code, ZElement*, int) {
  // A leaf has no caret place inside, so entering it from one side puts the mark on the far side.
  // Other moves are the parent's to decide.
  if (code == MOVE_ENTER_FROM_RIGHT || code == MOVE_ENTER_FROM_LEFT) {
    mark->Set(this, code == MOVE_ENTER_FROM_RIGHT ? MARK_BEFORE_LEAF : MARK_AFTER_LEAF);
    return 1;
  }
  return parent_ != nullptr ? parent_->MoveMark(mark, code, this, -1) : 0;
}

void ZLeafElement::UpdateContextBar() {
  if (parent_ != nullptr) parent_->UpdateContextBar();
}

int ZLeafElement::Perform(int code, void* a, void*) {
  if (code != CMD_DELETE) return 0;
  // A missing request counts as a refusal. The command is answered as handled either way, even
  // when the bell rings.
  if (a == nullptr || static_cast<ZDeleteRequest*>(a)->refuse != 0)
    ringBell();
  else if (parent_ != nullptr)
    parent_->DeleteChild(this);  // this is gone now
  return 1;
}

void ZLeafElement::Layout(ZRect*) {
  if (parent_ != nullptr) parent_->Layout(nullptr);
}

void ZLeafElement::OnSelectionChanged(int) {
  if (ZDocumentWindow* window = GetDocumentWindow()) window->HighlightBand(AbsoluteRect());
}

int ZLeafElement::SelectionStateIn(const ZSelection* selection) {
  // A leaf is selected as a unit: partial cover counts as none.
  return selection->ZoneState(AbsoluteRect(), this) == SELECTION_WHOLE ? SELECTION_WHOLE : SELECTION_NONE;
}

// ---- Positions and painting ----

void ZLeafElement::NewTreePosition(ZPositionHandle* handle, int keepPath) {
  makeTreePosition<ZLeafTreePosition>(handle, this, keepPath);
}

void ZLeafElement::NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) {
  if (selectedOnly && SelectionState() == SELECTION_NONE) {
    handle->Clear();
    return;
  }
  makeOffsetPosition<ZLeafOffsetPosition>(handle, this, keepPath);
}

int ZLeafElement::PositionAtPoint(int x, int, ZPositionHandle* handle) {
  // Only points at or past the right edge are taken: at width 20, x = 19 answers 0 and leaves the
  // handle alone, x = 20 sets it.
  if (x < width_) return 0;
  makeOffsetPosition<ZLeafOffsetPosition>(handle, this, 0);
  return 1;
}

void ZLeafElement::Paint(ZOutputDevice* device, const ZPoint& origin) {
  constexpr std::uint32_t WHITE = 0xFFFFFF;
  // The origin lies on the baseline, not at the top: with origin.y 100, ascent 15 and height 20
  // the box runs from 85 to 105 and the line is drawn at 100.
  device->FillRect(ZRect{origin.x, origin.y - ascent_, width_, height_}, WHITE, COLOUR_VALUE, 0);
  device->DrawLine(origin, ZPoint{origin.x + width_, origin.y}, 0);
}

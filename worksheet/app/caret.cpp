// The document window's caret: the hide count, the kit cursor, scrolling into view.
#include "worksheet/app/caret.h"

#include <algorithm>

#include "worksheet/app/document_window.h"
#include "worksheet/model/element.h"
#include "worksheet/model/group.h"
#include "worksheet/model/section.h"

ZWindowCaret::ZWindowCaret(ZAppDocumentWindow* window)
    : ZCaret(window->GetDocument()), cursor_(std::make_unique<kit::Cursor>()), window_(window) {
  window->SetCursor(cursor_.get());
}

ZWindowCaret::~ZWindowCaret() {
  cursor_->Hide();
  Detach();
}

void ZWindowCaret::Detach() {
  if (window_ != nullptr && window_->GetCursor() == cursor_.get()) window_->SetCursor(nullptr);
  window_ = nullptr;
}

bool ZWindowCaret::DrawsOwnCaret(ZElement* element) {
  // Groups and sections draw an inverted mark of their own; every other element shows the kit
  // cursor on its rectangle.
  return dynamic_cast<ZGroup*>(element) != nullptr || dynamic_cast<ZSection*>(element) != nullptr;
}

void ZWindowCaret::PlaceCursor(const ZRect& at) {
  if (window_ == nullptr) return;
  const kit::Point corner = window_->GetDevice().MapPoint(at.x, at.y);
  cursor_->SetSize(kit::Size{std::max(1, at.width), std::max(1, at.height)});
  cursor_->SetPos(corner);
}

void ZWindowCaret::SetVisibility(int code) {
  ZElement* element = busy_ ? nullptr : GetElement();
  switch (code) {
    case CARET_SHOW:
    case CARET_SHOW_AFTER_MOVE: {
      if (hideCount_ > 0) --hideCount_;
      if (busy_ || window_ == nullptr || hideCount_ != 0 || element == nullptr) return;
      const ZRect& at = GetRect();
      if (!DrawsOwnCaret(element)) {
        PlaceCursor(at);
        cursor_->Show();
      } else if (!elementCaretDrawn_) {
        element->DrawCaret(this);
        elementCaretDrawn_ = 1;
      }
      return;
    }
    case CARET_HIDE:
    case CARET_HIDE_BEFORE_MOVE:
      if (!busy_) {
        if (hideCount_ == 0 && element != nullptr && DrawsOwnCaret(element)) {
          // The container's mark is drawn inverted: drawing it again takes it away.
          if (elementCaretDrawn_) element->DrawCaret(this);
          elementCaretDrawn_ = 0;
        } else if (hideCount_ >= 0) {
          cursor_->Hide();
        }
      }
      ++hideCount_;
      return;
    case CARET_HIDE_FOR_PAINT:
      ++hideCount_;
      if (!busy_) {
        if (element != nullptr && DrawsOwnCaret(element))
          elementCaretDrawn_ = 0;  // the paint that follows erases it
        else
          cursor_->Hide();
      }
      return;
    default:
      return;
  }
}

void ZWindowCaret::Move(int code) {
  SetVisibility(CARET_HIDE_BEFORE_MOVE);
  ZViewMark::Move(code);
  ScrollIntoView(0);
  GetEditTarget();
  SetVisibility(CARET_SHOW_AFTER_MOVE);
}

void ZWindowCaret::MoveToPoint(int x, int y, int rememberColumn) {
  SetVisibility(CARET_HIDE_BEFORE_MOVE);
  ZViewMark::MoveToPoint(x, y, rememberColumn);
  GetEditTarget();
  SetVisibility(CARET_SHOW_AFTER_MOVE);
}

int ZWindowCaret::ScrollIntoView(int centre) {
  if (window_ == nullptr) return 0;
  ZElement* element = GetElement();
  if (element == nullptr) return 0;
  const ZRect at = GetRect();
  ZParaLine* line = GetLine();
  element->RevealInAncestors();
  ZRect area = at;
  ZRect lineArea;
  if (line != nullptr && GetLineRect(&lineArea)) {
    area.y = lineArea.y;
    area.height = lineArea.height;
  }
  const kit::Point corner = window_->GetDevice().MapPoint(area.x, area.y);
  kit::Rectangle shown{corner.x - CARET_VIEW_MARGIN, corner.y - CARET_VIEW_MARGIN,
                       area.width + 2 * CARET_VIEW_MARGIN, area.height + 2 * CARET_VIEW_MARGIN};
  ZRect own;
  if (element->GetScrollRect(&own)) {
    shown.left += own.x;
    shown.top += own.y;
    shown.width = own.width;
    shown.height = own.height;
  }
  if (window_->IsRectVisible(shown)) return 0;
  if (centre) {
    ZScreenDevice& device = window_->GetDevice();
    shown.height += (device.Height() - device.TopMargin() - device.BottomMargin()) / 2;
  }
  return window_->MakeRectVisible(shown, false);
}

void ZWindowCaret::GetEditTarget() {
  ZElement* element = GetElement();
  if (element == nullptr || window_ == nullptr) return;
  if (element->GetDocumentWindow() == static_cast<ZDocumentWindow*>(window_) && activeDocumentWindow() == window_)
    element->UpdateContextBar();
}

void ZWindowCaret::Refresh() {
  busy_ = 0;
  if (window_ != nullptr) window_->Update();
}

int ZWindowCaret::ForEachElement(int action, void* argument, void* output) {
  for (ZElement* element = GetElement(); element != nullptr; element = element->GetParent())
    if (element->Perform(action, argument, output)) return 1;
  return 0;
}

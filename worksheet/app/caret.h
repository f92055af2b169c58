// ZWindowCaret: the caret of a document window: a mark of its document with the kit's text
// cursor, a hide count so that nested work can hide it and show it again, and the operations
// that scroll it into view and offer actions to the elements around it.
#pragma once

#include <memory>

#include "kit/window.h"
#include "worksheet/model/mark.h"

class ZAppDocumentWindow;

// Visibility codes.
inline constexpr int CARET_SHOW = 0;
inline constexpr int CARET_HIDE = 1;
inline constexpr int CARET_HIDE_BEFORE_MOVE = 3;
inline constexpr int CARET_SHOW_AFTER_MOVE = 4;
inline constexpr int CARET_HIDE_FOR_PAINT = 5;
// The area scrolled into view reaches this far around the caret.
inline constexpr int CARET_VIEW_MARGIN = 4;

class ZWindowCaret : public ZCaret {
 public:
  // A caret of the window's document, hidden (count 1), its cursor attached to the window.
  explicit ZWindowCaret(ZAppDocumentWindow* window);
  ~ZWindowCaret() override;

  void SetVisibility(int code) override;
  // Hides, moves by the code, scrolls into view, updates the context bar, shows.
  void Move(int code);
  void MoveToPoint(int x, int y, int rememberColumn) override;
  // 0 when already visible or larger than the view, else 1.
  int ScrollIntoView(int centre);
  void GetEditTarget();
  void Refresh();
  int ForEachElement(int action) override { return ForEachElement(action, nullptr, nullptr); }
  int ForEachElement(int action, void* argument, void* output);
  // Marks the rectangle stale; it is computed again when next needed.
  void Invalidate() { rectValid = 0; }

  int HideCount() const { return hideCount_; }
  void SetHideCount(int count) { hideCount_ = count; }
  int IsBusy() const { return busy_; }
  void SetBusy(int busy) { busy_ = busy; }
  kit::Cursor& Cursor() { return *cursor_; }
  // Takes the kit cursor off the window (the window is going).
  void Detach();
  // Puts the kit cursor on a document rectangle (elements that place the caret themselves).
  void PlaceCursor(const ZRect& rect);

 private:
  // Whether the element puts a mark of its own in place of the kit cursor.
  static bool DrawsOwnCaret(ZElement* element);

  std::unique_ptr<kit::Cursor> cursor_;
  int elementCaretDrawn_ = 0;
  int hideCount_ = 1;
  ZAppDocumentWindow* window_;
  int busy_ = 0;
};

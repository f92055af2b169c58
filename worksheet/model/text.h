// ZText: a run of characters in one character style inside a paragraph: measuring and line
// breaking into runs, drawing, caret places and moves, words, the TEXT record, and the edits of
// its characters with undo and the in-place update of its paragraph's line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "worksheet/model/leaf.h"
#include "worksheet/model/undo.h"

class ZCharStyle;
class ZInStream;
class ZParagraph;
struct ZStyleCommand;

constexpr int TEXT_POPUP_MENU = 1250;
constexpr int TEXT_CARET_WIDTH = 2;

// Character style ids of the hyperlink and the conversion commands.
constexpr int CONVERT_TO_HYPERLINK = 2551;
constexpr int CONVERT_TO_MATH_INPUT = 2552;
constexpr int CONVERT_TO_INPUT = 2553;

// One piece of the text on one paragraph line.
struct ZTextRun {
  int start = 0;
  int length = -1;  // -1: to the end of the text
  int line = 0;
  int item = 0;
};

class ZText : public ZFlowElement {
 public:
  // An own copy of the first length characters (0: the whole text; null: empty).
  ZText(int charStyle, const char* text, int length = 0);

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_TEXT; }
  int AcceptsCaret() const override { return 1; }
  int IsEmpty() const override { return text_.empty() ? 1 : 0; }
  int IsTextLike() const override { return 1; }
  int GetPopupMenuId() const override { return TEXT_POPUP_MENU; }

  const char* GetText() const { return text_.c_str(); }
  int GetTextLength() const override { return static_cast<int>(text_.size()); }
  const char* GetTextChars() const override { return text_.c_str(); }
  int GetCharStyle() const override { return style_; }
  void SetCharStyleNumber(int style) { style_ = static_cast<std::int16_t>(style); }
  // The resolved style of (own style, the paragraph's style, no override); null outside a document.
  const ZCharStyle* ResolvedStyle();
  ZParagraph* Paragraph() const;
  void SelectFont(ZOutputDevice* device);
  int RunAt(int offset) const;
  const std::vector<ZTextRun>& Runs() const { return runs_; }
  int SelectionStart() const { return selectionStart_; }
  int SelectionEnd() const { return selectionEnd_; }

  // ---- Flow protocol ----
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void AddToLine(int childIndex, const ZBox& box) override;
  void BreakIntoRuns(int childIndex) override;
  using ZFlowElement::Draw;
  void Draw(int x, int y, const ZRect& clip, int boxX, int runIndex) override;
  void PlaceMarkAtX(ZViewMark* mark, int x, int y, int runIndex) override;

  // ---- Caret, selection and positions ----
  void GetMarkRect(ZViewMark* mark) override { CaretRect(mark); }
  void CaretRect(ZViewMark* mark);
  ZParaLine* GetLineAt(ZViewMark* mark) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  int SelectionStateIn(const ZSelection* selection) override;
  // Inverts the selected part of every run in the window.
  void OnSelectionChanged(int state) override;
  void PlaceCaret(ZMark* caret, int atStart) override;
  int IsMarkInSelection(const ZMark* mark) const override;
  void SelectTextRange(int start, int end) override;
  void SetSelectionRange(int start, int end) {
    selectionStart_ = start;
    selectionEnd_ = end;
  }
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseOver(ZMouseEvent*) override { return 1; }
  void CopyTextAtMark(ZString& out, int offset) override;
  void NewTreePosition(ZPositionHandle* handle, int keepPath) override;
  void NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) override;
  int PositionAtPoint(int width, int y, ZPositionHandle* handle) override;
  void GetExtent(ZExtent* out) const override;
  int WordStart(int offset, int skip) const;
  int WordEnd(int offset, int skip) const;

  // ---- Visitors ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;
  void WriteHtml(ZVisitRecord* record) override;
  void VisitMarkStylesInUse(ZVisitRecord* record) override;
  void VisitCollectText(ZVisitRecord* record) override;
  void VisitFind(ZVisitRecord* record) override;
  void VisitCollectCharacters(ZVisitRecord* record) override;
  void VisitReplaceStyle(ZVisitRecord* record) override;
  void VisitTranslateStyles(ZVisitRecord* record) override;

  // ---- Editing ----
  int Perform(int code, void* a, void* b) override;
  int InsertString(const char* text);
  int DeleteChar(void* args);
  ZElement* SplitAtMark(ZMark* mark) override;
  ZElement* SplitAtPosition(ZTreePosition* position) override;
  ZText* IsolateSelection();
  int ApplyCharStyleCommand(const ZStyleCommand& command);
  int ConvertSelection(int id);
  int MergeNeighbours();
  void InsertText(int offset, const char* text) override;
  void DeleteRange(ZOffsetPosition* range) override;
  void DeleteAt(ZTreePosition* position) override;

 protected:
  // Changes the characters or the style number as one undo modification of the element.
  template <class Change>
  void Modify(Change change);
  bool ReadOnly();
  ZText* SplitAt(int offset);
  void RemoveRange(int from, int to);
  int RunEnd(int run) const;
  bool BlankBreak();

  std::string text_;
  std::int16_t style_;
  std::vector<ZTextRun> runs_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
};

template <class Change>
void ZText::Modify(Change change) {
  ZUndoTransaction transaction(GetDocument());
  transaction.RecordBefore<ZModifyState>(this);
  change();
  transaction.RecordAfter<ZModifyState>(this);
}

// The TEXT record's reader.
int readTextRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
// Release 2.0 text records end in a kind field, and kind 2 adds two words; nothing keeps them.
void skipRelease20TextTail(ZInStream& in);

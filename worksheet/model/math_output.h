// ZMathOutput: a kernel expression shown as typeset 2-D mathematics inside a paragraph: its own
// deep copy of the expression, the formatter run for its paragraph, the laid-out lines as pieces
// of the paragraph's lines, marks inside it, its label, its XPPMATH record and its text and
// LaTeX forms.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/core/dag.h"
#include "worksheet/model/group.h"
#include "worksheet/model/leaf.h"

struct FmtContext;
struct FmtExpr;
struct FmtPosition;
class ZInStream;
class ZMathEditor;
class ZParagraph;

// Character styles of the math regions.
constexpr std::int16_t CHAR_2D_MATH = 2;
constexpr std::int16_t CHAR_2D_COMMENT = 18;
constexpr std::int16_t CHAR_2D_INPUT = 19;
constexpr std::int16_t CHAR_2D_OUTPUT = 20;

// What a region of several lines reports as its extent, so that the paragraph lets it break
// itself into pieces instead of placing it whole.
constexpr int MATH_UNPLACEABLE_EXTENT = 0x40000000;
// The popup menus of math output and of 2-D math input.
constexpr int MATH_OUTPUT_POPUP_MENU = 3050;
// The height the LaTeX export lays results out for, in points.
constexpr int MATH_LATEX_HEIGHT = 576;
// The height the text export lays results out for: never reached.
constexpr int MATH_TEXT_HEIGHT = 1000000;
// The line table keeps its capacity unless it is more than this long and twice too long.
constexpr int MATH_LINE_TABLE_SLACK = 9;
constexpr int MATH_MARK_SLOTS = 3;

// The walk that gathers the selected math regions.
struct ZVisitCollectMath : ZVisitRecord {
  std::vector<class ZMathOutput*> regions;
  int otherType = 0;  // the type number of the last region of another kind met
};

class ZMathOutput : public ZFlowElement, public ZLabelledOutput {
 public:
  ZMathOutput();
  ZMathOutput(Dag expression, int charStyle);
  ZMathOutput(const ZMathOutput& other);
  // A region given one state of another region's editor (its current one for index -1).
  ZMathOutput(const ZMathEditor* editor, int index);
  ~ZMathOutput() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_MATH_OUTPUT; }
  int AcceptsCaret() const override { return 1; }
  int IsMath() const override { return 1; }
  int GetPopupMenuId() const override { return MATH_OUTPUT_POPUP_MENU; }

  // ---- Visitors ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;
  void VisitClearMathCache(ZVisitRecord*) override { laidOut_ = false; }
  void VisitMarkStylesInUse(ZVisitRecord* record) override;
  void VisitCollectSelectedMath(ZVisitRecord* record) override;

  // ---- Flow protocol ----
  int MeasureInLine(ZBox* box, int* flows, int* hasNewline) override;
  void AddToLine(int childIndex, const ZBox& box) override;
  void BreakIntoRuns(int childIndex) override;
  using ZFlowElement::Draw;
  void Draw(int x, int y, const ZRect& clip, int boxX, int runIndex) override;
  void PlaceMarkAtX(ZViewMark* mark, int x, int y, int runIndex) override;

  // ---- Marks and selection ----
  void GetMarkRect(ZViewMark* mark) override;
  ZParaLine* GetLineAt(ZViewMark* mark) override;
  void MarkLeaving(ZMark* mark, int offset) override;
  int SelectionStateIn(const ZSelection* selection) override;
  void OnSelectionChanged(int state) override;
  void PlaceCaret(ZMark* caret, int atStart) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  void NewTreePosition(ZPositionHandle* handle, int keepPath) override;
  void NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) override;

  // ---- Commands ----
  int Perform(int code, void* a, void* b) override;
  // Italic, bold, a character style's attributes, a family or a size for the region's style.
  int ApplyStyleCommand(const struct ZStyleCommand& command);

  // ---- The expression ----
  // The region's EXPSEQ copy; null without one or when it is the placeholder null expression.
  virtual Dag GetExpression() const;
  // Copies the expression (wrapped as an EXPSEQ of one when it is none) into storage of the
  // region's own; null stands for the placeholder null expression.
  virtual void SetExpression(Dag expression);
  int GetCharStyle() const override { return charStyle_; }
  void SetCharStyle(int style) { charStyle_ = static_cast<std::int16_t>(style); }
  // The expression in linear form.
  void ToLinearText(ZString& out) const;

  // ---- The structural editor ----
  ZMathEditor* GetEditor() const { return editor_.get(); }
  int EnsureEditor();
  // Whether the editor changes the region in place; an output region answers 0 and each new
  // state goes into new input after the region's group instead.
  virtual int TakesEditorStates() const { return 0; }
  // Told the expression of a state the editor applied (a math input remakes its input text).
  virtual void SetFromExpression(Dag) {}
  // The editor's command with a document undo change of the region around it; a failure shows
  // the editor's message in an error box. Answers the editor's result.
  int ExecuteEditorCommand(int code, const void* data);
  // The editor's state index copied into a new execution group after the region's group.
  void CopySelectionToNewGroup(int index);
  // The formatter holder whose storage the editor's states live in.
  FmtExpr* Holder() const { return holder_; }
  // Shows an expression of the holder's storage (an editor state): laid out and drawn again.
  void ShowEditorExpression(Dag expression);
  int EndsWithColon() const { return endsWithColon_ ? 1 : 0; }
  void SetEndsWithColon(int on) { endsWithColon_ = on != 0; }
  // The math context bar's entry was typed into: its text is applied by the next replace.
  void ApplyContextBarText(const char*) { entryTyped_ = entryModified_ = true; }
  int IsEntryModified() const { return entryModified_ ? 1 : 0; }
  // The caret put at the right edge of the shown selection.
  void PutCaretAfterSelection();

  // ---- Labels ----
  void SetLabel(int label) override;
  int Label() const { return label_; }
  // A result just delivered by the kernel: the next formatting reports its %-labels.
  void MarkFresh() { fresh_ = true; }

  // ---- Layout ----
  // The paragraph style the region's 2-D output paragraph takes (11 centred, 12 left-aligned
  // once broken into lines) and whether its continuation lines are indented.
  void GetOutputStyle(int* style, int* indent) const;
  // Draws, inverts or force-inverts the first count lines, or with count 0 the visible ones.
  void PaintLines(int count, int draw, int invert, int forceInvert);
  int LineCount() const;
  int IsLaidOut() const { return laidOut_ ? 1 : 0; }
  int HasFailed() const { return failed_ ? 1 : 0; }
  FmtContext* Context() const;
  void SetFrame(int on) { frame_ = on != 0; }

 protected:
  // One laid-out formatter line: where its piece lies in the paragraph.
  struct LineEntry {
    int paraLine = 0;
    int item = 0;
    int number = 0;
  };
  // A view mark that stands inside the region.
  struct MarkSlot {
    ZMark* owner = nullptr;
    int line = 0;
    int item = 0;
    std::int16_t run = 0;
    FmtPosition* positions = nullptr;
  };

  ZParagraph* Paragraph() const;
  // Formats the expression for the paragraph's width; false when it failed.
  bool Format();
  // Breaks the layout for the region's place in the paragraph (formatting first when needed).
  void Break();
  void ResetLayout();
  // The whole expression as the formatter's selection.
  void SelectWhole();
  void FreeMarkSlots();
  // Frees the formatter contexts with their device records, then the holder.
  void FreeHolder();
  int SlotFor(ZMark* mark);
  int SlotOf(const ZMark* mark) const;
  void SizeLineTable(int needed);
  // The piece of laid-out line i in the paragraph, relative to the paragraph.
  ZRect PieceRect(int line) const;
  // An editor command from the math context bar: the entry's text stands in for a missing one.
  int RunEditorCommand(int code, const char* text);
  // Whether the write walk copies only the selection and this region is partly selected.
  bool CopiesPartOnly(const ZVisitRecord* record) const;

  FmtExpr* holder_ = nullptr;
  bool laidOut_ = false;
  bool broken_ = false;
  bool failed_ = false;
  std::vector<LineEntry> lines_;
  MarkSlot slots_[MATH_MARK_SLOTS];
  std::int16_t charStyle_ = CHAR_2D_OUTPUT;
  bool frame_ = false;
  bool fresh_ = false;
  int label_ = NO_LABEL;
  bool endsWithColon_ = false;
  std::unique_ptr<ZMathEditor> editor_;
  bool entryTyped_ = false;
  bool entryModified_ = false;
};

// The XPPMATH record's reader, which reads the older DAG record too.
int readMathOutputRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);

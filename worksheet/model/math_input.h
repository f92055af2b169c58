// ZMathInput: input shown as typeset 2-D mathematics: the input text beside the expression parsed
// from it, active (sent to the kernel by its group) or inert (a typeset comment), its popup
// commands, its XPPEDIT record and its text and LaTeX forms.
#pragma once

#include <memory>

#include "worksheet/app/zstring.h"
#include "worksheet/model/math_output.h"

// The math context bar of the main window.
constexpr int MATH_CONTEXT_BAR = 6;
// Every Perform of a math input is one undo step of this name.
constexpr const char* EXPRESSION_EDIT_UNDO_NAME = "Expression Edit";

class ZMathInput : public ZMathOutput {
 public:
  // The text is parsed into the region's expression; an empty text, or one that yields nothing,
  // shows the placeholder "%?".
  ZMathInput(int active, const char* text);
  // The text is the expression's linear form ending in ";"; a null expression is the placeholder.
  ZMathInput(Dag expression, int active);
  ZMathInput(const ZMathInput& other);
  // A region given one state of a math editor (its current one for index -1); the text is made
  // from the expression.
  ZMathInput(const ZMathEditor* editor, int index, int active);
  ~ZMathInput() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_MATH_INPUT; }
  int IsActiveInput() const override { return active_; }
  int IsEmpty() const override { return text_.Length() == 0 ? 1 : 0; }
  int GetPopupMenuId() const override;

  // ---- Visitors ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void WriteLatex(ZVisitRecord* record) override;

  // ---- Input of the execution group ----
  void CollectInputText(ZString& text) override;
  int InputTextLength() const override;

  // ---- Commands ----
  int Perform(int code, void* a, void* b) override;
  void UpdateContextBar() override;
  void BuildPopupMenu(ZPopupMenu* menu) override;
  int RunPopupMenuCommand(int command) override;

  // ---- The text ----
  // The editor changes the region in place.
  int TakesEditorStates() const override { return 1; }
  // The text becomes the expression's linear form, its statements separated by ",", ending in
  // ";" or, with the colon flag, ":".
  void SetFromExpression(Dag expression) override;
  void SetActiveStyle(int active);
  const ZString& GetText() const { return text_; }
  // Popup command 1551: a 1-D input region of the same mode and text takes this region's place;
  // this region is deleted. Answers the new region.
  ZElement* ConvertToLinearInput();

 private:
  // The text parsed into the expression (the placeholder when it yields nothing).
  void ParseText();
  int ToggleActive();
  int Repair();

  int active_ = 1;
  ZString text_;
};

// The XPPEDIT record's reader.
int readMathInputRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);

// The expression's linear form: its statements with the separator between them.
void linearSequenceText(Dag expression, const char* separator, ZString& out);

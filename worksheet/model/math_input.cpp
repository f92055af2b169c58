// The 2-D math input region: its text and expression, active and inert modes, its popup commands
// inside the "Expression Edit" undo step, the XPPEDIT record and the text and LaTeX forms.
#include "worksheet/model/math_input.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "formatter/selection.h"
#include "kernel/parse/printer.h"
#include "formatter/records.h"
#include "kernel/core/dag_services.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/input_repair.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/algeb.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/math_editor.h"
#include "worksheet/model/math_selection.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

// Keeps the text of an input and the expression drawn for it in step. A region made from text
// parses it with ParseText and hands the result to SetExpression; one made from an expression or
// an editor state goes the other way and prints the expression into text_. The text is what the
// execution group collects and what the record reader rebuilds the region from. endsWithColon_
// remembers the terminator through edits, and active_ decides style and execution. Perform
// brackets a command in an undo group and touches just its locals once a popup command has run.
constexpr const char* PLACEHOLDER_TEXT = "%?";
constexpr const char* LATEX_INPUT_COMMAND = "orvexinline";
constexpr const char* LATEX_ACTIVE_ARGUMENTS = "{active}{2d}";
constexpr const char* LATEX_INERT_ARGUMENTS = "{inert}{2d}";
constexpr int UNLIMITED_WIDTH = 0;

void putToString(void* cookie, int c) { static_cast<ZString*>(cookie)->AppendChar(static_cast<char>(c)); }
void ignoreError(void*, const char*) {}

int styleFor(int active) { return active ? CHAR_2D_INPUT : CHAR_2D_COMMENT; }

bool endsWithColon(const ZString& text) { return text.Length() > 0 && text.Chars()[text.Length() - 1] == ':'; }

// The statements of the text, or the placeholder expression when it yields none; in the
// parser's memory.
Dag parsedOrPlaceholder(const char* text) {
  // Both an empty text and a parse that yields a null Dag fall through to the second parse, so a
  // caller gets something drawable as long as "%?" itself parses.
  Dag parsed = text != nullptr && *text != '\0' ? ZAlgeb::ParseStatements(text) : Dag();
  if (!parsed) parsed = ZAlgeb::ParseStatements(PLACEHOLDER_TEXT);
  return parsed;
}

}  // namespace

void linearSequenceText(Dag expression, const char* separator, ZString& out) {
  out.Clear();
  if (!expression) return;
  if (expression.type() == EXPSEQ)
    print_linear_seq(expression, separator, putToString, ignoreError, UNLIMITED_WIDTH, 0, &out);
  else
    print_linear(expression, putToString, ignoreError, UNLIMITED_WIDTH, 0, &out);
}

// ---- Construction ----

ZMathInput::ZMathInput(int active, const char* text) : active_(active ? 1 : 0), text_(text != nullptr ? text : "") {
  // Read from the text before anything replaces it, because SetFromExpression later looks at this
  // flag alone. The text "x+1:" sets it, so an edit to x+2 gives "x+2:"; a blank after the colon
  // would leave it unset.
  endsWithColon_ = endsWithColon(text_);
  ParseText();
  SetActiveStyle(active_);
}

ZMathInput::ZMathInput(Dag expression, int active) : active_(active ? 1 : 0) {
  Dag shown = expression ? expression : parsedOrPlaceholder(nullptr);
  linearSequenceText(shown, "", text_);
  text_.Append(endsWithColon_ ? ":" : ";");
  SetExpression(shown);
  SetActiveStyle(active_);
}

// The base copies style, colon flag and expression, but ParseText then replaces that expression
// with a fresh parse of the text, so the copy follows the text where the two differ. The style is
// not derived from active_ again.
ZMathInput::ZMathInput(const ZMathInput& other) : ZMathOutput(other), active_(other.active_), text_(other.text_) {
  ParseText();
}

ZMathInput::ZMathInput(const ZMathEditor* editor, int index, int active)
    : ZMathOutput(editor, index), active_(active ? 1 : 0) {
  SetActiveStyle(active_);
  // GetExpression answers null for an empty sequence, and then the text is just the terminator,
  // ";" without the colon flag.
  SetFromExpression(GetExpression());
}

ZMathInput::~ZMathInput() = default;

std::unique_ptr<ZElement> ZMathInput::Clone() const { return std::make_unique<ZMathInput>(*this); }

int ZMathInput::GetPopupMenuId() const { return INPUT_POPUP_MENU; }

void ZMathInput::ParseText() { SetExpression(parsedOrPlaceholder(text_.Chars())); }

void ZMathInput::SetFromExpression(Dag expression) {
  linearSequenceText(expression, ",", text_);
  text_.Append(endsWithColon_ ? ":" : ";");
}

void ZMathInput::SetActiveStyle(int active) { SetCharStyle(styleFor(active)); }

// ---- Records ----

void ZMathInput::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  // A copy of a selected subexpression takes its text and the subexpression alone.
  const ZMathEditor* editor = GetEditor();
  // Needs both a partial selection and an editor that holds one; otherwise the full text and
  // expression are written, even for a partial selection.
  const bool part = CopiesPartOnly(record) && editor != nullptr && editor->HasSelection();
  Dag expression = holder_ != nullptr ? holder_->copy : DAG_NULLREF;
  char* selected = nullptr;
  if (part) {
    expression = editor->GetSelectedExpression();
    selected = Context() != nullptr ? selection_to_text(Context()) : nullptr;
  }
  WriteRecordStart(record);
  // Style, mode, text, expression: readMathInputRecord reads the fields in this same order.
  stream->PutInt(charStyle_);
  stream->PutInt(active_);
  stream->PutQuoted(part ? (selected != nullptr ? selected : "") : text_.Chars());
  stream->PutExpr(expression);
  WriteRecordEnd(record);
  std::free(selected);
}

int readMathInputRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZMathInput> math;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    int style = CHAR_2D_INPUT;
    int active = 1;
    ZString text;
    in.ReadInt(style);
    if (style >= FIRST_RUNTIME_STYLE) style = reader.TranslateCharStyle(style);
    in.ReadInt(active);
    in.ReadQuoted(text);
    // The stored expression only has to be readable: the region shows the parse of its text.
    Dag expression = DAG_NULLREF;
    in.ReadExprAuto(expression);
    if (!expression || expression == DEEP_COPY_FAILED) record_stream_raise(STREAM_READ_FAILED);
    // The constructor picks a style from the active flag, so the stored style has to be set after
    // it or it would be overwritten.
    math = std::make_unique<ZMathInput>(active, text.Chars());
    math->SetCharStyle(style);
  });
  // An error raised after the region was made must not let a half-read one out. The caller then
  // gets null and still 1, and SkipRecord moves on past the record.
  if (!read) math.reset();
  in.SkipRecord();
  *out = std::move(math);
  return 1;
}

// ---- Exports ----

void ZMathInput::WriteText(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZTextWriter* writer = static_cast<ZVisitTextExport*>(record)->writer;
  if (writer != nullptr) writer->PutChars(text_.Chars(), text_.Length());
}

void ZMathInput::WriteLatex(ZVisitRecord* record) {
  ZLatexWriter* writer = static_cast<ZVisitLatexExport*>(record)->writer;
  if (writer == nullptr || text_.Length() == 0) return;
  writer->BeginCommand(LATEX_INPUT_COMMAND, active_ ? LATEX_ACTIVE_ARGUMENTS : LATEX_INERT_ARGUMENTS);
  writer->PutEscapedBraces(text_.Chars());
  writer->EndCommand();
  // The typeset form follows in a group of its own. The percent signs make TeX ignore the line
  // ends, which would otherwise add spaces around the formula.
  writer->PutString("{%");
  writer->StartLine("");
  ZMathOutput::WriteLatex(record);
  writer->PutString("%\n}");
}

// ---- Input of the execution group ----

void ZMathInput::CollectInputText(ZString& text) {
  if (!active_) return;
  text.Append(text_.Chars(), text_.Length());
  text.AppendChar('\n');
}

// Must agree with what CollectInputText appends: "x+1;" counts 4 characters plus 1 for the
// newline, so 5; an inert region counts 0.
int ZMathInput::InputTextLength() const { return active_ ? text_.Length() + 1 : 0; }

// ---- Commands ----

int ZMathInput::Perform(int code, void* a, void* b) {
  ZDocument* document = GetDocument();
  ZUndoList* undo = document != nullptr ? document->GetUndoList() : nullptr;
  if (undo != nullptr) undo->BeginGroup(EXPRESSION_EDIT_UNDO_NAME, document->GetCaret(), 0);
  int result = 0;
  // The region may be gone once a popup command has run: nothing of it is read after.
  if (code == INPUT_RUN_POPUP_COMMAND) {
    result = a != nullptr ? RunPopupMenuCommand(*static_cast<const int*>(a)) : 0;
  } else if (code == CMD_ENTER) {
    // An inert region ignores Enter and answers 0. An active one outside a group first has its
    // paragraph wrapped in one, since the group does the executing.
    if (active_) {
      ZElement* group = GetExecGroup();
      if (group == nullptr) {
        auto* paragraph = dynamic_cast<ZParagraph*>(GetParagraph());
        group = paragraph != nullptr ? paragraph->WrapInExecGroup() : nullptr;
      }
      int whole = 1;
      result = group != nullptr ? group->Perform(CMD_ENTER, &whole, nullptr) : 0;
    }
  } else {
    result = ZMathOutput::Perform(code, a, b);
  }
  // Closed through the document pointer fetched at the start, as GetDocument could no longer be
  // called on a deleted region.
  if (undo != nullptr) undo->EndGroup(document->GetCaret());
  return result;
}

void ZMathInput::BuildPopupMenu(ZPopupMenu* menu) {
  if (menu == nullptr) return;
  menu->CheckItem(INPUT_TO_MATH_INPUT, 1);
  menu->CheckItem(INPUT_TOGGLE_ACTIVE, active_);
  menu->EnableItem(INPUT_EXECUTE, active_);
}

void ZMathInput::UpdateContextBar() {
  ZMathOutput::UpdateContextBar();
  ZDocumentWindow* window = GetDocumentWindow();
  ZContextBar* bar = window != nullptr ? window->SetContextBar(MATH_CONTEXT_BAR, this) : nullptr;
  if (bar == nullptr) return;
  bar->CheckItem(INPUT_TO_MATH_INPUT, 0);
  bar->CheckItem(INPUT_TOGGLE_ACTIVE, active_);
}

int ZMathInput::RunPopupMenuCommand(int command) {
  switch (command) {
    case INPUT_TO_MATH_INPUT:
      return ConvertToLinearInput() != nullptr ? 1 : 0;
    case INPUT_TOGGLE_ACTIVE:
      return ToggleActive();
    case INPUT_REPAIR:
      return Repair();
    default:
      return 0;
  }
}

ZElement* ZMathInput::ConvertToLinearInput() {
  auto* paragraph = dynamic_cast<ZParagraph*>(GetParent());
  if (paragraph == nullptr) return nullptr;
  ZDocumentWindow* window = GetDocumentWindow();
  ZCaret* caret = GetCaret();
  const bool caretHere = caret != nullptr && caret->Element() == this;
  auto linear = std::make_unique<ZInputRegion>(active_, text_.Chars(), text_.Length());
  ZElement* made = linear.get();
  std::unique_ptr<ZElement> self = paragraph->ReplaceChild(this, std::move(linear));
  if (self == nullptr) return nullptr;
  if (window != nullptr) window->SetContextBar(MATH_CONTEXT_BAR, nullptr);
  if (caretHere) caret->Set(made, made->GetTextLength());
  // ReplaceChild gave ownership back, which kept this object alive while the bar and the caret let
  // go of it. From here no member may be used; made belongs to the paragraph.
  self.reset();  // this region
  return made;
}

int ZMathInput::ToggleActive() {
  {
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZModifyState>(this);
    active_ = active_ ? 0 : 1;
    SetActiveStyle(active_);
    transaction.RecordAfter<ZModifyState>(this);
  }
  laidOut_ = false;
  if (ZElement* paragraph = GetParent()) paragraph->Layout(nullptr);
  UpdateContextBar();
  return 1;
}

int ZMathInput::Repair() {
  std::optional<std::string> repaired;
  int consumed = 0;
  Dag expression = parse_with_repair(text_.Chars(), &repaired, &consumed);
  // A repaired text without an expression changes just text_ and leaves the formula as it was; no
  // repaired text at all rings the bell and records no undo step. The names are reset in both
  // cases.
  if (repaired.has_value()) {
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZModifyState>(this);
    if (expression) {
      SetExpression(expression);
      if (ZElement* paragraph = GetParent()) paragraph->Layout(nullptr);
    }
    text_.Assign(repaired->c_str());
    transaction.RecordAfter<ZModifyState>(this);
  } else {
    ringBell();
  }
  ws_reset_names();
  return 1;
}

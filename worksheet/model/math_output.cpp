// The math output region: its expression storage, formatting and line flow, marks, labels, the
// XPPMATH record and the text and LaTeX forms.
#include "worksheet/model/math_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formatter/latex.h"
#include "formatter/render.h"
#include "formatter/run.h"
#include "formatter/selection.h"
#include "kernel/iface/interface.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/algeb.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/kernel_output_sink.h"
#include "worksheet/model/math_editor.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/position.h"
#include "worksheet/model/selection.h"
#include "worksheet/model/services.h"
#include "worksheet/model/worksheet_reader.h"
#include "worksheet/model/math_selection.h"
#include "worksheet/model/worksheet_fmt_device.h"

namespace {

// Turns one expression into boxes and threads them through the lines of its paragraph.
// SetExpression builds a new holder and restarts the editor's history; ShowEditorExpression swaps
// the expression inside the same holder. BreakIntoRuns calls MeasureInLine, which runs Format and
// then Break, and records in lines_ where each formatter line landed; drawing, marks and selection
// look pieces up there. laidOut_, broken_ and failed_ say how far that got. The mark slots hold
// positions that point into the boxes, so they are released before the expression or holder is
// replaced.
constexpr const char* LATEX_EXPORT_FAILED =
    "Unable to export expression to LaTeX.\nEnsure that the Adobe Font Metric files\n"
    "are located in Orvex's AFM subdirectory.";

// The record of the text export's character callback.
struct TextOut {
  ZTextWriter* writer;
  bool breakAtBackslash;
};
int putToWriter(void* cookie, int c) {
  auto* out = static_cast<TextOut*>(cookie);
  out->writer->PutChar(static_cast<char>(c), 0, out->breakAtBackslash ? 1 : 0);
  return 0;
}

// The kernel-support DAG arena for the length of a scope: a fresh one of the given name.
class ScratchArena {
 public:
  // The arena becomes current at once, so DAG nodes built in the scope, such as the sequence in
  // SetExpression, come from it and are gone at the end. Nothing that outlives the scope may point
  // into it.
  explicit ScratchArena(const char* name) : arena_(arena_create(0, name)) { ws_push_dag_arena(arena_); }
  ~ScratchArena() {
    ws_pop_dag_arena();
    arena_destroy(arena_);
  }
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

 private:
  Arena* arena_;
};

// Whether the formatter shows a selection rectangle in the region.
bool showsSelection(const FmtContext* ctx) { return ctx != nullptr && ctx->selection_box[0] != 0; }

// The length counts the header too: one operand makes 2, as with new_dag2 in SetExpression, so 1
// means no operands.
bool isEmptySequence(Dag dag) { return dag && dag.type() == EXPSEQ && dag.length() == 1; }

// The interface variables the document's kernel connection keeps, or null.
constexpr std::int32_t WORKSHEET_PRETTYPRINT = 3;

const InterfaceSettings* interfaceOf(ZDocument* document) {
  return document != nullptr ? static_cast<const InterfaceSettings*>(document->GetInterfaceVariables()) : nullptr;
}

}  // namespace

// ---- Construction and the expression ----

ZMathOutput::ZMathOutput() {
  // The editor comes first so that SetExpression can hand it the new holder at its end.
  EnsureEditor();
  SetExpression(DAG_NULLREF);
}

ZMathOutput::ZMathOutput(Dag expression, int charStyle) : charStyle_(static_cast<std::int16_t>(charStyle)) {
  EnsureEditor();
  SetExpression(expression);
}

// The editor's history, the marks and the label stay behind: the copy gets its own editor with one
// state.
ZMathOutput::ZMathOutput(const ZMathOutput& other)
    : ZFlowElement(), ZLabelledOutput(), charStyle_(other.charStyle_), endsWithColon_(other.endsWithColon_) {
  EnsureEditor();
  SetExpression(other.holder_ != nullptr ? other.holder_->copy : DAG_NULLREF);
}

ZMathOutput::ZMathOutput(const ZMathEditor* editor, int index) {
  // editor_ stays null until the new editor's constructor has returned, so a SetExpression it
  // calls on this region does not hand the holder to a half-made object.
  if (editor != nullptr)
    editor_ = std::make_unique<ZMathEditor>(this, *editor, index);
  else
    EnsureEditor();
  if (holder_ == nullptr) SetExpression(DAG_NULLREF);
}

ZMathOutput::~ZMathOutput() {
  // The editor's states point into the holder and the slots' positions into its boxes, so the
  // holder is freed last.
  editor_.reset();
  FreeMarkSlots();
  FreeHolder();
}

int ZMathOutput::EnsureEditor() {
  if (editor_ == nullptr) editor_ = std::make_unique<ZMathEditor>(this);
  return editor_ != nullptr ? 1 : 0;
}

void ZMathOutput::FreeHolder() {
  if (holder_ == nullptr) return;
  // ctx->next is read after CloseFormatState, so that call has to leave the context itself in
  // place. Closing must come before fmt_expr_free, after which the list may not be walked.
  for (FmtContext* ctx = holder_->contexts; ctx != nullptr; ctx = ctx->next) CloseFormatState(ctx);
  fmt_expr_free(holder_);
  holder_ = nullptr;
}

std::unique_ptr<ZElement> ZMathOutput::Clone() const { return std::make_unique<ZMathOutput>(*this); }

// Replaces the holder outright, so marks lose their slots and the editor's history starts over. It
// does not lay the paragraph out; callers do that when they need it. A null argument becomes the
// null expression constant.
void ZMathOutput::SetExpression(Dag expression) {
  FreeMarkSlots();
  FreeHolder();
  if (!expression) expression = ws_constants.null_expression;
  {
    ScratchArena scratch("tmp");
    // The holder gets a sequence in all cases: x+1 is wrapped into a sequence of length 2 with x+1
    // as its one operand, while an EXPSEQ goes in as it is.
    if (expression.type() != EXPSEQ) expression = new_dag2(TAG_EXPSEQ, expression.ref);
    holder_ = fmt_expr_new(expression);
    if (holder_ == nullptr) holder_ = fmt_expr_new(ws_constants.null_expression);
  }
  ResetLayout();
  if (editor_ != nullptr) editor_->SetExpression(holder_);
}

void ZMathOutput::ShowEditorExpression(Dag expression) {
  if (holder_ == nullptr || !expression) return;
  // The marks' position lists point into the old layout's boxes.
  for (MarkSlot& slot : slots_) {
    fmt_position_list_free(slot.positions);
    slot.positions = nullptr;
  }
  // Written into the existing holder because the editor's other states keep their expressions in
  // its storage; a new holder would cut them off. The slots keep their owners, so carets stay
  // attached here though their positions are gone.
  holder_->copy = expression;
  ResetLayout();
  if (parent_ != nullptr) parent_->Layout(nullptr);
}

int ZMathOutput::ExecuteEditorCommand(int code, const void* data) {
  if (editor_ == nullptr) return 0;
  int result = 0;
  {
    // The inner block ends the transaction before a message box appears. The state is recorded
    // before and after even when the command fails.
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZModifyState>(this);
    result = editor_->ExecuteCommand(code, data);
    transaction.RecordAfter<ZModifyState>(this);
  }
  const char* text = editor_->GetErrorText();
  if (result == 0)
    showErrorBox(text != nullptr ? text : editor_msg::UNKNOWN_EDIT_ERROR, nullptr);
  else if (text != nullptr)
    showInfoBox(text);
  return result;
}

int ZMathOutput::RunEditorCommand(int code, const char* text) {
  if (editor_ == nullptr) return 0;
  ZDocumentWindow* window = GetDocumentWindow();
  ZContextBar* bar = window != nullptr ? window->SetContextBar(MATH_CONTEXT_BAR, this) : nullptr;
  std::string entry;
  bool fromEntry = false;
  if (code == EDITOR_APPLY_ENTRY) {
    // Applying the entry does nothing unless something was typed, nor while a compound command is
    // running; both count as handled.
    if (!entryModified_ || editor_->IsCompound()) return 1;
    code = EDITOR_REPLACE_BY_TEXT;
  }
  if (code == EDITOR_CANCEL) {
    entryModified_ = false;
    if (bar != nullptr) bar->SetEntryText("");
    return 1;
  }
  if (code == EDITOR_REPLACE_BY_TEXT || code == EDITOR_REPLACE_NAME_ALL) {
    if (text == nullptr) {
      // entry lives at function scope because text points into it until ExecuteEditorCommand has
      // returned.
      entry = bar != nullptr ? bar->EntryText() : std::string();
      text = entry.c_str();
      fromEntry = true;
    }
    // Empty text means removal of the selection. A leading question mark is stripped and the rest
    // names a help page: "?sin" opens "sin" and leaves the expression alone.
    if (*text == '\0') {
      code = EDITOR_DELETE;
    } else if (text[0] == '?') {
      // A help request.
      entryModified_ = false;
      if (bar != nullptr) bar->SetEntryText("");
      if (ZDocument* document = GetDocument())
        if (ZExecSession* session = document->GetExecSession()) session->OpenHelpPage(text + 1, nullptr);
      return 1;
    }
  }
  entryModified_ = false;
  const int ok = ExecuteEditorCommand(code, text);
  // Cleared after a failed command as well, but only when the text was taken from the entry.
  if (fromEntry && bar != nullptr) bar->SetEntryText("");
  if (ok != 0 && parent_ != nullptr) parent_->Layout(nullptr);
  if (window != nullptr) window->Invalidate(nullptr);
  if (ok != 0) PutCaretAfterSelection();
  return 1;
}

void ZMathOutput::PutCaretAfterSelection() {
  FmtContext* ctx = Context();
  ZCaret* caret = GetCaret();
  if (ctx == nullptr || caret == nullptr || ctx->selection_box[0] == 0 || lines_.empty()) return;
  // Element 0 tells whether a rectangle is shown, 1 is its left edge and 3 its width: 40 and 25
  // put the caret at 65, on the line that fmt_line_of finds there or else on the last.
  const int right = ctx->selection_box[1] + ctx->selection_box[3];
  int line = fmt_line_of(ctx, right);
  if (line < 0 || line >= static_cast<int>(lines_.size())) line = static_cast<int>(lines_.size()) - 1;
  PlaceMarkAtX(caret, right, ctx->selection_box[2], line);
}

void ZMathOutput::CopySelectionToNewGroup(int index) {
  const ZMathState* state = editor_ != nullptr ? editor_->StateAt(index) : nullptr;
  ZElement* after = this;
  while (after != nullptr && after->GetType() != ELEMENT_EXEC_GROUP) after = after->GetParent();
  // Without an enclosing group the new one goes behind the region's parent; the parent of after
  // receives it in both cases.
  if (after == nullptr) after = parent_;
  ZElement* container = after != nullptr ? after->GetParent() : nullptr;
  if (state == nullptr || container == nullptr) return;
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, nullptr);
  ZElement* input = nullptr;
  ZSettingsStore* settings = applicationServices().settings;
  if (settings != nullptr && settings->GetInt("Worksheets", "Typeset Input") != 0) {
    input = paragraph->InsertChild(std::make_unique<ZMathInput>(editor_.get(), index, 1), nullptr, INSERT_AFTER);
  } else {
    ZString text;
    if (state->expression && !isEmptySequence(state->expression)) ZAlgeb(state->expression).ToText(&text);
    text.Append(";");
    input = paragraph->InsertChild(std::make_unique<ZInputRegion>(1, text.Chars(), text.Length()), nullptr,
                                   INSERT_AFTER);
  }
  container->InsertChild(std::make_unique<ZExecGroup>(std::move(paragraph)), after, INSERT_AFTER);
  // input still points at the element, since moving the unique_ptrs into the paragraph and the
  // group did not move the object; the caret is set once it is in the tree.
  if (ZCaret* caret = GetCaret(); caret != nullptr && input != nullptr) caret->Set(input, 0);
}

// Hides the empty sequence behind null, so one test covers nothing to show. Write stores
// holder_->copy itself instead.
Dag ZMathOutput::GetExpression() const {
  if (holder_ == nullptr || !holder_->copy || isEmptySequence(holder_->copy)) return DAG_NULLREF;
  return holder_->copy;
}

void ZMathOutput::ToLinearText(ZString& out) const {
  out.Assign("");
  if (Dag expression = GetExpression()) ZAlgeb(expression).ToText(&out);
}

// All three go together: Break does not retry a region marked failed, so a leftover flag would
// keep a new expression from being formatted there.
void ZMathOutput::ResetLayout() {
  laidOut_ = broken_ = failed_ = false;
}

FmtContext* ZMathOutput::Context() const { return holder_ != nullptr ? holder_->contexts : nullptr; }

int ZMathOutput::LineCount() const {
  FmtContext* ctx = Context();
  return ctx != nullptr && ctx->lines != nullptr ? ctx->lines->count : 0;
}

ZParagraph* ZMathOutput::Paragraph() const { return dynamic_cast<ZParagraph*>(parent_); }

// ---- Labels ----

void ZMathOutput::SetLabel(int label) {
  ZDocument* document = GetDocument();
  if (document == nullptr || !document->HasKernelLink()) return;
  // The old label is dropped before the new one is entered; without a kernel link the method has
  // left already and label_ keeps its value.
  if (label_ != NO_LABEL) document->RemoveLabel(label_);
  label_ = label;
  if (label_ != NO_LABEL) document->PutLabel(label_, GetExpression());
}

// ---- Records ----

bool ZMathOutput::CopiesPartOnly(const ZVisitRecord* record) const {
  return (record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_PARTIAL;
}

void ZMathOutput::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  FmtContext* ctx = Context();
  if (CopiesPartOnly(record) && showsSelection(ctx)) {
    // A selection that is no whole subexpression goes as the text it reads as.
    char* text = selection_to_text(ctx);
    const char* chars = text != nullptr ? text : "";
    stream->PutChars("{TEXT ");
    stream->PutInt(NO_STYLE);
    // The length is that of the raw text, before PutQuoted writes it: a+b gives 3, and a null text
    // gives 0 with an empty string.
    stream->PutInt(static_cast<int>(std::strlen(chars)));
    stream->PutQuoted(chars);
    stream->PutChars("}");
    std::free(text);
    return;
  }
  WriteRecordStart(record);
  stream->PutInt(charStyle_);
  stream->PutExpr(holder_ != nullptr ? holder_->copy : DAG_NULLREF);
  WriteRecordEnd(record);
}

int readMathOutputRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZMathOutput> math;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    int style = CHAR_2D_OUTPUT;
    // Records of a major version below 2 carry no style number and another expression format, so
    // the default style stands.
    if (in.Major() >= 2) {
      in.ReadInt(style);
      if (style >= FIRST_RUNTIME_STYLE) style = reader.TranslateCharStyle(style);
    }
    Dag expression = DAG_NULLREF;
    in.ReadExpr(expression, in.Major() >= 2 ? EXPR_QUOTED : EXPR_RELEASE3);
    // Leaving here is no error: math stays null, the record is skipped and the reader answers 1,
    // so a worksheet loads without an empty region.
    if (!expression || expression == DEEP_COPY_FAILED || isEmptySequence(expression)) return;
    math = std::make_unique<ZMathOutput>(expression, style);
  });
  if (!read) math.reset();
  in.SkipRecord();
  *out = std::move(math);
  return 1;
}

// ---- Exports ----

void ZMathOutput::WriteText(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZTextWriter* writer = static_cast<ZVisitTextExport*>(record)->writer;
  if (writer == nullptr) return;
  FmtContext* ctx = Context();
  if (CopiesPartOnly(record) && showsSelection(ctx)) {
    char* text = selection_to_text(ctx);
    if (text != nullptr) writer->PutString(text);
    std::free(text);
    return;
  }
  Dag expression = GetExpression();
  if (!expression) return;
  FmtSettings settings;
  fmt_default_settings(FMT_DEVICE_CHARS, &settings, interfaceOf(GetDocument()));
  settings.width = writer->Width() > 0 ? writer->Width() : TEXT_EXPORT_WIDTH;
  settings.height = MATH_TEXT_HEIGHT;
  writer->PutChar('\n');
  TextOut out{writer, false};
  runInErrorFrame([&] {
    ScratchArena scratch("tmp");
    fmt_print_chars(expression, &settings, putToWriter, nullptr, 0, &out);
  });
}

void ZMathOutput::WriteLatex(ZVisitRecord* record) {
  auto* visit = static_cast<ZVisitLatexExport*>(record);
  ZLatexWriter* writer = visit->writer;
  Dag expression = GetExpression();
  if (writer == nullptr || !expression) return;
  FmtSettings settings;
  fmt_default_settings(FMT_DEVICE_METRIC, &settings, interfaceOf(GetDocument()));
  if (visit->width > 0) settings.width = visit->width;
  settings.height = MATH_LATEX_HEIGHT;
  TextOut out{writer, true};
  // Starts as a failure so that an error which leaves the frame before the assignment below still
  // reports the export as failed and sets VISIT_STOP.
  int status = FMT_OUT_OF_MEMORY;
  runInErrorFrame([&] {
    ScratchArena scratch("tmp");
    status = fmt_print_latex(expression, &settings, 0, putToWriter, &out);
  });
  if (status != FMT_OK) {
    showErrorBox(LATEX_EXPORT_FAILED, nullptr);
    record->status |= VISIT_STOP;
  }
}

void ZMathOutput::VisitMarkStylesInUse(ZVisitRecord*) {
  if (ZDocument* document = GetDocument()) document->GetStyleTable()->MarkCharStyleUsed(charStyle_);
}

void ZMathOutput::VisitCollectSelectedMath(ZVisitRecord* record) {
  auto* collect = static_cast<ZVisitCollectMath*>(record);
  // Derived regions inherit this visitor; they are not collected but leave their type, the last
  // one visited overwriting earlier ones.
  if (GetType() == ELEMENT_MATH_OUTPUT)
    collect->regions.push_back(this);
  else
    collect->otherType = GetType();
}

// ---- Commands ----

int ZMathOutput::ApplyStyleCommand(const ZStyleCommand& command) {
  ZDocument* document = GetDocument();
  ZParagraph* paragraph = Paragraph();
  if (document == nullptr || paragraph == nullptr) return 0;
  const int paragraphStyle = paragraph->StyleNumber();
  const ZCharStyle* resolved = document->ResolveCharStyle(charStyle_, paragraphStyle, NO_STYLE);
  if (resolved == nullptr) return 0;
  ZCharStyle change(NO_STYLE);
  if (charStyleChangeFor(command, *resolved, false, &change) == 0) return 0;
  bool changed = false;
  {
    ZUndoTransaction transaction(document);
    transaction.RecordBefore<ZModifyState>(this);
    changed = document->GetStyleTable()->ChangeCharStyle(charStyle_, paragraphStyle, change, NO_STYLE);
    transaction.RecordAfter<ZModifyState>(this);
  }
  if (changed) {
    document->GetStyleTable()->InvalidateParaStyle(paragraphStyle);
    laidOut_ = false;
    paragraph->Layout(nullptr);
  }
  return 1;
}

int ZMathOutput::Perform(int code, void* a, void* b) {
  // b carries the text and may be null, in which case RunEditorCommand reads the bar's entry. The
  // Enter substituted below goes through the virtual Perform, so a derived region handles it in
  // its own way.
  if (code == CMD_MATH_EDITOR_OPERATION) {
    if (a == nullptr) return 0;
    const int editorCode = *static_cast<const int*>(a);
    // Replace without a typed entry is the Enter of the region.
    if (editorCode == EDITOR_REPLACE_BY_TEXT && !entryModified_) return Perform(CMD_ENTER, nullptr, nullptr);
    return RunEditorCommand(editorCode, static_cast<const char*>(b));
  }
  if (code == CMD_SET_FORMAT) return a != nullptr ? ApplyStyleCommand(*static_cast<const ZStyleCommand*>(a)) : 0;
  if (code == CMD_SET_CHARACTER_STYLE) {
    if (a == nullptr) return 0;
    const int style = *static_cast<const int*>(a);
    // Setting the style it already has leaves no undo step; for a real change the layout runs
    // inside the transaction.
    if (style != charStyle_) {
      ZUndoTransaction transaction(GetDocument());
      transaction.RecordBefore<ZModifyState>(this);
      charStyle_ = static_cast<std::int16_t>(style);
      transaction.RecordAfter<ZModifyState>(this);
      laidOut_ = false;
      if (parent_ != nullptr) parent_->Layout(nullptr);
    }
    return 1;
  }
  return ZFlowElement::Perform(code, a, b);
}

// ---- Formatting and the flow protocol ----

bool ZMathOutput::Format() {
  ZDocument* document = GetDocument();
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  // Nothing can be measured without holder, paragraph and device, so the region counts as failed
  // until a later Format succeeds.
  if (holder_ == nullptr || paragraph == nullptr || device == nullptr) {
    failed_ = true;
    return false;
  }
  // Without a record of its own a document has the worksheet's defaults: editable typeset output.
  InterfaceSettings defaults;
  defaults.prettyprint = WORKSHEET_PRETTYPRINT;
  const InterfaceSettings* iface = interfaceOf(document);
  if (iface == nullptr) iface = &defaults;
  FmtSettings settings;
  fmt_default_settings(FMT_DEVICE_SCREEN, &settings, iface);
  settings.width = paragraph->GetChildWidth();
  settings.height = device->Height() - device->TopMargin() - device->BottomMargin();
  settings.first_margin = 0;
  settings.rest_margin = 0;
  const int noLabels = iface->prettyprint == 3 || GetType() == ELEMENT_MATH_INPUT ? 1 : 0;
  // Labels are reported on the first formatting alone: fresh_ is cleared below, so a later layout
  // of the same region does not report them again.
  if (fresh_ && document->GetDocumentKind() == DOCUMENT_SESSION) settings.label_sink = document->GetLabelReport();
  // The editor maps boxes back to operands through the paths the layout records. The formatter
  // shows no repeated-subexpression labels with paths, so only regions without labels (editable
  // typeset output, math input) record them.
  const int paths = editor_ != nullptr && noLabels != 0 ? 1 : 0;
  int status = FormatRegion(holder_, &settings, paragraph, charStyle_, noLabels, paths);
  if (status != FMT_OK) {
    // Once more with nothing to show; the region stays failed when even that cannot be laid out.
    const Dag kept = holder_->copy;
    // Swapped in just for this attempt and put back right after, so the region still owns and
    // saves its real expression while showing none.
    holder_->copy = ws_constants.null_expression;
    status = FormatRegion(holder_, &settings, paragraph, charStyle_, noLabels, paths);
    holder_->copy = kept;
  }
  failed_ = status != FMT_OK;
  laidOut_ = !failed_;
  if (settings.label_sink != nullptr && settings.label_sink->any) document->SetLabelReportOwner(this);
  fresh_ = false;
  return laidOut_;
}

void ZMathOutput::Break() {
  if (!laidOut_ && !failed_) Format();
  ZDocument* document = GetDocument();
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  FmtContext* ctx = Context();
  if (ctx != nullptr && paragraph != nullptr && device != nullptr) {
    ctx->width = paragraph->GetChildWidth();
    ctx->height = device->Height() - device->TopMargin() - device->BottomMargin();
    // Breaks the lines for what is left of the current paragraph line, with the continuation width
    // for those after it; boxes exist for this only when laid out.
    if (laidOut_) SetFormatOrigin(ctx, paragraph->RemainingWidth(), paragraph->ContinuationWidth());
  }
  broken_ = true;
  ClearFlags(LAYOUT_SELF);
}

namespace {
// The extent of one laid-out line: its indentation and width, its height, and its baseline below
// the top (the formatter measures ascents from the axis of the line's size row).
ZBox lineExtent(FmtContext* ctx, int index) {
  const FmtLine* line = ctx->lines->lines[index];
  const int level = line->anchor != nullptr && line->anchor->box != nullptr ? fmt_box_level(line->anchor->box) : 0;
  ZBox box;
  box.width = line->indent_level * ctx->indent_amount + line->width;
  box.height = line->height;
  // A font ascent of 12, a half line of 4 and a line ascent of 10 give 12 - 4 + 10 = 18.
  box.ascent = ctx->device->font_property(ctx, 0, level, FP_FONT_ASCENT) -
               ctx->device->font_property(ctx, 0, level, FP_HALF_LINE) + line->ascent;
  return box;
}
}  // namespace

// Reports a single line with its real box. Several lines get an extent too large to be placed as
// one box, together with the newline flag; a failed region or one without lines reports a zero
// box.
int ZMathOutput::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  *box = ZBox{};
  *flows = 1;
  *hasNewline = 0;
  // LAYOUT_SELF asks for new boxes even when the old ones are complete; Break clears it
  // afterwards.
  if (!laidOut_ || HasFlags(LAYOUT_SELF)) {
    laidOut_ = false;
    Format();
  }
  if (failed_) return 0;
  Break();
  FmtContext* ctx = Context();
  const int count = LineCount();
  if (count == 1) {
    *box = lineExtent(ctx, 0);
  } else if (count > 1) {
    box->width = MATH_UNPLACEABLE_EXTENT;
    box->height = MATH_UNPLACEABLE_EXTENT;
    *hasNewline = 1;
  }
  width_ = box->width;
  height_ = box->height;
  ascent_ = box->ascent;
  return 0;
}

void ZMathOutput::SizeLineTable(int needed) {
  const auto capacity = static_cast<int>(lines_.capacity());
  lines_.resize(static_cast<std::size_t>(needed));
  // Gives memory back after growth, or when a table above the slack is at least three times too
  // large: for 10 lines a capacity of 29 divides to 2 and stays, 30 divides to 3 and shrinks.
  // needed > 0 guards the division.
  if (capacity < needed || (capacity > MATH_LINE_TABLE_SLACK && needed > 0 && capacity / needed > 2))
    lines_.shrink_to_fit();
}

void ZMathOutput::AddToLine(int childIndex, const ZBox& box) {
  // The base sets line_ and placeInLine_, which the single entry copies, so it has to run first.
  ZFlowElement::AddToLine(childIndex, box);
  SizeLineTable(1);
  lines_[0] = LineEntry{line_, placeInLine_, 0};
}

void ZMathOutput::BreakIntoRuns(int childIndex) {
  ZParagraph* paragraph = Paragraph();
  ZBox whole;
  int flows = 0;
  int newline = 0;
  MeasureInLine(&whole, &flows, &newline);
  FmtContext* ctx = Context();
  const int lines = failed_ || paragraph == nullptr ? 0 : LineCount();
  if (lines == 0) {
    AddToLine(childIndex, whole);
    return;
  }
  int count = lines;
  if (paragraph->RemainingWidth() < lineExtent(ctx, 0).width) {
    // Broken again for the whole of the new line: else the first line keeps the scrap it was
    // broken for on the line the paragraph had no room left on.
    paragraph->NewLine();
    if (SetFormatOrigin(ctx, paragraph->RemainingWidth(), paragraph->ContinuationWidth()) != 0) count = LineCount();
  }
  SizeLineTable(count);
  for (int i = 0; i < count; ++i) {
    const ZBox piece = lineExtent(ctx, i);
    int line = 0;
    int item = 0;
    paragraph->AddItemToCurrentLine(childIndex, piece, i, &line, &item);
    lines_[static_cast<std::size_t>(i)] = LineEntry{line, item, i};
    // Three lines take two new lines: what follows in the paragraph continues behind the last
    // piece.
    if (i + 1 < count) paragraph->NewLine();
  }
  line_ = lines_[0].paraLine;
  placeInLine_ = lines_[0].item;
}

ZRect ZMathOutput::PieceRect(int line) const {
  const ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr || line < 0 || line >= static_cast<int>(lines_.size())) return ZRect{};
  const LineEntry& entry = lines_[static_cast<std::size_t>(line)];
  return paragraph->ItemRect(entry.paraLine, entry.item);
}

void ZMathOutput::Draw(int x, int y, const ZRect&, int, int runIndex) {
  const int piece = (runIndex & 0x8000) != 0 ? 0 : runIndex;
  FmtContext* ctx = Context();
  if (!laidOut_ || !broken_ || ctx == nullptr || piece >= LineCount()) return;
  // A rectangle left from an earlier selection is removed before drawing, once the region is no
  // longer selected.
  if (SelectionState() == SELECTION_NONE && showsSelection(ctx)) fmt_selection_clear(ctx);
  DrawFormatBox(ctx, piece, x, y);
  if (SelectionState() != SELECTION_NONE && IsParentNotWhollySelected()) InvertFormatBox(ctx, piece, x, y);
  if (frame_) {
    if (ZOutputDevice* device = GetDevice()) {
      const ZRect rect = PieceRect(piece);
      device->DrawSelectionFrame(ZRect{x, y, rect.width, rect.height}, 0);
    }
  }
}

void ZMathOutput::PaintLines(int count, int draw, int invert, int forceInvert) {
  ZDocument* document = GetDocument();
  ZOutputDevice* device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  ZParagraph* paragraph = Paragraph();
  FmtContext* ctx = Context();
  if (device == nullptr || paragraph == nullptr || ctx == nullptr || device->SkipsMathPainting()) return;
  // The two counts can differ while a new layout has not been placed yet; the smaller keeps both
  // tables in range.
  const int lines = std::min(LineCount(), static_cast<int>(lines_.size()));
  const ZRect visible = device->GetArea();
  ZPoint base;
  paragraph->GetAbsolutePosition(&base);
  for (int i = 0; i < (count > 0 ? std::min(count, lines) : lines); ++i) {
    const ZRect rect = PieceRect(i);
    // A count of 0 means the lines in view: those above are skipped and the first one below ends
    // the loop, which relies on pieces running downwards. A positive count paints that many from
    // the top without this test.
    if (count == 0) {
      if (base.y + rect.y + rect.height < visible.y) continue;
      if (base.y + rect.y > visible.y + visible.height) break;
    }
    ZPoint at = base;
    const LineEntry& entry = lines_[static_cast<std::size_t>(i)];
    paragraph->ItemOrigin(entry.paraLine, entry.item, &at);
    if (draw) DrawFormatBox(ctx, i, at.x, at.y);
    if (invert) InvertFormatBox(ctx, i, at.x, at.y);
    if (forceInvert) ForceInvertFormatBox(ctx, i, at.x, at.y);
  }
}

// Several lines with alignment 0 give the left style with indent 1, alignment 1 the left style
// with indent 0. Alignment 2, a single line or an unbroken region gives the plain output style.
void ZMathOutput::GetOutputStyle(int* style, int* indent) const {
  FmtContext* ctx = Context();
  const int alignment = ctx != nullptr && ctx->lines != nullptr ? ctx->lines->alignment : 0;
  if (broken_ && LineCount() > 1 && alignment != 2) {
    *style = PARA_ORVEX_OUTPUT_LEFT;
    *indent = alignment != 1 ? 1 : 0;
  } else {
    *style = PARA_ORVEX_OUTPUT;
    *indent = 0;
  }
}

// ---- Marks ----

void ZMathOutput::FreeMarkSlots() {
  // The owners go too, so a mark that still names this region finds no slot and GetMarkRect shows
  // it behind the last line.
  for (MarkSlot& slot : slots_) {
    fmt_position_list_free(slot.positions);
    slot = MarkSlot{};
  }
}

int ZMathOutput::SlotOf(const ZMark* mark) const {
  for (int i = 0; i < MATH_MARK_SLOTS; ++i)
    if (slots_[i].owner == mark) return i;
  return -1;
}

int ZMathOutput::SlotFor(ZMark* mark) {
  int slot = SlotOf(mark);
  if (slot < 0)
    for (int i = 0; i < MATH_MARK_SLOTS && slot < 0; ++i)
      if (slots_[i].owner == nullptr) slot = i;
  // With all slots taken the first is taken over; its former owner then has none. The positions
  // left in it are freed by PlaceMarkAtX, not here.
  if (slot < 0) slot = 0;
  slots_[slot].owner = mark;
  return slot;
}

void ZMathOutput::PlaceMarkAtX(ZViewMark* mark, int x, int y, int runIndex) {
  const int slot = SlotFor(mark);
  MarkSlot& s = slots_[slot];
  FmtContext* ctx = Context();
  const int line = std::clamp(runIndex, 0, std::max(0, static_cast<int>(lines_.size()) - 1));
  s.run = static_cast<std::int16_t>(line);
  fmt_position_list_free(s.positions);
  s.positions = ctx != nullptr && laidOut_ ? fmt_hit_test(ctx, nullptr, line, x, y, false) : nullptr;
  if (!lines_.empty()) {
    s.line = lines_[static_cast<std::size_t>(line)].paraLine;
    s.item = lines_[static_cast<std::size_t>(line)].item;
  }
  // The mark's offset is its slot number, not a place in the text.
  if (mark->Element() != this || mark->Offset() != slot) mark->Set(this, slot);
  // Written again in case Set leads to MarkLeaving, which would wipe the owner.
  slots_[slot].owner = mark;
  GetMarkRect(mark);
}

void ZMathOutput::GetMarkRect(ZViewMark* mark) {
  ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr || lines_.empty()) {
    ZFlowElement::GetMarkRect(mark);
    return;
  }
  ZPoint base;
  paragraph->GetAbsolutePosition(&base);
  const int slot = mark->Offset() >= 0 ? SlotOf(mark) : -1;
  if (mark->Offset() < 0 || slot < 0) {
    // After the last line: the bottom-right corner of its piece.
    const int last = static_cast<int>(lines_.size()) - 1;
    const LineEntry& entry = lines_.back();
    const ZBox box = paragraph->ItemBox(entry.paraLine, entry.item);
    // Two units wide and starting one before the right edge: a base of 100, an item at 10 and a
    // width of 50 put it at 159.
    mark->rect = ZRect{base.x + box.x + box.width - 1, base.y + box.y, 2, box.height - 1};
    paragraph->SetMarkLine(mark, entry.paraLine, entry.item);
    (void)last;
    return;
  }
  MarkSlot& s = slots_[slot];
  FmtContext* ctx = Context();
  const ZBox box = paragraph->ItemBox(s.line, s.item);
  // These defaults hold when the slot has no positions: the caret then stands at the left edge of
  // its item with the item's height.
  std::int32_t x = 0, y = 0, kind = 0, height = box.height;
  if (s.positions != nullptr && ctx != nullptr) fmt_position_xy(ctx, s.positions, s.run, &x, &y, &kind, &height);
  mark->rect = ZRect{base.x + box.x + x, base.y + box.y + y, 2, height};
  paragraph->SetMarkLine(mark, s.line, s.item);
}

ZParaLine* ZMathOutput::GetLineAt(ZViewMark* mark) {
  ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr) return nullptr;
  const int slot = SlotOf(mark);
  if (slot >= 0) return paragraph->LineAt(slots_[slot].line);
  return lines_.empty() ? nullptr : paragraph->LineAt(lines_.back().paraLine);
}

void ZMathOutput::MarkLeaving(ZMark* mark, int) {
  const int slot = SlotOf(mark);
  if (slot < 0) return;
  fmt_position_list_free(slots_[slot].positions);
  slots_[slot] = MarkSlot{};
}

// ---- Selection ----

void ZMathOutput::SelectWhole() {
  FmtContext* ctx = Context();
  if (ctx == nullptr || !laidOut_) return;
  FmtSelection whole{};
  whole.last = -1;
  fmt_selection_show(ctx, &whole);
}

int ZMathOutput::SelectionStateIn(const ZSelection* selection) {
  if (lines_.empty()) return SELECTION_NONE;
  const ZViewMark* upper = selection->UpperEnd();
  const ZViewMark* lower = selection->LowerEnd();
  const bool startsHere = upper != nullptr && upper->Element() == this;
  const bool endsHere = lower != nullptr && lower->Element() == this;
  FmtContext* ctx = Context();
  if (startsHere && endsHere) {
    // The rectangle between the two places inside the expression.
    const int a = SlotOf(upper);
    const int b = SlotOf(lower);
    // Sets the shown rectangle as a side effect, provided both ends own positions; the answer is
    // partial even when they do not.
    if (ctx != nullptr && a >= 0 && b >= 0 && slots_[a].positions != nullptr && slots_[b].positions != nullptr)
      fmt_selection_from_positions(ctx, slots_[a].positions, slots_[b].positions, nullptr);
    return SELECTION_PARTIAL;
  }
  if (startsHere || endsHere) {
    SelectWhole();
    return SELECTION_WHOLE;
  }
  // Neither end lies here, so the place of the first piece alone decides; the region is selected
  // wholly or not at all.
  const ZRect piece = PieceRect(0);
  ZPoint base;
  if (parent_ != nullptr) parent_->GetAbsolutePosition(&base);
  return selection->ZoneState(ZRect{base.x + piece.x, base.y + piece.y, piece.width, piece.height}, this) ==
                 SELECTION_WHOLE
             ? SELECTION_WHOLE
             : SELECTION_NONE;
}

void ZMathOutput::OnSelectionChanged(int state) {
  if (state == SELECTION_WHOLE && !showsSelection(Context())) SelectWhole();
  PaintLines(0, 0, 1, 0);
}

void ZMathOutput::NewTreePosition(ZPositionHandle* handle, int keepPath) {
  makeTreePosition<ZMathTreePosition>(handle, this, keepPath);
}

void ZMathOutput::NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) {
  if (selectedOnly && SelectionState() == SELECTION_NONE) {
    handle->Clear();
    return;
  }
  makeOffsetPosition<ZMathOffsetPosition>(handle, this, keepPath);
}

void ZMathOutput::PlaceCaret(ZMark* caret, int atStart) {
  if (atStart) {
    caret->Set(this, 0);
    return;
  }
  caret->Set(this, MARK_MATH_END);
}

int ZMathOutput::MouseButtonDown(ZMouseEvent* event) {
  if (event->button != 1) return 0;
  // A double click toggles between the whole region and nothing; a partial selection grows to the
  // whole. The press counts as handled even when it is a single click.
  if (event->clicks == 2) SetSelectedAll(SelectionState() == SELECTION_WHOLE ? SELECTION_NONE : SELECTION_WHOLE);
  return 1;
}

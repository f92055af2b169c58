// Execution groups: input collected and submitted, kernel output laid into the group.
#include "worksheet/model/exec_group.h"

#include <cstring>
#include <string>

#include "formatter/limits.h"
#include "formatter/records.h"
#include "formatter/render.h"
#include "kernel/arena/arena.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/iface/interface.h"
#include "kernel/parse/printer.h"
#include "kernel/plotconv/plotconv.h"
#include "kernel/plotlaunch/plotlaunch.h"
#include "kernel/plotlink/plotlink.h"
#include "tty/help/query.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/view_context.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

// Carries an execution group from its typed input to the results shown under it. Execute gathers
// the children's text, sets pending_ and submits it to the document's session; results return
// through BeginResult, Receive and EndInput, which open an undo group, place each record, then
// move the caret on and close the undo group. ready_ tells EndInput whether the caret may leave,
// and incomplete input or a positioned error clears it. While the session names an answering
// group, records go to that group instead. Sizes of removed plots wait in plotSizes_ for the plots
// that replace them.
constexpr unsigned WARNING_PRINT_FLAGS = PRINT_DISPLAY;
constexpr unsigned MESSAGE_PRINT_FLAGS = PRINT_NESTED_QUOTES;
constexpr int PLOT_2D = 2;
constexpr int PLOT_3D = 3;
// Echo values that echo nothing, and the one that echoes only into a redirect file.
constexpr int ECHO_INTO_FILE = 1;

// The interface variables of a document without a kernel connection.
InterfaceSettings& defaultSettings() {
  // One object, built on first use and shared by the groups that have no variables of their own,
  // so a change made through one of them is seen by the others.
  static InterfaceSettings settings;
  return settings;
}

// The inline plot the worksheet's plot device made last; cleared before every plot.
ZElement* current_inline_plot = nullptr;

// Null both for an element outside a document and for a document without a session; callers test
// the result before use.
ZExecSession* sessionOf(ZElement* element) {
  ZDocument* document = element->GetDocument();
  return document != nullptr ? document->GetExecSession() : nullptr;
}

// The "Typeset Input" setting: new groups take 2-D math input.
constexpr const char* SETTINGS_WORKSHEETS = "Worksheets";
constexpr const char* SETTING_TYPESET_INPUT = "Typeset Input";

bool typesetInputWanted() {
  ZSettingsStore* settings = applicationServices().settings;
  return settings != nullptr && settings->GetInt(SETTINGS_WORKSHEETS, SETTING_TYPESET_INPUT) != 0;
}

// Switches the "Typeset Input" setting off for a scope.
class TypesetInputOff {
 public:
  TypesetInputOff() : settings_(applicationServices().settings) {
    if (settings_ == nullptr) return;
    // saved_ stays 0 when there is no store or the setting was already off, and the destructor
    // then writes nothing. Otherwise the exact old value is put back, also when the scope is left
    // by an exception.
    saved_ = settings_->GetInt(SETTINGS_WORKSHEETS, SETTING_TYPESET_INPUT);
    if (saved_ != 0) settings_->SetInt(SETTINGS_WORKSHEETS, SETTING_TYPESET_INPUT, 0);
  }
  ~TypesetInputOff() {
    if (settings_ != nullptr && saved_ != 0) settings_->SetInt(SETTINGS_WORKSHEETS, SETTING_TYPESET_INPUT, saved_);
  }
  TypesetInputOff(const TypesetInputOff&) = delete;
  TypesetInputOff& operator=(const TypesetInputOff&) = delete;

 private:
  ZSettingsStore* settings_;
  int saved_ = 0;
};

// A paragraph holding one empty active input region: 2-D math input when typeset is set.
std::unique_ptr<ZParagraph> inputParagraph(const char* prompt, bool typeset = false) {
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, prompt);
  if (typeset)
    paragraph->InsertChild(std::make_unique<ZMathInput>(1, ""), nullptr, INSERT_AFTER);
  else
    paragraph->InsertChild(std::make_unique<ZInputRegion>(1, ""), nullptr, INSERT_AFTER);
  return paragraph;
}

std::unique_ptr<ZText> outputText(const std::string& text) {
  return std::make_unique<ZText>(OUTPUT_TEXT_CHAR_STYLE, text.c_str(), static_cast<int>(text.size()));
}

// A one-word positive integer's value, or 0.
int positiveInteger(Dag d) {
  // Length 2 is the header word plus one value word. Zero, a longer integer and a value above
  // 0x7fffffff all give 0, which callers read as "no number".
  if (!d || d.type() != INTPOS || d.length() != 2) return 0;
  const Word value = d[1];
  return value > 0 && value <= 0x7fffffff ? static_cast<int>(value) : 0;
}

// The character position of a message record (an expression sequence of a positive integer and
// the message), or 0.
int messagePosition(Dag d) {
  // Length 3 is the header plus two operands, and the position is operand 1. A sequence of another
  // length carries no position here.
  if (!d || d.type() != EXPSEQ || d.length() != 3) return 0;
  return positiveInteger(d.op(1));
}

void appendChar(void* cookie, int c) { static_cast<std::string*>(cookie)->push_back(static_cast<char>(c)); }
int appendCell(void* cookie, int c) {
  appendChar(cookie, c);
  return 0;
}
void ignorePrintError(void*, const char*) {}

// The caret of the element's window, or its view when it has no caret of its own.
void placeCaret(ZElement* near, ZElement* element, int offset) {
  if (ZCaret* caret = near->GetCaret())
    caret->Set(element, offset);
  else if (ZViewContext* view = near->GetView())
    view->PlaceCaretAt(element, offset);
}

void scrollCaretIntoView(ZElement* element, int scroll) {
  ZCaret* caret = element->GetCaret();
  ZDocumentWindow* window = element->GetDocumentWindow();
  if (caret != nullptr && window != nullptr && scroll) window->ShowRect(caret->GetRect(), 0);
}

// Whether the element is the container or lies inside it.
bool holds(const ZElement* container, const ZElement* element) {
  // The walk begins with the element itself, so a container holds itself; a null element gives
  // false.
  for (; element != nullptr; element = element->GetParent())
    if (element == container) return true;
  return false;
}

bool isPlotType(int type) {
  return type == ELEMENT_INLINE_PLOT || type == ELEMENT_PLOT_2D || type == ELEMENT_PLOT_3D;
}

// What the plot launcher's error routine was told.
struct PlotFailure {
  // The failure flag is separate from the message because a failure may come with an empty or null
  // message.
  std::string message;
  bool failed = false;
};
Dag keepPlotFailure(void* context, const char* message) {
  auto* failure = static_cast<PlotFailure*>(context);
  failure->failed = true;
  // The text is copied, so it outlives whatever buffer the launcher passed in. The context must be
  // the PlotFailure that PlotOutput handed to plot_entry.
  failure->message = message != nullptr ? message : "";
  return NULL_DAG;
}

// The message of the kernel error a conversion raised.
std::string* conversion_message = nullptr;
// The error hook takes no context argument, so the target string is reached through a file-level
// pointer. It is set only while convertsAsPlot runs a conversion, which means one conversion at a
// time.
void keepConversionMessage(const char* message) {
  if (conversion_message != nullptr) *conversion_message = message != nullptr ? message : "";
}

// Whether the plot structure converts; the conversion's message when it does not. Interrupts
// and system errors go on to the caller's frame.
bool convertsAsPlot(Dag plot, int dimension, std::string* message) {
  Arena* arena = arena_create(ARENA_ALIGN8, "plot");
  if (arena == nullptr) {
    *message = "no memory for the plot";
    return false;
  }
  // The arena goes in a destructor so that it is destroyed on all ways out, including the rethrow
  // below.
  struct Release {
    Arena* arena;
    ~Release() { arena_destroy(arena); }
  } release{arena};
  conversion_message = message;
  try {
    FrameScope frame;
    ErrorHookScope hook(keepConversionMessage);
    plot_convert(plot, dimension, arena);
    conversion_message = nullptr;
    return true;
  } catch (const KernelUnwind& unwind) {
    // The pointer is cleared before anything else, since it refers to the caller's string and must
    // not outlive this call. Only an ordinary kernel error becomes a false result.
    conversion_message = nullptr;
    if (unwind.code != UNWIND_ERROR) throw;
  }
  return false;
}

// A plot element's size as it is shown.
ZExtent plotExtent(ZElement* plot) {
  // The ascent is left at 0 because RemoveOutput reads just the width and height.
  if (auto* fixed = dynamic_cast<ZFixedPlotElement*>(plot)) return ZExtent{fixed->PlotWidth(), fixed->PlotHeight(), 0};
  ZExtent extent;
  plot->GetExtent(&extent);
  return extent;
}

}  // namespace

// ---- Construction ----

ZExecGroup::ZExecGroup() = default;

ZExecGroup::ZExecGroup(const char* prompt) {
  InsertChild(inputParagraph(prompt, typesetInputWanted()), nullptr, INSERT_AFTER);
}

ZExecGroup::ZExecGroup(std::unique_ptr<ZElement> child) {
  if (child != nullptr) InsertChild(std::move(child), nullptr, INSERT_AFTER);
}

// Takes nothing from the source, so a copy does not inherit a pending submission or saved plot
// sizes. Clone relies on this and adds the children itself afterwards.
ZExecGroup::ZExecGroup(const ZExecGroup&) : ZGroup(), ZKernelOutputSink() {}

ZExecGroup::~ZExecGroup() { DeleteAllChildren(); }

std::unique_ptr<ZElement> ZExecGroup::Clone() const {
  auto copy = std::make_unique<ZExecGroup>(*this);
  CopyChildrenTo(copy.get());
  return copy;
}

// The owner is kept because this group starts without a parent and Receive needs a way to the root
// it will be inserted under.
ZSessionExecGroup::ZSessionExecGroup(ZDocument* owner) : ZExecGroup(static_cast<const char*>(nullptr)), owner_(owner) {}

// ---- Element operations ----

int ZExecGroup::Perform(int code, void* a, void* b) {
  ZCaret* caret = GetCaret();
  // True only when the caret stands on the group itself, not on something inside it.
  const bool caretOnGroup = caret != nullptr && caret->Element() == this;
  switch (code) {
    case CMD_ENTER: {
      // Enter with the caret on the group opens an empty group in front of it and runs nothing.
      if (caretOnGroup && SelectionState() == SELECTION_NONE) {
        ZElement* made = InsertSibling(std::make_unique<ZExecGroup>(static_cast<const char*>(nullptr)), INSERT_BEFORE);
        PutCaretOnInput(made);
        return 1;
      }
      ZExecSession* session = sessionOf(this);
      // While the kernel waits for a line, the text is an answer and not a statement, so it
      // bypasses Execute and its pending_ check.
      if (session != nullptr && session->IsReadLineWaiting()) {
        if (session->ReplacesOutput()) RemoveOutput();
        AnswerReadLine(GetDocument());
        return 1;
      }
      ZDocument* document = GetDocument();
      // With a busy kernel Enter is still reported as handled, but nothing is submitted or queued.
      // The 1 lets an empty group be submitted too.
      if (document != nullptr && document->IsKernelIdle()) Execute(1);
      return 1;
    }
    case CMD_DELETE: {
      if (SelectionState() == SELECTION_WHOLE) return Perform(CMD_DELETE_PARAGRAPH, a, b);
      if (SelectionState() != SELECTION_NONE) return 0;
      ZElement* parent = GetParent();
      if (!caretOnGroup || parent == nullptr) return 1;
      // Dissolved: the children take the group's place.
      ZHoldUpdates hold(GetDocument());
      // The children must leave before the group is deleted, because its destructor deletes those
      // it still has. After DeleteChild this object is gone, so nothing below may touch a member.
      MoveChildren(0, ChildCount(), parent, this, INSERT_AFTER);
      parent->DeleteChild(this);
      return 1;
    }
    case CMD_DELETE_PARAGRAPH: {
      ZElement* parent = GetParent();
      if (parent == nullptr) return 0;
      // The caret is moved away first, as it may stand on an element that is about to be deleted
      // with the group.
      if (caret != nullptr) caret->Relocate();
      parent->DeleteChild(this);
      return 1;
    }
    case CMD_JOIN_GROUPS:
      JoinWithSibling(INSERT_AFTER);
      return 1;
    case CMD_SPLIT_GROUP:
      if (caret != nullptr) SplitAtCaret(caret);
      return 1;
    default:
      return ZGroup::Perform(code, a, b);
  }
}

void ZExecGroup::Write(ZVisitRecord* record) {
  // In a walk limited to the selection, a group with no selected part writes neither its start nor
  // its end, which keeps the two paired.
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE)
    WriteRecordStart(record);
  else if (phase == VISIT_PHASE_AFTER)
    WriteRecordEnd(record);
}

void ZExecGroup::WriteLatex(ZVisitRecord* record) {
  auto* latex = static_cast<ZVisitLatexExport*>(record);
  if (latex->writer == nullptr) return;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE) {
    latex->writer->StartLine("\\begin{orvexgroup}\n");
    latex->writer->SetInGroup(1);
    // The item count restarts with each group, and the in-group state is switched off again in the
    // after phase. The cast relies on this walk being started with a LaTeX export record.
    latex->writer->SetGroupItemCount(0);
  } else if (phase == VISIT_PHASE_AFTER) {
    latex->writer->PutString("\\end{orvexgroup}\n");
    latex->writer->SetInGroup(0);
  }
}

ZElement* ZExecGroup::SplitAt(int index) {
  // Index 0 or below would leave nothing in front, so the group is returned unsplit, as it is
  // without a parent or past the last child. With 5 children and index 2, two stay and three move
  // to the new group.
  if (index <= 0) return this;
  ZElement* parent = GetParent();
  if (parent == nullptr || index > ChildCount()) return this;
  ZHoldUpdates hold(GetDocument());
  // The default constructor adds no input paragraph, so the new group holds exactly the children
  // moved into it.
  auto made = std::make_unique<ZExecGroup>();
  ZExecGroup* rest = made.get();
  MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
  parent->InsertChild(std::move(made), this, INSERT_AFTER);
  MarkNeedsLayout();
  rest->MarkNeedsLayout();
  return rest;
}

void ZExecGroup::VisitExecute(ZVisitRecord* record) {
  ZDocument* document = GetDocument();
  if (document != nullptr && document->IsInterrupted()) {
    // The interrupt is used up here: the flag is reset, the walk stops before this group runs, and
    // a later walk starts normally.
    document->SetInterrupted(0);
    record->status |= VISIT_STOP;
    return;
  }
  // Cleared so that EndInput leaves the caret alone while a walk runs one group after another.
  // Execute(0) skips groups with no text.
  ready_ = 0;
  Execute(0);
  record->status |= VISIT_SKIP_CHILDREN;
}

void ZExecGroup::VisitRemoveOutput(ZVisitRecord* record) {
  RemoveOutput();
  record->status |= VISIT_SKIP_CHILDREN;
}

void ZExecGroup::VisitCollectGroups(ZVisitRecord* record) {
  auto* collect = static_cast<ZVisitCollectGroups*>(record);
  // A link left from an earlier collection is dropped first. Collecting A, B and C with linkAll
  // gives A to B to C with last at C; without it, first and last both stay at A and no links are
  // made.
  nextInCollection = nullptr;
  if (collect->first == nullptr) {
    collect->first = this;
  } else if (collect->linkAll) {
    if (auto* last = dynamic_cast<ZExecGroup*>(collect->last)) last->nextInCollection = this;
  }
  if (collect->linkAll || collect->last == nullptr) collect->last = this;
  record->status |= VISIT_SKIP_CHILDREN;
}

// ---- Input ----

InterfaceSettings* ZExecGroup::Settings() {
  ZDocument* document = GetDocument();
  void* variables = document != nullptr ? document->GetInterfaceVariables() : nullptr;
  // Never null, so callers use the result unchecked. The document hands its variables over untyped
  // and they must be an InterfaceSettings.
  return variables != nullptr ? static_cast<InterfaceSettings*>(variables) : &defaultSettings();
}

std::FILE* ZExecGroup::RedirectFile() {
  ZExecSession* session = sessionOf(this);
  return session != nullptr ? session->RedirectFile() : nullptr;
}

void ZExecGroup::GetInputText(ZString& text) {
  ZDocument* document = GetDocument();
  ZExecSession* session = document != nullptr ? document->GetExecSession() : nullptr;
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    ZElement* child = ChildAt(i);
    if (child == nullptr) continue;
    ZString part;
    child->CollectInputText(part);
    const char* chars = part.Chars();
    int at = 0;
    while (at < part.Length() && static_cast<unsigned char>(chars[at]) < 33) ++at;
    // A child whose first visible character is a question mark is a help query and not input. It
    // is taken so only with a window and a session, and during a waiting read-line only if that
    // read accepts help.
    const bool help = at < part.Length() && chars[at] == '?' && document != nullptr &&
                      document->GetDocumentWindow() != nullptr && session != nullptr &&
                      (!session->IsReadLineWaiting() || session->ReadLineTakesHelp());
    if (!help) {
      text.Append(chars, part.Length());
      continue;
    }
    // The query without its line end; the blanks keep later positions where the user sees them.
    std::string query(chars + at, static_cast<std::size_t>(part.Length() - at));
    while (!query.empty() && (query.back() == '\n' || query.back() == '\r')) query.pop_back();
    const char* topic = nullptr;
    const char* section = nullptr;
    help_parse_query(query.c_str(), &topic, &section);
    // Reading the input therefore has an effect: each call that meets a query opens its page,
    // including the call made by CheckInputParses.
    session->OpenHelpPage(topic, section);
    // "?sin" with a line end is replaced by five blanks. The text is then not empty, so Execute
    // submits it even without force.
    text.Append(std::string(static_cast<std::size_t>(part.Length()), ' ').c_str());
  }
}

// Answers 0 only when a statement is incomplete. A statement that fails in another way gives 1, as
// does running out of memory for the arena.
int ZExecGroup::CheckInputParses() {
  ZString text;
  GetInputText(text);
  const char* chars = text.Chars();
  const int length = text.Length();
  int position = 0;
  // The statements are only looked at: they go into an arena of their own, released at once.
  Arena* arena = arena_create(0, "input check");
  if (arena == nullptr) return 1;
  struct Release {
    Arena* arena;
    ~Release() { arena_destroy(arena); }
  } release{arena};
  while (position < length) {
    int consumed = 0;
    int incomplete = 0;
    // Only looks ahead for a blank rest, which ends the check. Parsing still starts at position,
    // so consumed is counted from there: statements taking 5 and 7 characters move position from 0
    // to 5 to 12.
    int at = position;
    while (at < length && static_cast<unsigned char>(chars[at]) <= ' ') ++at;
    if (at == length) break;
    Dag statement = ZInputParser::Parse(chars + position, nullptr, nullptr, &consumed, &incomplete, nullptr,
                                        nullptr, arena, true);
    // Frees the statement just parsed before the next one. From here on the handle may be tested
    // for null but not followed.
    arena_release(arena);
    if (!statement) return incomplete ? 0 : 1;
    // A parse that used no characters would repeat forever at the same position.
    if (consumed <= 0) break;
    position += consumed;
  }
  return 1;
}

int ZExecGroup::EchoWanted() {
  InterfaceSettings* settings = Settings();
  // quiet overrides every echo value. After it, 0, 2 and 3 never echo, 1 echoes only while output
  // is redirected, and other values such as 4 echo to file or worksheet alike.
  if (settings->quiet) return 0;
  switch (settings->echo) {
    case 0:
    case 2:
    case 3:
      return 0;
    case ECHO_INTO_FILE:
      return RedirectFile() != nullptr ? 1 : 0;
    default:
      return 1;
  }
}

void ZExecGroup::Execute(int force) {
  ZString text;
  GetInputText(text);
  if (EchoWanted()) {
    if (std::FILE* file = RedirectFile()) {
      std::fputs(Settings()->prompt, file);
      std::fputs(text.Chars(), file);
    } else {
      auto paragraph = std::make_unique<ZParagraph>(OUTPUT_STYLE_TEXT, nullptr);
      paragraph->InsertChild(outputText(text.Chars()), nullptr, INSERT_AFTER);
      AddOutput(std::move(paragraph), 1);
    }
  }
  // Empty text runs only when forced. A group already submitted is not submitted again until
  // EndInput or ClearPending resets pending_.
  if ((text.Length() == 0 && !force) || pending_) return;
  ZExecSession* session = sessionOf(this);
  if (session == nullptr) return;
  // Set before the call, because results may arrive while SubmitInput is still running; set
  // afterwards, it would undo the reset made by EndInput and block the group.
  pending_ = 1;
  const std::string copy(text.Chars(), static_cast<std::size_t>(text.Length()));
  session->SubmitInput(this, copy.c_str());
}

void ZExecGroup::AnswerReadLine(ZDocument* document) {
  if (document == nullptr) return;
  ZExecSession* session = document->GetExecSession();
  if (session == nullptr) return;
  // The busy state set here is taken back by AdvanceCaret.
  if (ZViewContext* view = document->GetView()) view->SetBusy(1);
  ZString text;
  GetInputText(text);
  session->AnswerReadLine(text.Chars());
  // From now on Receive and EndInput of the group that asked work on this one, so what follows the
  // answer appears where the user typed it.
  session->SetAnsweringGroup(this);
}

// ---- Output ----

void ZExecGroup::AddOutput(std::unique_ptr<ZElement> element, int scroll) {
  if (element == nullptr) return;
  const int type = element->GetType();
  // The group holds output as paragraphs, so a bare element gets a plain one around it.
  if (type != ELEMENT_PARAGRAPH && type != ELEMENT_OUTPUT_PARAGRAPH) {
    auto wrapped = std::make_unique<ZParagraph>(PARA_NORMAL, nullptr);
    wrapped->InsertChild(std::move(element), nullptr, INSERT_AFTER);
    element = std::move(wrapped);
  }
  // Redirected output never enters the tree: the text children are written, each child ends with a
  // line end, and the element is destroyed on return.
  if (std::FILE* file = RedirectFile()) {
    const int n = element->ChildCount();
    for (int i = 0; i < n; ++i) {
      ZElement* child = element->ChildAt(i);
      if (child->GetType() == ELEMENT_TEXT && child->GetTextChars() != nullptr)
        std::fwrite(child->GetTextChars(), 1, static_cast<std::size_t>(child->GetTextLength()), file);
      std::fputc('\n', file);
    }
    return;
  }
  // This mark is what RemoveOutput looks for later; without it the paragraph would stay as if the
  // user had written it.
  element->SetOutput(1);
  ZElement* added = InsertChild(std::move(element), nullptr, INSERT_AFTER);
  if (added == nullptr) return;
  // The caret follows the newest output so that scrolling brings it into view. AdvanceCaret later
  // moves it to an input.
  if (ZCaret* caret = GetCaret()) {
    ZElement* leaf = added->FirstLeaf();
    caret->Set(leaf != nullptr ? leaf : added, 0);
    scrollCaretIntoView(this, scroll);
  }
}

std::unique_ptr<ZElement> ZExecGroup::MakeMathOutput(Dag dag) {
  // A fresh result: its first layout reports the %-labels it made.
  auto region = std::make_unique<ZMathOutput>(dag, OUTPUT_MATH_CHAR_STYLE);
  region->MarkFresh();
  return region;
}

ZParagraph* ZExecGroup::MathParagraph() {
  const int n = ChildCount();
  for (int i = 0; i < n; ++i) {
    auto* output = dynamic_cast<ZOutputParagraph*>(ChildAt(i));
    // RemoveOutput empties these paragraphs instead of deleting them, so a rerun fills the first
    // empty one in place and a new one is made only when none is left.
    if (output != nullptr && output->IsOutput() && output->MathOutput() == nullptr) {
      // Cleared by the last removal; layout may have given it an empty text since.
      output->Clear();
      return output;
    }
  }
  // In the group before its result, so that the paragraph can draw the document's next label.
  auto made = std::make_unique<ZOutputParagraph>(OUTPUT_STYLE_MATH);
  made->SetOutput(1);
  return static_cast<ZParagraph*>(InsertChild(std::move(made), nullptr, INSERT_AFTER));
}

std::string ZExecGroup::CharacterCells(Dag dag, int style) {
  InterfaceSettings* settings = Settings();
  FmtSettings cells{};
  fmt_default_settings(FMT_DEVICE_CHARS, &cells, settings);
  const bool redirected = RedirectFile() != nullptr;
  // The screen size from the settings holds for a redirect file or when there is no device; a
  // worksheet measures its own page below.
  cells.width = settings->screenwidth;
  cells.height = settings->screenheight;
  ZOutputDevice* device = GetDevice();
  if (!redirected && device != nullptr) {
    // The font is selected before measuring, so that the cell counts fit the font the output is
    // shown in. A width of 800 with margins of 40 and an M of 9 gives 720 / 9 = 80 columns.
    device->SelectFont(OUTPUT_TEXT_CHAR_STYLE, style, NO_STYLE, 0);
    const int em = device->CharWidth('M');
    const ZFontMetrics* metrics = device->GetFontMetrics();
    if (em > 0) cells.width = (device->Width() - device->LeftMargin() - device->RightMargin()) / em;
    if (metrics != nullptr && metrics->height > 0)
      cells.height = (device->Height() - device->TopMargin() - device->BottomMargin()) / metrics->height;
  }
  std::string text;
  fmt_print_chars(dag, &cells, appendCell, nullptr, 0, &text);
  // The paragraph ends the line itself, so a final line end would show as an empty line in the
  // worksheet.
  if (!redirected && !text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void ZExecGroup::ShowOutputError(const char* text) {
  auto paragraph = std::make_unique<ZParagraph>(OUTPUT_STYLE_ERROR, nullptr);
  paragraph->InsertChild(outputText(text != nullptr ? text : ""), nullptr, INSERT_AFTER);
  AddOutput(std::move(paragraph), 1);
}

// Returns null when there is nothing to place: the plot failed and its error has already been
// shown, or it produced neither an element nor text. PlaceOutput then simply returns.
std::unique_ptr<ZElement> ZExecGroup::PlotOutput(Dag dag, int kind, int* style, int* scroll) {
  InterfaceSettings* settings = Settings();
  const bool terminal = std::strcmp(settings->plotoutput, "terminal") == 0;
  const bool inlineDevice =
      std::strcmp(settings->plotdevice, "inline") == 0 || std::strcmp(settings->plotdevice, "gdi") == 0;
  PlotFailure failure;
  std::string collected;
  // Emptied first so that an element from an earlier plot cannot be taken for this one's.
  current_inline_plot = nullptr;
  std::unique_ptr<ZElement> inlinePlot;
  const int dimension = kind == OUTPUT_PLOT3D ? PLOT_3D : PLOT_2D;
  const bool ran = runInErrorFrame([&] {
    if (inlineDevice && plot_device_is_external(settings->plotdevice)) {
      // No plot view is registered for the worksheet's own device (the model alone): of the
      // plot it needs only that it converts, and a fixed-size element stands in for it.
      if (!convertsAsPlot(dag, dimension, &failure.message)) {
        failure.failed = true;
        return;
      }
      inlinePlot = std::make_unique<ZFixedPlotElement>(ELEMENT_INLINE_PLOT);
      current_inline_plot = inlinePlot.get();
      return;
    }
    // Terminal plots are printed as characters, so they are caught in a temporary file that
    // disappears when it is closed.
    std::FILE* capture = terminal ? std::tmpfile() : nullptr;
    if (terminal && capture == nullptr) {
      failure.failed = true;
      failure.message = "cannot open plot output";
      return;
    }
    if (!plot_entry(dag, nullptr, keepPlotFailure, 0, settings, dimension, &failure, capture)) failure.failed = true;
    // A device drawn by the worksheet itself left its element in the pending slot.
    inlinePlot = takePendingPlotElement();
    if (inlinePlot != nullptr) current_inline_plot = inlinePlot.get();
    if (capture != nullptr) {
      std::fflush(capture);
      // A stream that was written must be flushed and repositioned before it can be read.
      std::rewind(capture);
      int c;
      while ((c = std::fgetc(capture)) != EOF) collected.push_back(static_cast<char>(c));
      std::fclose(capture);
    }
  });
  if (!ran) {
    reportCommandFailure(EXEC_PLOT_OPERATION);
    failure.failed = true;
  }
  if (failure.failed) {
    // The error text replaces anything captured before the failure, so no half-drawn plot is
    // shown.
    collected = std::string(EXEC_PLOT_ERROR_PREFIX) + failure.message;
    current_inline_plot = nullptr;
    ShowOutputError(collected.c_str());
    return nullptr;
  }
  if (current_inline_plot != nullptr) {
    auto* plot = dynamic_cast<ZSizedPlot*>(inlinePlot.get());
    if (!plotSizes_.empty()) {
      const PlotSize size = plotSizes_.front();
      // Sizes are used in the order the old plots were removed, so the first new plot gets the
      // first old size. The entry is dropped even if this plot cannot be sized, which keeps later
      // plots matched with their own.
      plotSizes_.pop_front();
      if (plot != nullptr) plot->SetExtent(ZExtent{size.width, size.height, size.height});
    }
    current_inline_plot = nullptr;
    *style = OUTPUT_STYLE_PLOT;
    *scroll = 0;
    return inlinePlot;
  }
  if (collected.empty()) return nullptr;
  while (!collected.empty() && collected.back() == '\n') collected.pop_back();
  *style = OUTPUT_STYLE_TEXT;
  return outputText(collected);
}

void ZExecGroup::PlaceOutput(Dag dag, int kind) {
  InterfaceSettings* settings = Settings();
  const bool redirected = RedirectFile() != nullptr;
  std::unique_ptr<ZElement> element;
  std::unique_ptr<ZParagraph> made;
  ZParagraph* paragraph = nullptr;
  int scroll = 1;
  int style = 0;
  switch (kind) {
    case OUTPUT_MATH: {
      // prettyprint 2 and 3 ask for typeset math; a redirect file can hold only characters, so it
      // gets the text form.
      const bool typeset = (settings->prettyprint == 2 || settings->prettyprint == 3) && !redirected;
      if (typeset) {
        if (dag_is_null_value(dag)) return;
        // The typeset branch: the math output region takes the label of the paragraph it goes in.
        element = MakeMathOutput(dag);
        if (element != nullptr) {
          // The paragraph is already in the group, so breaking here leaves made empty and
          // AddOutput is not called for it. If none could be made, the result falls through to
          // character output.
          paragraph = MathParagraph();
          if (paragraph != nullptr) break;
        }
      }
      style = OUTPUT_STYLE_TEXT;
      element = outputText(CharacterCells(dag, style));
      break;
    }
    case OUTPUT_WARNING:
    case OUTPUT_ERROR:
    case OUTPUT_DIAGNOSTIC:
    case OUTPUT_TEXT:
    case OUTPUT_INCOMPLETE: {
      style = kind == OUTPUT_ERROR        ? OUTPUT_STYLE_ERROR
              : kind == OUTPUT_DIAGNOSTIC ? OUTPUT_STYLE_DIAGNOSTIC
              : kind == OUTPUT_TEXT       ? OUTPUT_STYLE_TEXT_RECORD
                                          : OUTPUT_STYLE_WARNING;
      Dag printed = dag;
      if (kind == OUTPUT_WARNING || kind == OUTPUT_ERROR || kind == OUTPUT_INCOMPLETE)
        if (dag && dag.type() == EXPSEQ && dag.length() >= 3 && positiveInteger(dag.op(1)) > 0)
          printed = dag.op(dag.length() - 1);
      std::string text = kind == OUTPUT_WARNING || kind == OUTPUT_INCOMPLETE ? EXEC_WARNING_PREFIX : "";
      if (kind == OUTPUT_WARNING)
        print_linear(printed, appendChar, ignorePrintError, 0, WARNING_PRINT_FLAGS, &text);
      else
        print_linear_seq(printed, "", appendChar, ignorePrintError, 0, MESSAGE_PRINT_FLAGS, &text);
      element = outputText(text);
      break;
    }
    case OUTPUT_PLOT2D:
    case OUTPUT_PLOT3D:
      element = PlotOutput(dag, kind, &style, &scroll);
      if (element == nullptr) return;
      break;
    default:
      return;
  }
  if (paragraph == nullptr) {
    made = std::make_unique<ZParagraph>(style, nullptr);
    paragraph = made.get();
  }
  ZElement* placed = paragraph->InsertChild(std::move(element), nullptr, INSERT_AFTER);
  if (made != nullptr) {
    AddOutput(std::move(made), scroll);
  } else if (placed != nullptr) {
    // The existing math paragraph did not pass through AddOutput, so the caret move and the
    // scrolling are repeated here.
    if (ZCaret* caret = GetCaret()) caret->Set(placed, 0);
    scrollCaretIntoView(this, scroll);
  }
  if (ZDocument* document = GetDocument()) document->BroadcastOp57();
}

void ZExecGroup::RemoveOutput() {
  ZDocument* document = GetDocument();
  {
    ZHoldUpdates hold(document);
    ZOutputDevice* device = GetDevice();
    const ZRatio zoom = device != nullptr ? device->GetZoom() : ZRatio{};
    // No step in the loop header: after a deletion the next child has slid to index i, and only
    // the branches that keep a child advance.
    for (int i = 0; i < ChildCount();) {
      ZElement* child = ChildAt(i);
      bool input = false;
      if (child->GetType() == ELEMENT_PARAGRAPH || child->GetType() == ELEMENT_OUTPUT_PARAGRAPH) {
        const int n = child->ChildCount();
        for (int j = 0; j < n; ++j) {
          ZElement* leaf = child->ChildAt(j);
          if (isPlotType(leaf->GetType())) {
            const ZExtent extent = plotExtent(leaf);
            const int numerator = zoom.numerator > 0 ? zoom.numerator : 1;
            // Stored without the zoom, so the size stays right if the zoom changes before the
            // rerun: 300 at zoom 3/2 is kept as 300 * 2 / 3 = 200.
            plotSizes_.push_back(PlotSize{extent.width * zoom.denominator / numerator,
                                          extent.height * zoom.denominator / numerator});
          } else if (leaf->IsActiveInput()) {
            input = true;
          }
        }
      }
      // A paragraph with active input is kept even when it is marked as output, so that removal
      // never takes what the user typed.
      if (!child->IsOutput() || input) {
        ++i;
        continue;
      }
      // A caret on the output going away finds its place again instead of keeping a freed
      // element (the execute broadcast leaves it on the last result).
      if (ZCaret* caret = GetCaret(); caret != nullptr && holds(child, caret->GetElement())) caret->Relocate();
      if (auto* output = dynamic_cast<ZOutputParagraph*>(child)) {
        // Emptied but kept, which lets MathParagraph use it again for the next result.
        output->Clear();
        ++i;
      } else {
        DeleteChild(child);
      }
    }
  }
  if (ZDocumentWindow* window = GetDocumentWindow()) window->Invalidate(nullptr);
}

void ZExecGroup::PutCaretOnInput(ZElement* group) {
  if (group == nullptr) return;
  ZElement* input = group->FirstActiveInput();
  // A group without active input still gets the caret, on its first leaf; one without leaves keeps
  // the caret where it was.
  if (input == nullptr) input = group->FirstLeaf();
  if (input == nullptr) return;
  placeCaret(this, input, 0);
}

ZElement* ZExecGroup::InsertNewGroupAfter(ZElement* after) {
  // The root has no parent and so no place after it; the caller has to accept null.
  ZElement* parent = after->GetParent();
  if (parent == nullptr) return nullptr;
  return parent->InsertChild(std::make_unique<ZExecGroup>(static_cast<const char*>(nullptr)), after, INSERT_AFTER);
}

void ZExecGroup::AdvanceCaret() {
  ZDocument* document = GetDocument();
  if (document == nullptr) return;
  ZExecSession* session = document->GetExecSession();
  ZElement* from = this;
  // After a read-line the search starts from the group that answered. It is reset at once, so the
  // next call starts from its own group again.
  if (session != nullptr && session->AnsweringGroup() != nullptr) {
    from = session->AnsweringGroup();
    session->SetAnsweringGroup(nullptr);
  }
  ZElement* landing = nullptr;
  const bool newGroup = session != nullptr && session->NewGroupAfterExecution();
  if (!newGroup) {
    ZElement* found = from->NextInputAfter();
    if (found != nullptr) {
      // A leaf leads to the paragraph around it and a paragraph stands for itself; other elements
      // give no landing place.
      ZElement* paragraph = found->IsLeaf() ? found->GetParagraph()
                            : found->GetType() == ELEMENT_PARAGRAPH ? found
                                                                    : nullptr;
      auto* landingParagraph = dynamic_cast<ZParagraph*>(paragraph);
      const char* prompt = Settings()->prompt;
      if (landingParagraph != nullptr) {
        // With an ordinary prompt the next input is used and its prompt text is brought up to
        // date, unless it has none. With the debugger prompt only a paragraph already showing that
        // prompt will do, so debugging does not run into the user's next input.
        if (std::strcmp(prompt, EXEC_DEBUGGER_PROMPT) != 0) {
          if (landingParagraph->Prompt() != nullptr) {
            landingParagraph->SetPrompt(prompt);
            landingParagraph->MarkNeedsLayout();
          }
          landing = found;
        } else if (landingParagraph->Prompt() != nullptr &&
                   std::strcmp(landingParagraph->Prompt(), EXEC_DEBUGGER_PROMPT) == 0) {
          landing = found;
        }
      }
    }
  }
  // A READLINE answer is typed as 1-D input.
  if (landing != nullptr && landing->GetType() == ELEMENT_MATH_INPUT && session != nullptr &&
      session->IsReadLineWaiting())
    if (ZElement* linear = static_cast<ZMathInput*>(landing)->ConvertToLinearInput()) landing = linear;
  // Reached when a new group is asked for or no later input was fit: one is inserted behind the
  // starting group.
  if (landing == nullptr) {
    ZElement* group = InsertNewGroupAfter(from);
    if (group != nullptr) {
      landing = group->FirstActiveInput();
      if (landing == nullptr) landing = group->FirstLeaf();
    }
  }
  if (landing != nullptr) placeCaret(landing, landing, 0);
  if (ZViewContext* view = document->GetView()) view->SetBusy(0);
}

// ---- The sink ----

void ZExecGroup::BeginResult() {
  ZDocument* document = GetDocument();
  if (document == nullptr) return;
  // Opened before RemoveOutput so that removing the old output and adding the new undo as one
  // step. EndInput closes it.
  if (ZUndoList* undo = document->GetUndoList()) undo->BeginGroup(EXEC_UNDO_NAME, document->GetCaret(), 0);
  ZExecSession* session = document->GetExecSession();
  // Without a session, old output is replaced.
  if (session == nullptr || session->ReplacesOutput()) RemoveOutput();
}

void ZExecGroup::EndInput() {
  ZDocument* document = GetDocument();
  ZExecSession* session = document != nullptr ? document->GetExecSession() : nullptr;
  // The caret moves before the undo group is closed, so a group inserted by AdvanceCaret belongs
  // to the same undo step and the recorded caret is the final one.
  if (ready_) {
    ZExecGroup* answering = session != nullptr ? session->AnsweringGroup() : nullptr;
    if (answering != nullptr && answering != this)
      answering->AdvanceCaret();
    else
      AdvanceCaret();
  }
  if (session != nullptr) session->SetAnsweringGroup(nullptr);
  if (document != nullptr)
    if (ZUndoList* undo = document->GetUndoList()) undo->EndGroup(document->GetCaret());
  // Both flags return to rest for the next run: the caret may advance again and Execute accepts a
  // new submission.
  ready_ = 1;
  pending_ = 0;
}

void ZExecGroup::ClearPending() { pending_ = 0; }

void ZExecGroup::Receive(Dag dag, int kind) {
  ZDocument* document = GetDocument();
  ZExecSession* session = document != nullptr ? document->GetExecSession() : nullptr;
  // The comparison with this ends the forwarding: the answering group handles the record itself.
  if (session != nullptr && session->AnsweringGroup() != nullptr && session->AnsweringGroup() != this) {
    session->AnsweringGroup()->Receive(dag, kind);
    return;
  }
  ZElement* newInput = nullptr;
  if (kind == OUTPUT_INCOMPLETE) {
    // The fresh input goes in before the message, so the warning follows it. Its caret is set only
    // after PlaceOutput, which puts the caret on the message.
    ZElement* paragraph = InsertChild(inputParagraph(nullptr), nullptr, INSERT_AFTER);
    newInput = paragraph != nullptr ? paragraph->FirstChild() : nullptr;
  }
  const int position = kind == OUTPUT_WARNING || kind == OUTPUT_ERROR ? messagePosition(dag) : 0;
  PlaceOutput(dag, kind);
  if (kind == OUTPUT_INCOMPLETE) {
    if (newInput != nullptr) placeCaret(this, newInput, 0);
    ready_ = 0;
  }
  if (kind == OUTPUT_ERROR && position > 0) {
    // Positions count from 1 and offsets from 0, so position 5 becomes offset 4. Clearing ready_
    // then keeps EndInput from moving the caret away from the error.
    ShowInputOffset(position > 1 ? position - 1 : position);
    ready_ = 0;
  }
}

int ZExecGroup::Finish() {
  {
    // If AdvanceCaret has to insert a group, that group gets linear input whatever the setting
    // says. The inner scope restores the setting before scrolling.
    TypesetInputOff linearInput;
    AdvanceCaret();
  }
  scrollCaretIntoView(this, 1);
  return 0;
}

// ---- The start-up group ----

void ZSessionExecGroup::Receive(Dag dag, int kind) {
  if (GetParent() == nullptr && owner_ != nullptr && owner_->GetRoot() != nullptr) {
    ZExecSession* session = owner_->GetExecSession();
    // The session owns the group until its first record. Ownership then passes to the root, where
    // it becomes the first child, with undo suspended so that the insertion is not recorded.
    std::unique_ptr<ZElement> self = session != nullptr ? session->TakeStartGroup(this) : nullptr;
    if (self != nullptr) {
      ZUndoSuspend suspended;
      ZElement* root = owner_->GetRoot();
      root->InsertChild(std::move(self), root->FirstChild(), INSERT_BEFORE);
    }
    // Runs only on entry into the tree, when the group can reach the document, and opens the undo
    // group that EndInput closes.
    if (GetParent() != nullptr) ZExecGroup::BeginResult();
  }
  ZExecGroup::Receive(dag, kind);
}

void ZSessionExecGroup::EndInput() {
  if (GetParent() != nullptr) {
    ZExecGroup::EndInput();
    return;
  }
  // No output came: the group goes without ever having been in the worksheet.
  ZExecSession* session = owner_ != nullptr ? owner_->GetExecSession() : nullptr;
  std::unique_ptr<ZElement> self = session != nullptr ? session->TakeStartGroup(this) : nullptr;
  // This destroys the object whose method is running, so nothing may follow that uses a member.
  self.reset();
}

// ---- Reading ----

int ZExecGroup::ReadRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZExecGroup> group;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    // Made without an input paragraph, so it holds only what the file supplies.
    group = std::make_unique<ZExecGroup>();
    for (;;) {
      std::unique_ptr<ZElement> child;
      if (!reader.ReadElement(in, &child, group.get(), 0)) break;
      // A record that produced no element is passed over and reading goes on. Children other than
      // sections and paragraphs are dropped.
      if (child == nullptr) continue;
      const int type = child->GetType();
      if (type == ELEMENT_SECTION) {
        group->InsertChild(std::move(child), nullptr, INSERT_AFTER);
      } else if (type == ELEMENT_PARAGRAPH) {
        const ZElement* first = child->FirstChild();
        // A paragraph starting with math output goes through AddOutput to get the output mark, so
        // that the next run can replace it.
        if (first != nullptr && first->GetType() == ELEMENT_MATH_OUTPUT)
          group->AddOutput(std::move(child), 1);
        else
          group->InsertChild(std::move(child), nullptr, INSERT_AFTER);
      }
    }
    if (group->ChildCount() == 0) group.reset();
  });
  if (!read) {
    // After an error the partial group is thrown away and the rest of its record skipped, so
    // reading can continue behind it. The answer is 1 in this case too, and for an empty group;
    // the null result tells the caller.
    group.reset();
    in.SkipRecord();
  }
  *out = std::move(group);
  return 1;
}

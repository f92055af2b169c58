// The sink of launched text: one paragraph per output record in a new execution group, the
// group appended to the root section when the input has been handled.
#include "worksheet/model/launch_sink.h"

#include <string>

#include "kernel/parse/printer.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/text.h"
#include "worksheet/model/view_context.h"

namespace {

// Turns kernel output records into paragraphs of a group the sink owns until the input ends.
// Receive picks a style and a printing mode by kind, prints the expression into a string through
// appendChar, and gives the resulting element to Append, which remembers it in lastOutput_.
// EndInput hands the group to the root section and uses that pointer to place the caret. It then
// destroys the sink, so no call may follow it.
void appendChar(void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); }
void ignoreError(void*, const char*) {}

// A warning's level, or a syntax error's position, in front of the message is not shown.
Dag messageOf(Dag dag) {
  // The length counts the header slot too, so below 3 there are fewer than two operands and
  // nothing to strip. For the sequence (3, "text") the length is 3, op(1) is a one-word non-zero
  // integer and op(2), the text, is returned; with 0 in front the whole sequence is kept.
  if (!dag || dag.type() != EXPSEQ || dag.length() < 3) return dag;
  Dag first = dag.op(1);
  if (first.type() != INTPOS || first.length() != 2 || first[1] == 0) return dag;
  return dag.op(dag.length() - 1);
}

}  // namespace

ZLaunchOutputSink::ZLaunchOutputSink(ZDocument* document) : document_(document) {}

ZLaunchOutputSink::~ZLaunchOutputSink() = default;

void ZLaunchOutputSink::BeginResult() { group_ = std::make_unique<ZExecGroup>(); }

void ZLaunchOutputSink::Append(std::unique_ptr<ZElement> element, int paragraphStyle) {
  if (group_ == nullptr) BeginResult();
  auto paragraph = std::make_unique<ZParagraph>(paragraphStyle);
  paragraph->SetOutput(1);
  // The raw pointer is taken while the paragraph is still at hand; it stays good after the moves
  // because only ownership changes.
  lastOutput_ = paragraph->InsertChild(std::move(element), nullptr, INSERT_AFTER);
  group_->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
}

void ZLaunchOutputSink::Receive(Dag dag, int kind) {
  int style = 0;
  switch (kind) {
    case OUTPUT_WARNING: style = LAUNCH_WARNING_STYLE; break;
    case OUTPUT_ERROR: style = LAUNCH_ERROR_STYLE; break;
    case OUTPUT_DIAGNOSTIC: style = LAUNCH_DIAGNOSTIC_STYLE; break;
    case OUTPUT_TEXT: style = LAUNCH_TEXT_STYLE; break;
    case 10:
    case 11:
      return;
    default:
      Append(std::make_unique<ZMathOutput>(dag, CHAR_2D_OUTPUT), PARA_ORVEX_OUTPUT_LEFT);
      return;
  }
  // The prefix goes in first because printing appends to this same string.
  std::string text = kind == OUTPUT_WARNING ? EXEC_WARNING_PREFIX : "";
  Dag shown = kind == OUTPUT_WARNING || kind == OUTPUT_ERROR ? messageOf(dag) : dag;
  if (kind == OUTPUT_WARNING || kind == OUTPUT_TEXT)
    print_linear(shown, appendChar, ignoreError, 0, PRINT_DISPLAY, &text);
  else
    print_linear_seq(shown, "", appendChar, ignoreError, 0, PRINT_NESTED_QUOTES, &text);
  Append(std::make_unique<ZText>(NO_STYLE, text.c_str(), static_cast<int>(text.size())), style);
}

void ZLaunchOutputSink::EndInput() {
  // Besides telling the user, this guarantees that both group_ and lastOutput_ are set for the
  // steps below.
  if (lastOutput_ == nullptr) Append(std::make_unique<ZText>(NO_STYLE, LAUNCH_NO_OUTPUT), LAUNCH_ERROR_STYLE);
  ZCaret* caret = document_->GetCaret();
  ZDocumentWindow* window = document_->GetDocumentWindow();
  if (ZElement* root = document_->GetRoot()) root->InsertChild(std::move(group_), nullptr, INSERT_AFTER);
  if (caret != nullptr) {
    caret->Set(lastOutput_, -1);
    caret->rectValid = 0;
    if (window != nullptr) {
      window->ShowRect(caret->GetRect(), 0);
      window->ShowCaret();
    }
  }
  delete this;
}

// Must come before EndInput, which deletes the sink.
int ZLaunchOutputSink::Finish() {
  if (ZViewContext* view = document_->GetView()) view->InsertGroup(new ZExecGroup(), INSERT_AFTER, 1);
  return 0;
}

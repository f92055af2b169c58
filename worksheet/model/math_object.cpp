// The math object: its text beside the kernel's answer, execution by a synchronous kernel query,
// its context bar, and its R5MATHOBJ and MATHOBJ records.
#include "worksheet/model/math_object.h"

#include "formatter/records.h"
#include "kernel/core/dag_services.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/algeb.h"
#include "worksheet/model/document.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/kernel_output_sink.h"
#include "worksheet/model/worksheet_reader.h"

namespace {
// Answers a stored text with the kernel's result and draws that result. Entering the object sends
// text_ through the document's session, and an answer that is neither null nor an empty sequence,
// an EXPSEQ of length 1, replaces the expression; text_ itself stays as it was. The context bar
// shows the text, and the two record readers share readObject, which restores text, style and
// expression without asking the kernel.
bool isEmptySequence(Dag dag) { return dag && dag.type() == EXPSEQ && dag.length() == 1; }
}  // namespace

ZMathObject::ZMathObject(const char* text) : text_(text) {}

ZMathObject::ZMathObject(Dag expression) {
  if (expression) ZAlgeb(expression).ToText(&text_);
  SetExpression(expression);
}

// The base starts afresh rather than as a copy, so just the style and expression set here, besides
// the text, carry over from other.
ZMathObject::ZMathObject(const ZMathObject& other) : ZMathOutput(), text_(other.text_) {
  charStyle_ = other.charStyle_;
  SetExpression(other.GetExpression());
}

ZMathObject::~ZMathObject() = default;

std::unique_ptr<ZElement> ZMathObject::Clone() const { return std::make_unique<ZMathObject>(*this); }

int ZMathObject::IsEmpty() const { return text_.Length() == 0 && !GetExpression() ? 1 : 0; }

int ZMathObject::Perform(int code, void* a, void* b) {
  if (code != CMD_ENTER) return ZMathOutput::Perform(code, a, b);
  ZDocument* document = GetDocument();
  ZExecSession* session = document != nullptr ? document->GetExecSession() : nullptr;
  if (session == nullptr || !document->HasKernelLink()) return 0;
  // Tested before the idle check, so an empty text answers 1 even while the kernel is busy.
  if (text_.Length() == 0) return 1;
  // The query's replies share the link with a running computation's: it waits for that.
  if (!document->IsKernelIdle()) return 0;
  Dag answer = session->QueryText(text_.Chars());
  int result = 0;
  // A null or empty answer leaves the earlier expression in place and the result at 0; the layout
  // below runs either way.
  if (answer && !isEmptySequence(answer)) {
    SetExpression(answer);
    result = 1;
  }
  laidOut_ = false;
  if (ZElement* paragraph = GetParent()) paragraph->Layout(nullptr);
  return result;
}

void ZMathObject::UpdateContextBar() {
  ZDocumentWindow* window = GetDocumentWindow();
  ZContextBar* bar = window != nullptr ? window->SetContextBar(MATH_OBJECT_CONTEXT_BAR, this) : nullptr;
  if (bar == nullptr) return;
  if (bar->EntryText() != text_.Chars()) bar->SetEntryText(text_.Chars());
  window->ShowContextBar();
  bar->EnableItem(INPUT_TO_MATH_INPUT, 0);
  bar->CheckItem(INPUT_TOGGLE_ACTIVE, 1);
  bar->EnableItem(INPUT_EXECUTE, 1);
}

// ---- Records ----

void ZMathObject::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  WriteRecordStart(record);
  // Text comes before style here, the reverse of the math input record; readObject relies on it.
  stream->PutQuoted(text_.Chars());
  stream->PutInt(charStyle_);
  stream->PutExpr(holder_ != nullptr ? holder_->copy : DAG_NULLREF);
  WriteRecordEnd(record);
}

namespace {
int readObject(ZInStream& in, std::unique_ptr<ZElement>* out, bool percentIsTilde) {
  std::unique_ptr<ZMathObject> object;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    ZString text;
    int style = CHAR_2D_OUTPUT;
    in.ReadQuoted(text);
    in.ReadInt(style);
    if (style >= FIRST_RUNTIME_STYLE) style = reader.TranslateCharStyle(style);
    Dag expression = DAG_NULLREF;
    in.ReadExpr(expression, EXPR_QUOTED);
    // Unlike a math input record, a null expression is accepted: an object may be saved before it
    // was ever answered.
    if (expression == DEEP_COPY_FAILED) record_stream_raise(STREAM_READ_FAILED);
    // Done before the object is made, because the constructor takes the text as it then stands:
    // "%a+1" becomes "~a+1".
    if (percentIsTilde)
      for (int i = 0; i < text.Length(); ++i)
        if (*text.At(i) == '%') *text.At(i) = '~';
    object = std::make_unique<ZMathObject>(text.Chars());
    object->SetCharStyle(style);
    object->SetExpression(expression);
  });
  if (!read) object.reset();
  in.SkipRecord();
  *out = std::move(object);
  return 1;
}
}  // namespace

int readMathObjectRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) { return readObject(in, out, false); }

int readOldMathObjectRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  return readObject(in, out, true);
}

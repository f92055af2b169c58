// The handlers of the kernel's interface requests for a session document, and the character
// output buffer they share.
#include <cstring>
#include <memory>

#include "kernel/core/names.h"
#include "kernel/parse/printer.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_messages.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace km = kernel_messages;

namespace {

constexpr unsigned LINEAR_PRINT_FLAGS = PRINT_NESTED_QUOTES;
constexpr char LINEAR_INDENT[] = "   ";
// This is also the highest index into the units string of formatByteCount, so a larger count needs
// a longer string there.
constexpr int BYTE_UNITS = 3;  // K, M, G
// Help pages from TEXT output: the paragraph style and the line that ends a paragraph.
constexpr int HELP_TEXT_STYLE = 10;
constexpr char HELP_PARAGRAPH_BREAK[] = "   ";

// The buffer of character output shared by every document.
ZString text_buffer;
// AddText sets this whenever it has appended something, even an empty text. FlushText does nothing
// while it is 0.
int text_pending = 0;

// The cookie is a ZKernelClient pointer that was turned into void*. It must be cast back to that
// type first: a direct cast to ZSessionDocument would skip the pointer adjustment that a base
// class can need.
ZSessionDocument* document_of(void* cookie) {
  return static_cast<ZSessionDocument*>(static_cast<ZKernelClient*>(cookie));
}

// Operand count of an expression sequence of arguments.
std::uint32_t operand_count(Dag args) { return args && args.type() == EXPSEQ ? args.length() - 1 : 0; }

// A null Dag gives false, so handlers can test an operand without a null check of their own before
// they read its text.
bool is_text(Dag d) { return d && (d.type() == STRING || d.type() == NAME); }

struct IndentedText {
  ZString* text;
  bool indent;
};

// The indent goes in after each newline, so it covers the second and later lines of the printed
// text. The first line gets its indent from print_linear_into.
void put_indented(void* cookie, int c) {
  auto* out = static_cast<IndentedText*>(cookie);
  out->text->AppendChar(static_cast<char>(c));
  if (c == '\n' && out->indent) out->text->Append(LINEAR_INDENT);
}

// Printer messages are dropped, so whatever was printed before one stays in the text.
void ignore_print_error(void*, const char*) {}

void print_linear_into(ZString* text, Dag args, int width, bool indent) {
  IndentedText out{text, indent};
  if (indent) text->Append(LINEAR_INDENT);
  print_linear(args, put_indented, ignore_print_error, width, LINEAR_PRINT_FLAGS, &out);
}

// Stands in for the settings of a document that has none, so OnPrint and OnWarning need no branch
// for that case.
InterfaceSettings default_settings;

// An integer of one digit word that is not negative, or -1.
int small_level(Dag d) {
  // Length counts the header word, so 2 means exactly one digit word.
  if (!d || d.type() != INTPOS || d.length() != 2) return -1;
  return static_cast<int>(d[1]);
}

}  // namespace

// The result is a static buffer that the next call overwrites, so use or copy it at once. A plain
// byte count ends in a blank where the larger ones have their letter.
const char* formatByteCount(double value) {
  static char text[32];
  static const char units[] = " KMG";
  int unit = 0;
  // The step up comes at 1000 although the divisor is 1024, which keeps the number to three
  // digits: 1000 becomes 0.98K. 1536000 becomes 1500, then 1.46, and prints as 1.46M. Past G the
  // value simply grows.
  while (value >= 1000 && unit < BYTE_UNITS) {
    value /= 1024;
    ++unit;
  }
  const char* format = value >= 100 ? "%3.0f%c" : value >= 10 ? "%2.1f%c" : "%1.2f%c";
  std::snprintf(text, sizeof text, format, value, units[unit]);
  return text;
}

// Kind 1 prints the whole argument sequence as indented linear text and delivers it at once. Any
// other kind appends the text of the first operand and waits, so a line that arrives in several
// pieces is delivered as one output when its newline comes. An operand that is not a name or
// string is ignored.
void ZSessionDocument::AddText(Dag args, int kind) {
  if (kind == 1) {
    InterfaceSettings* settings = Settings();
    // The screen width counts only while output is redirected; otherwise the printer gets 0.
    int width = redirected_ && settings != nullptr ? settings->screenwidth : 0;
    print_linear_into(&text_buffer, args, width, true);
    // This newline is appended directly, not through put_indented, so no indent follows it.
    // FlushText takes it off again.
    text_buffer.AppendChar('\n');
    text_pending = 1;
    FlushText(this);
    return;
  }
  if (operand_count(args) < 1 || !is_text(args.op(1))) return;
  text_buffer.Append(names_symbol_text(args.op(1)));
  text_pending = 1;
  int length = text_buffer.Length();
  if (length > 0 && text_buffer.Chars()[length - 1] == '\n') FlushText(this);
}

// Delivers the collected text as a one-operand sequence holding a name. With a null document the
// text is thrown away.
void ZSessionDocument::FlushText(ZSessionDocument* document) {
  if (!text_pending) return;
  int length = text_buffer.Length();
  // One ending newline is dropped, because each delivery is an output of its own. Newlines inside
  // the text, or a second one at the end, stay.
  if (length > 0 && text_buffer.Chars()[length - 1] == '\n') text_buffer.Remove(length - 1, length - 1);
  text_pending = 0;
  if (document != nullptr) {
    // Interning copies the characters, so the buffer can be emptied before the delivery. A request
    // handled during DeliverOutput then starts with an empty buffer and does not deliver this text
    // again.
    Dag name = intern_name(text_buffer.Chars());
    text_buffer.Assign("");
    document->DeliverOutput(new_dag2(TAG_EXPSEQ, name.ref), OUTPUT_TEXT);
  }
  text_buffer.Assign("");
}

// The table is built on the first call and shared by all documents. That works because the
// handlers are static and find their document through the cookie. A new stream needs only another
// entry in the list below.
StreamHandlerTable* ZSessionDocument::StreamTable() {
  static StreamHandlerTable* table = [] {
    StreamHandlerTable* t = stream_table_new(KERNEL_STREAMS);
    const struct {
      const char* stream;
      StreamHandler handler;
    } handlers[] = {
        {"DONE", OnDone},         {"RESULT", OnResult},       {"CHAR", OnChar},
        {"LPRINT", OnLinearPrint}, {"PRINT", OnPrint},         {"PLOT", OnPlot},
        {"PLOT3D", OnPlot3D},     {"TEXT", OnText},           {"INTR", OnInterrupted},
        {"SET", OnSet},           {"GET", OnGet},             {"REDIRECT", OnRedirect},
        {"READLINE", OnReadLine}, {"ERROR", OnError},         {"FATALERR", OnFatalError},
        {"WARN", OnWarning},      {"DIAG", OnDiagnostic},     {"HELP", OnHelp},
        {"INFO", OnLinearPrint},  {"DEBUG", OnDebug},         {"STATUS", OnStatus},
        {"LOGO", OnLogo},         {"START", OnStart},         {"STOP", OnStop},
        {"SMARTPLOT2D", OnSmartPlot2D}, {"SMARTPLOT3D", OnSmartPlot3D},
    };
    for (const auto& h : handlers) stream_install(t, h.stream, h.handler);
    return t;
  }();
  return table;
}

Dag ZSessionDocument::OnDone(void* d, Dag args) {
  document_of(d)->DeliverOutput(args, OUTPUT_DONE);
  return NULL_DAG;
}

// Results take the same path as PRINT, so the prettyprint setting decides their form too.
Dag ZSessionDocument::OnResult(void* d, Dag args) { return OnPrint(d, args); }

Dag ZSessionDocument::OnChar(void* d, Dag args) {
  document_of(d)->AddText(args, OUTPUT_TEXT);
  return NULL_DAG;
}

Dag ZSessionDocument::OnLinearPrint(void* d, Dag args) {
  document_of(d)->AddText(args, 1);
  return NULL_DAG;
}

// With prettyprint at 0 the expression becomes linear text through the shared buffer; any other
// value delivers the expression itself as math output.
Dag ZSessionDocument::OnPrint(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  InterfaceSettings* settings = document->Settings();
  if (settings == nullptr) settings = &default_settings;
  if (settings->prettyprint != 0)
    document->DeliverOutput(args, OUTPUT_MATH);
  else
    document->AddText(args, 1);
  return NULL_DAG;
}

Dag ZSessionDocument::OnPlot(void* d, Dag args) {
  document_of(d)->DeliverOutput(args, OUTPUT_PLOT2D);
  return NULL_DAG;
}

Dag ZSessionDocument::OnPlot3D(void* d, Dag args) {
  document_of(d)->DeliverOutput(args, OUTPUT_PLOT3D);
  return NULL_DAG;
}

// A help page opens in a window of its own: that window is the document windows' layer's.
Dag ZSessionDocument::OnText(void*, Dag args) {
  ZString title(km::help_title);
  bool titled = false;
  auto root = std::make_unique<ZSection>();
  ZString paragraph;
  auto close_paragraph = [&root, &paragraph] {
    // Nothing is inserted for an empty paragraph, so several break lines in a row, or one at the
    // start, leave no gaps in the page.
    if (paragraph.Length() == 0) return;
    auto text = std::make_unique<ZParagraph>(HELP_TEXT_STYLE);
    text->InsertChild(std::make_unique<ZText>(NO_STYLE, paragraph.Chars(), paragraph.Length()), nullptr, INSERT_AFTER);
    root->InsertChild(std::move(text), nullptr, INSERT_AFTER);
    paragraph.Assign("");
  };
  for (std::uint32_t i = 1; i <= operand_count(args); ++i) {
    Dag line = args.op(i);
    if (!is_text(line)) continue;
    const char* chars = names_symbol_text(line);
    const char* start = chars;
    while (*start == ' ') ++start;
    if (!titled && *start != '\0') {
      title.Append(start);
      titled = true;
    }
    // Three blanks end a paragraph.
    if (std::strcmp(chars, HELP_PARAGRAPH_BREAK) == 0) {
      close_paragraph();
      continue;
    }
    paragraph.Append(chars);
    paragraph.AppendChar('\n');
  }
  // The last paragraph usually has no break line after it and would be lost without this call.
  close_paragraph();
  void (*show)(ZSessionDocument*) = sessionServices().showTextDocument;
  // Without a window service the section is freed here by its unique_ptr. The page is created only
  // after this test, since from then on it is a raw pointer handed to the service.
  if (show == nullptr) return NULL_DAG;
  auto* page = new ZSessionDocument(title.Chars());
  page->SetTitle(title.Chars());
  root->SetDocument(page);
  page->SetRoot(std::move(root));
  show(page);
  return NULL_DAG;
}

Dag ZSessionDocument::OnInterrupted(void* d, Dag) {
  ZSessionDocument* document = document_of(d);
  document->DeliverText(OUTPUT_WARNING, km::interrupted);
  document->SetInterrupted(1);
  return NULL_DAG;
}

// A document without a kernel link has no interface variables, so SET and GET then answer with the
// empty sequence.
Dag ZSessionDocument::OnSet(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  return document->link_ != nullptr ? document->link_->GetInterfaceVariables()->Set(args) : NULL_DAG;
}

Dag ZSessionDocument::OnGet(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  return document->link_ != nullptr ? document->link_->GetInterfaceVariables()->Get(args) : NULL_DAG;
}

// Each request first ends the redirection in force, so one without a file name and mode just
// returns output to the document. The answer is the name true or false, and false comes only from
// a file that could not be opened.
Dag ZSessionDocument::OnRedirect(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  if (document->redirect_ != nullptr) {
    std::fclose(document->redirect_);
    document->redirect_ = nullptr;
  }
  document->redirected_ = 0;
  if (operand_count(args) != 2 || !is_text(args.op(1))) return intern_name("true");
  // Over TCP the kernel's file names are another machine's: no local file is opened, and the
  // line width follows as if one were.
  if (document->OverTcp()) {
    document->redirected_ = 1;
    return intern_name("true");
  }
  Dag mode = args.op(2);
  // Only the integer 0 truncates the file; any other mode appends.
  bool truncate = mode.type() == INTPOS && mode.length() == 2 && mode[1] == 0;
  document->redirect_ = std::fopen(names_symbol_text(args.op(1)), truncate ? "w" : "a");
  document->redirected_ = document->redirect_ != nullptr ? 1 : 0;
  return intern_name(document->redirect_ != nullptr ? "true" : "false");
}

// Answers the kernel with a line typed by the user, and does not return until the wait ends.
// Events are processed here meanwhile, so other methods of this document can run inside this call,
// as OnStop does when it clears the flag.
Dag ZSessionDocument::OnReadLine(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  document->readLineWaiting_ = 1;
  // small_level gives -1 for anything but a small integer that is not negative, so only a real 0
  // sets this.
  document->readLineZero_ = operand_count(args) >= 1 && small_level(args.op(1)) == 0 ? 1 : 0;
  document->SetBusy(0);
  // Emptied before the wait, so that a wait ended without an answer returns an empty string and
  // not the previous line.
  document->readLineAnswer_.Assign("");
  if (ZKernelOutputSink* group = document->ReceivingGroup()) group->Finish();
  // The nested loop: the user's line, an interrupt or STOP clears the flag.
  void (*process)() = sessionServices().processEvents;
  while (document->readLineWaiting_ && process != nullptr) process();
  // Needed when there is no event service: the loop then does not run at all and the flag would
  // stay set.
  document->readLineWaiting_ = 0;
  return intern_string(document->readLineAnswer_.Chars());
}

Dag ZSessionDocument::OnError(void* d, Dag args) {
  document_of(d)->DeliverOutput(args, OUTPUT_ERROR);
  return NULL_DAG;
}

// Prints into a text of its own, so characters waiting in the shared buffer are neither shown in
// the box nor lost.
Dag ZSessionDocument::OnFatalError(void*, Dag args) {
  ZString text;
  print_linear_into(&text, args, 0, false);
  showErrorBox(text.Chars(), nullptr);
  return NULL_DAG;
}

Dag ZSessionDocument::OnWarning(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  if (operand_count(args) < 2) return NULL_DAG;
  InterfaceSettings* settings = document->Settings();
  if (settings == nullptr) settings = &default_settings;
  int level = small_level(args.op(1));
  // With warnlevel 3, a warning of level 3 is shown and one of level 4 is dropped. A first operand
  // that is not a small integer gives -1 and is dropped as well.
  if (level >= 0 && level <= settings->warnlevel) document->DeliverOutput(args, OUTPUT_WARNING);
  return NULL_DAG;
}

Dag ZSessionDocument::OnDiagnostic(void* d, Dag args) {
  document_of(d)->DeliverOutput(args, OUTPUT_DIAGNOSTIC);
  return NULL_DAG;
}

// Help requests go to the help manager, which joins the program with the help browser; over a
// TCP link the requests that change help databases on this machine are refused.
Dag ZSessionDocument::OnHelp(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  if (document->OverTcp() && operand_count(args) >= 1 && is_text(args.op(1))) {
    const char* request = names_symbol_text(args.op(1));
    if (std::strcmp(request, "setpath") == 0 || std::strcmp(request, "insert") == 0 ||
        std::strcmp(request, "delete") == 0) {
      document->DeliverText(OUTPUT_ERROR, km::refused_over_tcp);
      return NULL_DAG;
    }
  }
  // Without a help service the request is ignored and the kernel still gets its empty answer.
  if (sessionServices().helpStream != nullptr) sessionServices().helpStream(args, document);
  return NULL_DAG;
}

Dag ZSessionDocument::OnDebug(void* d, Dag args) { return OnChar(d, args); }

Dag ZSessionDocument::OnStatus(void* d, Dag args) {
  ZSessionDocument* document = document_of(d);
  if (document->link_ == nullptr || operand_count(args) < 3) return NULL_DAG;
  // The second operand is multiplied by 4 to give bytes: 250000 becomes 1000000, shown as 977K.
  document->link_->SetMemoryText(formatByteCount(dag_to_double(args.op(2)) * 4));
  char time[32];
  std::snprintf(time, sizeof time, "%1.1f", dag_to_double(args.op(3)));
  document->link_->SetTimeText(time);
  if (void (*show)(ZSessionDocument*) = sessionServices().showUsage) show(document);
  return NULL_DAG;
}

Dag ZSessionDocument::OnLogo(void*, Dag) { return NULL_DAG; }
Dag ZSessionDocument::OnStart(void*, Dag) { return NULL_DAG; }

Dag ZSessionDocument::OnStop(void* d, Dag) {
  ZSessionDocument* document = document_of(d);
  document->SetClosePending(1);
  // Ends the loop in OnReadLine, which would otherwise go on waiting for a line after the kernel
  // has stopped.
  document->readLineWaiting_ = 0;
  document->SetBusy(0);
  return NULL_DAG;
}

Dag ZSessionDocument::OnSmartPlot2D(void* d, Dag) {
  document_of(d)->DeliverText(OUTPUT_WARNING, km::smart_plots);
  return NULL_DAG;
}

Dag ZSessionDocument::OnSmartPlot3D(void* d, Dag args) { return OnSmartPlot2D(d, args); }

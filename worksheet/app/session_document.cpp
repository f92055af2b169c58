// The session document: its kernel connection, request queue and output delivery.
#include "worksheet/app/session_document.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kernel/core/names.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/kernel_messages.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/kernel_transports.h"
#include "worksheet/model/denormal.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/section.h"
#include "worksheet/model/undo.h"

namespace km = kernel_messages;

namespace {

// Shared by all session documents and only ever raised, so a number does not come back after its
// document closes. It is raised before use, which makes the first one 1.
int untitled_counter = 0;

// True for an empty string as well. The cast is needed because isspace is undefined for a negative
// char, which bytes above 127 can be.
bool only_blanks(const char* text) {
  for (; *text != '\0'; ++text)
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

}  // namespace

// Created on the first call and shared by all documents. Its pointers can be null, so users test
// them before use.
ZSessionServices& sessionServices() {
  static ZSessionServices services;
  return services;
}

// The start-up request has no execution group in any worksheet: what it prints is dropped.
class ZSessionDocument::InitSink : public ZKernelOutputSink {
 public:
  void BeginResult() override {}
  void EndInput() override {}
  void ClearPending() override {}
  void Receive(Dag, int) override {}
  int Finish() override { return 0; }
  void MarkNotReady() override {}
};

ZSessionDocument::ZSessionDocument(const char* title) : initSink_(std::make_unique<InitSink>()) {
  ConnectKernel(title);
}

ZSessionDocument::ZSessionDocument(const char* path, std::unique_ptr<ZElement> root)
    : initSink_(std::make_unique<InitSink>()) {
  ConnectKernel(nullptr);
  if (path != nullptr) {
    SetTitle(path);
    // Has to follow SetTitle, which ends by setting the file name from the displayed title and
    // would otherwise overwrite the path.
    SetFileName(path);
  }
  // A root passed in is used as it comes; only a section created here gets a document end, and
  // that is appended once the root is in place.
  const bool own = root == nullptr;
  if (own) root = std::make_unique<ZSection>();
  if (auto* section = dynamic_cast<ZSection*>(root.get())) section->SetDocument(this);
  SetRoot(std::move(root));
  if (own) AppendDocumentEnd();
}

ZSessionDocument::~ZSessionDocument() {
  if (labels_ != nullptr) freeLabelData(&labels_);
  std::free(labelReport_.items);
  if (redirect_ != nullptr) std::fclose(redirect_);
  if (parsedDags_ != nullptr) arena_destroy(parsedDags_);
  startGroup_.reset();
  if (link_ != nullptr) {
    // The link is told to forget the document and is taken off the shared list before it is
    // deleted, so neither refers to something already gone.
    DetachLink();
    if (ZKernelLinks* links = sessionServices().links) links->Remove(link_);
    delete link_;
  }
}

// Chooses one of four outcomes: a help title gets no kernel; a private TCP setup with a server
// description gets a TCP transport; a mode other than private joins the server of the first
// existing link; the rest start a pipe server. The first document in a shared mode finds no link
// to join, so it starts the pipe server that later ones share. Without settings there is no link
// either.
void ZSessionDocument::ConnectKernel(const char* title) {
  noOutputYet_ = statementDone_ = submitting_ = initialising_ = 0;
  parsedDags_ = arena_create(0, km::parsed_dags_arena);
  labelCounter_ = 1;
  if (labels_ == nullptr) initLabelData(&labels_);
  link_ = nullptr;
  if (title != nullptr && std::strncmp(title, km::help_title, HELP_TITLE_CHARS) == 0) {
    helpDocument_ = 1;
  } else if (ZSettings* settings = sessionServices().settings) {
    ZKernelLinks* links = sessionServices().links;
    ZKernelServer* server = nullptr;
    KL_KernelLink* transport = nullptr;
    if (settings->serverMode == SERVER_MODE_PRIVATE && settings->connectionKind == CONNECTION_TCP &&
        settings->tcpServer != nullptr) {
      settings->tcpServer->arguments = settings->kernelArguments;
      transport = new TCPIPServer(*settings->tcpServer);
    } else if (settings->serverMode != SERVER_MODE_PRIVATE && links != nullptr && links->First() != nullptr) {
      server = links->First()->GetServer();
    } else {
      // The remote transport without a host falls back on a server of our own.
      settings->pipeServer->arguments = settings->kernelArguments;
      transport = new KL_PipeServer(*settings->pipeServer);
    }
    // Still null here means that a transport was made above; a joined server is used as it is.
    if (server == nullptr) {
      server = new ZKernelServer(transport, settings);
    }
    link_ = new KL_DocumentLink(this, server);
    if (links != nullptr) links->Add(link_);
  }
  // Comes last because the title code asks the link for its server number.
  SetTitle(title);
}

// A null name gives a numbered untitled document with an empty path. A help title loses its prefix
// and the spaces after it, is cut to TITLE_CHARS, and falls back to the bare prefix if nothing
// remains. Other names are paths: "docs/a.ws" is kept whole in pathName_ and shown as "a.ws".
void ZSessionDocument::SetTitle(const char* name) {
  ZString title;
  if (name == nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, km::untitled, ++untitled_counter);
    title.Assign(text);
    pathName_.Assign("");
  } else if (std::strncmp(name, km::help_title, HELP_TITLE_CHARS) == 0) {
    const char* rest = name + HELP_TITLE_CHARS;
    while (*rest == ' ') ++rest;
    title.Append(rest, static_cast<int>(std::min<std::size_t>(std::strlen(rest), TITLE_CHARS)));
    if (title.Length() == 0) title.Assign(km::help_title);
  } else {
    pathName_.Assign(name);
    const char* slash = std::strrchr(name, '/');
    title.Assign(slash != nullptr ? slash + 1 : name);
  }
  ZDocument::SetTitle(title.Chars());
  // The base class already has the plain title; the server suffix goes only into the name passed
  // to SetFileName.
  if (link_ != nullptr) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, km::server_suffix, link_->GetServer()->Number());
    title.Append(suffix);
  }
  SetFileName(title.Chars());
}

void ZSessionDocument::CloseWindow() {
  if (void (*close)(ZSessionDocument*) = sessionServices().closeWindow) close(this);
}

void ZSessionDocument::DetachLink() {
  if (link_ != nullptr) link_->ClearDocument();
}

// Queues two groups: one with a single null statement, then the start-up request, whose output
// goes to the discarding sink. The queue keeps only a plain pointer to the first group while
// startGroup_ owns it, so it must live until its entries are gone or TakeStartGroup has handed it
// on.
void ZSessionDocument::StartInitRequest() {
  ZUndoSuspend suspended;
  // The empty statement's output, if any, goes into a group that puts itself into the worksheet.
  auto group = std::make_unique<ZSessionExecGroup>(this);
  ZSessionExecGroup* sink = group.get();
  startGroup_ = std::move(group);
  queue_.BeginGroup(sink);
  queue_.AddStatement(sink, NULL_DAG, 1);
  queue_.EndGroup(sink);
  SubmitInput(initSink_.get(), km::startup_request);
  // Set after SubmitInput, which clears this flag. If the first group ends while it is still 1,
  // RunNextRequest calls MarkNotReady on that group.
  noOutputYet_ = 1;
  // Blocks Interrupt until the first statement reports that it is done.
  initialising_ = 1;
}

Dag ZSessionDocument::QueryText(const char* text) {
  if (link_ == nullptr || text == nullptr) return Dag();
  Dag answer = link_->QueryText(text);
  if (!answer) return answer;
  // An answer the display form cannot be made of is shown as the kernel gave it.
  Dag shown = denormal(answer);
  return shown ? shown : answer;
}

// Gives up ownership only to a caller naming the very group held here. A second call gets null, as
// the pointer has been moved out.
std::unique_ptr<ZElement> ZSessionDocument::TakeStartGroup(ZElement* group) {
  if (group == nullptr || startGroup_.get() != group) return nullptr;
  return std::move(startGroup_);
}

void ZSessionDocument::OpenHelpPage(const char* topic, const char* section) {
  if (sessionServices().openHelpPage != nullptr) sessionServices().openHelpPage(topic, section);
}

// Parses the whole text before any of it can run, queueing one entry per statement between a start
// and an end marker. One bad statement withdraws the whole group, so input is run completely or
// not at all.
void ZSessionDocument::SubmitInput(ZKernelOutputSink* group, const char* text) {
  if (warnLowVirtualMemory() == 1) return;
  noOutputYet_ = 0;
  // While this is set RunNextRequest does nothing, and output goes to submittingGroup_ instead of
  // the group at the queue's head. A parse error therefore lands in the new group even when an
  // older one is still running.
  submitting_ = 1;
  if (text == nullptr || only_blanks(text)) {
    group->BeginResult();
    group->EndInput();
    submitting_ = 0;
    return;
  }
  submittingGroup_ = group;
  queue_.BeginGroup(group);
  // Starts at 1 for the start marker, so after two statements it is 3, the number of entries to
  // take back on an error.
  int count = 1;
  std::size_t position = 0;
  std::size_t length = std::strlen(text);
  while (position < length && !only_blanks(text + position)) {
    char message[INPUT_MESSAGE_CHARS];
    int error_position = 0;
    int consumed = 0;
    int incomplete = 0;
    int print_flag = 1;
    // The statement is copied into the document's arena, which holds it until it is sent.
    Dag statement = ZInputParser::Parse(text + position, message, &error_position, &consumed,
                                        &incomplete, &print_flag, nullptr, parsedDags_, false);
    if (!statement) {
      ws_reset_names();
      group->BeginResult();
      // The parser counts from the start of the statement, so the statement's own offset is added:
      // an error at 3 in a statement beginning at 10 is reported at 13.
      DeliverTextAt(incomplete ? OUTPUT_INCOMPLETE : OUTPUT_ERROR,
                    static_cast<int>(position) + error_position, message);
      group->EndInput();
      queue_.TruncateTail(count);
      submitting_ = 0;
      submittingGroup_ = nullptr;
      return;
    }
    queue_.AddStatement(group, statement, print_flag);
    ++count;
    // If the parser reports nothing consumed, the rest of the text is skipped, which keeps the
    // loop from running forever.
    position += consumed > 0 ? static_cast<std::size_t>(consumed) : length - position;
  }
  queue_.EndGroup(group);
  submitting_ = 0;
  submittingGroup_ = nullptr;
}

void ZSessionDocument::OnKernelIdle() { RunNextRequest(); }

// The lookup answers 0 when the number is in use; the old entry is then removed first, so a number
// holds one expression.
void ZSessionDocument::PutLabel(int number, Dag expression) {
  Dag held;
  if (getFromLabelData(&labels_, number, &held) == 0) removeFromLabelData(&labels_, number);
  putIntoLabelData(&labels_, number, expression);
}

void ZSessionDocument::RemoveLabel(int number) {
  Dag held;
  if (getFromLabelData(&labels_, number, &held) == 0) removeFromLabelData(&labels_, number);
}

Dag ZSessionDocument::LabelExpression(int number) {
  Dag held = DAG_NULLREF;
  return getFromLabelData(&labels_, number, &held) == 0 ? held : DAG_NULLREF;
}

// Advances the queue by one statement. For a group of two, the first call passes the start marker
// and sends statement one; the next, after its done report, drops it and sends two; the third
// drops two and the end marker and closes the group. A sent statement stays at the head until
// done, because that is how its output finds the group.
void ZSessionDocument::RunNextRequest() {
  if (submitting_ || link_ == nullptr) return;
  if (statementDone_) {
    queue_.PopHead();
    if (queue_.HeadIsEnd()) {
      if (noOutputYet_) {
        queue_.HeadGroup()->MarkNotReady();
        noOutputYet_ = 0;
      }
      queue_.HeadGroup()->EndInput();
      queue_.PopHead();
    }
    statementDone_ = 0;
  }
  if (queue_.IsEmpty()) {
    // The server may be shared, so its served link is cleared only when it is this document's.
    if (link_->GetServer()->ServedLink() == link_) link_->GetServer()->SetServedLink(nullptr);
    SetInterrupted(0);
    // Queued statements live in this arena, so it can be emptied only once the queue is.
    arena_release(parsedDags_);
    SetBusy(0);
    return;
  }
  if (queue_.HeadIsStart()) {
    SetBusy(1);
    queue_.HeadGroup()->BeginResult();
    queue_.PopHead();
  }
  // Checked after the finished statement has been removed and its group possibly closed, so only
  // work not yet done is discarded.
  if (IsInterrupted()) {
    while (!queue_.IsEmpty()) {
      queue_.HeadGroup()->ClearPending();
      queue_.PopHead();
    }
    SetInterrupted(0);
    SetBusy(0);
    return;
  }
  // An end marker cannot follow a start marker: a group without statements has none.
  if (!queue_.IsEmpty()) link_->SendRequest(queue_.HeadStatement(), queue_.HeadPrintFlag());
}

ZKernelOutputSink* ZSessionDocument::ReceivingGroup() const {
  if (submitting_) return submittingGroup_;
  return queue_.HeadGroup();
}

// A done report only sets flags; the entry is removed later, in RunNextRequest. It also leaves
// noOutputYet_ alone, so a statement that finishes without printing can still be recognised. The
// group may be null, and the output is then dropped.
void ZSessionDocument::DeliverOutput(Dag dag, int kind) {
  ZKernelOutputSink* group = ReceivingGroup();
  FlushText(this);
  if (kind == OUTPUT_DONE) {
    statementDone_ = 1;
    initialising_ = 0;
    return;
  }
  if (group != nullptr) group->Receive(dag, kind);
  noOutputYet_ = 0;
}

// The worksheet's own messages travel as names, as the kernel's do: the group prints a name
// bare where a string would keep its quotes.
void ZSessionDocument::DeliverText(int kind, const char* message) {
  DeliverOutput(intern_name(message), kind);
}

// Packs the position and the message into one expression sequence, in that order, so both reach
// the group in a single delivery.
void ZSessionDocument::DeliverTextAt(int kind, int position, const char* message) {
  Dag integer = ws_make_integer(position);
  Dag text = intern_name(message);
  DeliverOutput(new_dag3(TAG_EXPSEQ, integer.ref, text.ref), kind);
}

void ZSessionDocument::Interrupt() {
  if (initialising_ || link_ == nullptr) return;
  link_->Interrupt();
  readLineWaiting_ = 0;
}

// The answer is stored before the flag drops. Interrupt clears the same flag without storing one.
void ZSessionDocument::AnswerReadLine(const char* text) {
  readLineAnswer_.Assign(text);
  readLineWaiting_ = 0;
}

// Null for a document without a kernel link, such as a help page, so callers have to test the
// result.
InterfaceSettings* ZSessionDocument::Settings() const {
  return link_ != nullptr ? link_->GetInterfaceSettings() : nullptr;
}

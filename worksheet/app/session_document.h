// ZSessionDocument: a worksheet or help page with its kernel session: the request queue, the
// sending of statements, the delivery of output to the requesting group, and the handlers of
// the kernel's interface requests.
#pragma once

#include <cstdio>

#include "kernel/arena/arena.h"
#include "kernel/iface/streams.h"
#include "worksheet/app/kernel_requests.h"
#include "worksheet/app/kernel_server.h"
#include "worksheet/app/settings.h"
#include "worksheet/app/zstring.h"
#include "formatter/records.h"
#include "worksheet/model/document.h"
#include "worksheet/model/kernel_output_sink.h"
#include "worksheet/model/zlabel.h"

inline constexpr int KERNEL_STREAMS = 27;
inline constexpr int HELP_TITLE_CHARS = 18;  // "Orvex Library Help"
inline constexpr int TITLE_CHARS = 255;

class ZSessionDocument;

// What the session reaches of the program around it: the preferences, the main window's link
// list, and the window and event-loop services of the application layer.
struct ZSessionServices {
  ZSettings* settings = nullptr;
  ZKernelLinks* links = nullptr;
  // Runs the GUI kit's pending events once (the wait of READLINE).
  void (*processEvents)() = nullptr;
  // The help manager: one HELP record of a document, and the "?topic" line of a group.
  void (*helpStream)(Dag record, ZSessionDocument* document) = nullptr;
  void (*openHelpPage)(const char* topic, const char* section) = nullptr;
  // Shows the kernel's resource use in the status bar when the document's window is active.
  void (*showUsage)(ZSessionDocument* document) = nullptr;
  // Closes the document's window without the save question.
  void (*closeWindow)(ZSessionDocument* document) = nullptr;
  // Shows a help document (TEXT output) in a window of its own; without it the page is dropped.
  void (*showTextDocument)(ZSessionDocument* document) = nullptr;
};
ZSessionServices& sessionServices();

class ZSessionDocument : public ZDocument, public ZKernelClient, public ZExecSession {
 public:
  // A help document (its title begins "Orvex Library Help"), or a worksheet without a tree.
  explicit ZSessionDocument(const char* title);
  // A worksheet: with a root section of the caller's, which then holds the document; without
  // one, a new empty root section and the document end.
  ZSessionDocument(const char* path, std::unique_ptr<ZElement> root);
  ~ZSessionDocument() override;

  int GetDocumentKind() const override { return helpDocument_ ? DOCUMENT_HELP : DOCUMENT_SESSION; }
  // Help pages read from a database are help documents, active ones too.
  void SetHelpDocument(int on) { helpDocument_ = on != 0 ? 1 : 0; }
  const char* GetPathName() const { return pathName_.Chars(); }
  int IsKernelIdle() override { return link_ != nullptr && link_->GetStatus() == KL_IDLE ? 1 : 0; }
  void* GetInterfaceVariables() override { return link_ ? link_->GetInterfaceSettings() : nullptr; }
  int TakeLabelNumber() override { return labelCounter_++; }
  int HasKernelLink() const override { return link_ != nullptr ? 1 : 0; }
  void PutLabel(int number, Dag expression) override;
  void RemoveLabel(int number) override;
  FmtLabelList* GetLabelReport() override { return &labelReport_; }
  void SetLabelReportOwner(ZElement* region) override { labelReportOwner_ = region; }
  ZElement* LabelReportOwner() const { return labelReportOwner_; }
  // The labelled expression of a number; null when the number has none.
  Dag LabelExpression(int number);

  // What the poll asks.
  bool HasCaret() override { return GetCaret() != nullptr; }
  void OnKernelIdle() override;
  int IsClosePending() override { return ZDocument::IsClosePending(); }
  bool HasWindow() override { return GetDocumentWindow() != nullptr; }
  void CloseWindow() override;
  void StartInitRequest() override;
  // The link no longer knows the document; the poll passes it by.
  void DetachLink();

  // What the execution groups ask.
  ZExecSession* GetExecSession() override { return this; }
  int ReadLineTakesHelp() const override { return readLineZero_; }
  ZExecGroup* AnsweringGroup() const override { return answeringGroup_; }
  void SetAnsweringGroup(ZExecGroup* group) override { answeringGroup_ = group; }
  int ReplacesOutput() const override { return replaceOutput_; }
  int NewGroupAfterExecution() const override { return newGroupAfterExecution_; }
  void SetReplaceOutput(int on) { replaceOutput_ = on; }
  void SetNewGroupAfterExecution(int on) { newGroupAfterExecution_ = on; }
  void OpenHelpPage(const char* topic, const char* section) override;
  std::unique_ptr<ZElement> TakeStartGroup(ZElement* group) override;

  void ConnectKernel(const char* title);
  void SetTitle(const char* name);
  void SubmitInput(ZKernelOutputSink* group, const char* text) override;
  void RunNextRequest();
  void DeliverOutput(Dag dag, int kind);
  void DeliverText(int kind, const char* message);
  void DeliverTextAt(int kind, int position, const char* message);
  void Interrupt();
  KL_DocumentLink* GetLink() const { return link_; }
  Dag QueryText(const char* text) override;
  const char* GetMemoryText() const { return link_ ? link_->GetMemoryText() : nullptr; }
  const char* GetTimeText() const { return link_ ? link_->GetTimeText() : nullptr; }

  // Character output shared by every document.
  void AddText(Dag args, int kind);
  static void FlushText(ZSessionDocument* document);

  ZKernelRequestQueue& Queue() { return queue_; }
  int IsInitialising() const { return initialising_; }
  int IsReadLineWaiting() const override { return readLineWaiting_; }
  // The line the user typed for a waiting READLINE.
  void AnswerReadLine(const char* text) override;
  std::FILE* RedirectFile() const override { return redirect_; }
  // The view's busy state, as the handlers and the queue set it.
  int IsBusy() const { return busy_; }

  // The one table of the program, filled in registration order.
  static StreamHandlerTable* StreamTable();

  // The handlers.
  static Dag OnDone(void* document, Dag args);
  static Dag OnResult(void* document, Dag args);
  static Dag OnChar(void* document, Dag args);
  static Dag OnLinearPrint(void* document, Dag args);
  static Dag OnPrint(void* document, Dag args);
  static Dag OnPlot(void* document, Dag args);
  static Dag OnPlot3D(void* document, Dag args);
  static Dag OnText(void* document, Dag args);
  static Dag OnInterrupted(void* document, Dag args);
  static Dag OnSet(void* document, Dag args);
  static Dag OnGet(void* document, Dag args);
  static Dag OnRedirect(void* document, Dag args);
  static Dag OnReadLine(void* document, Dag args);
  static Dag OnError(void* document, Dag args);
  static Dag OnFatalError(void* document, Dag args);
  static Dag OnWarning(void* document, Dag args);
  static Dag OnDiagnostic(void* document, Dag args);
  static Dag OnHelp(void* document, Dag args);
  static Dag OnDebug(void* document, Dag args);
  static Dag OnStatus(void* document, Dag args);
  static Dag OnLogo(void* document, Dag args);
  static Dag OnStart(void* document, Dag args);
  static Dag OnStop(void* document, Dag args);
  static Dag OnSmartPlot2D(void* document, Dag args);
  static Dag OnSmartPlot3D(void* document, Dag args);

 private:
  ZKernelOutputSink* ReceivingGroup() const;
  void SetBusy(int busy) { busy_ = busy; }
  InterfaceSettings* Settings() const;
  bool OverTcp() const { return link_ != nullptr && link_->IsTcp(); }

  KL_DocumentLink* link_ = nullptr;
  int noOutputYet_ = 0;
  int statementDone_ = 0;
  ZKernelRequestQueue queue_;
  int submitting_ = 0;
  ZKernelOutputSink* submittingGroup_ = nullptr;
  int initialising_ = 0;
  Arena* parsedDags_ = nullptr;
  int helpDocument_ = 0;
  int readLineWaiting_ = 0;
  ZString readLineAnswer_;
  int readLineZero_ = 0;
  std::FILE* redirect_ = nullptr;
  int redirected_ = 0;  // writeto/appendto is on (over TCP without a local file)
  int labelCounter_ = 1;
  ZLabelData* labels_ = nullptr;
  FmtLabelList labelReport_{};
  ZElement* labelReportOwner_ = nullptr;
  ZString pathName_;
  int busy_ = 0;
  ZExecGroup* answeringGroup_ = nullptr;
  int replaceOutput_ = 1;
  int newGroupAfterExecution_ = 0;
  // The start-up group while it is outside the tree.
  std::unique_ptr<ZElement> startGroup_;
  // The output of the context/init call goes nowhere: it has no group in any worksheet.
  class InitSink;
  std::unique_ptr<InitSink> initSink_;
};

// The text for a number of bytes: "%3.0f%c", "%2.1f%c" or "%1.2f%c" with a unit of " KMG", in a
// buffer that the next call overwrites.
const char* formatByteCount(double value);

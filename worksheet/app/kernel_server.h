// Kernel servers shared by documents, the document links to them, and the poll that drives them.
#pragma once

#include <memory>
#include <vector>

#include "kernel/iface/interface.h"
#include "kernel/iface/streams.h"
#include "kernellink/link.h"
#include "worksheet/app/interface_variables.h"
#include "worksheet/app/zstring.h"

inline constexpr int KERNEL_POLL_MS = 18;
inline constexpr int KERNEL_POLL_PASSES = 1000;
inline constexpr int QUERY_STREAMS = 14;
// After answering a request the poll gives the kernel this long to send its next message, so
// that output of many messages is not read one tick at a time.
inline constexpr int KERNEL_NEXT_MESSAGE_MS = 2;

// What the poll asks of the document a link serves (the session document answers).
class ZKernelClient {
 public:
  virtual ~ZKernelClient() = default;
  // Shown in a window: it has a caret.
  virtual bool HasCaret() = 0;
  virtual void OnKernelIdle() = 0;
  virtual int IsClosePending() = 0;
  virtual bool HasWindow() = 0;
  virtual void CloseWindow() = 0;
  // Queues the start-up request of a new server.
  virtual void StartInitRequest() = 0;
};

class KL_DocumentLink;

class ZKernelServer {
 public:
  // Takes the transport; the next server number. Its interface variables start from the
  // worksheet's settings (their defaults without them).
  explicit ZKernelServer(KL_KernelLink* transport, const ZSettings* settings = nullptr);
  ~ZKernelServer();
  ZKernelServer(const ZKernelServer&) = delete;
  ZKernelServer& operator=(const ZKernelServer&) = delete;

  int AddRef() { return ++linkCount_; }
  int Release() { return --linkCount_; }

  KL_KernelLink* Transport() const { return transport_.get(); }
  InterfaceSettings* Settings() { return interfaceVariables_.Record(); }
  ZInterfaceSettings* InterfaceVariables() { return &interfaceVariables_; }
  unsigned Number() const { return number_; }
  KL_DocumentLink* ServedLink() const { return servedLink_; }
  void SetServedLink(KL_DocumentLink* link) { servedLink_ = link; }
  int IsStarted() const { return started_; }
  void SetStarted() { started_ = 1; }
  // Waits at most ms milliseconds for the kernel's next message: true when one waits.
  bool WaitForMessage(int ms);
  ZString& MemoryText() { return memory_; }
  ZString& TimeText() { return time_; }

 private:
  ZString memory_;
  ZString time_;
  ZInterfaceSettings interfaceVariables_;
  int linkCount_ = 0;
  KL_DocumentLink* servedLink_ = nullptr;
  unsigned number_;
  std::unique_ptr<KL_KernelLink> transport_;
  int started_ = 0;
};

class KL_DocumentLink : public KL_KernelLink {
 public:
  KL_DocumentLink(ZKernelClient* document, ZKernelServer* server);
  ~KL_DocumentLink() override;

  const char* GetErrorText() override { return server_->Transport()->GetErrorText(); }
  int GetStatus() override { return server_->Transport()->GetStatus(); }
  int SendArguments() override { return server_->Transport()->SendArguments(); }
  int SendRequest(Dag statement, int flag) override;
  Dag ReceiveReply(int wait) override { return server_->Transport()->ReceiveReply(wait); }
  Dag SendDAG(Dag answer) override { return server_->Transport()->SendDAG(answer); }
  int Interrupt() override { return server_->Transport()->Interrupt(); }
  int getServerStatus() override { return 1; }
  int ReadCh() override { return -1; }
  int WriteBytes(const char*, int) override { return 0; }
  // No callback is ever installed: the poll and the query dispatch every message.
  virtual void SetCallbacks(void*, void*, void*) {}

  ZKernelClient* GetDocument() const { return document_; }
  void ClearDocument() { document_ = nullptr; }
  ZKernelServer* GetServer() const { return server_; }
  InterfaceSettings* GetInterfaceSettings() const { return server_->Settings(); }
  ZInterfaceSettings* GetInterfaceVariables() const { return server_->InterfaceVariables(); }
  int GetConnectionKind() const { return server_->Transport()->Params().kind; }
  void SetMemoryText(const char* text) { server_->MemoryText().Assign(text); }
  void SetTimeText(const char* text) { server_->TimeText().Assign(text); }
  const char* GetMemoryText() const { return server_->MemoryText().Chars(); }
  const char* GetTimeText() const { return server_->TimeText().Chars(); }
  bool IsTcp() const { return server_->Transport()->Params().connection_kind == KL_LinkParams::CONNECT_TCP; }

  // A request with print flag 1 answered synchronously: the last RESULT or PRINT before DONE or
  // STOP, or null. No event loop runs meanwhile; a link that dies ends the wait.
  Dag Query(Dag statement);
  // The text parsed as one statement; null without sending anything when it does not parse.
  Dag QueryText(const char* text);

 private:
  static Dag OnQueryResult(void* link, Dag args);
  static Dag OnQueryDone(void* link, Dag args);
  static Dag OnQueryGet(void* link, Dag args);
  static Dag OnQuerySet(void* link, Dag args);
  static Dag OnQueryIgnore(void* link, Dag args);

  ZKernelClient* document_;
  ZKernelServer* server_;
  Dag queryResult_;
  int queryDone_ = 0;
  StreamHandlerTable* queryTable_ = nullptr;  // owned
};

// The main window's list of all document links, in the order they were made, and the poll that
// its 18 ms timer runs.
class ZKernelLinks {
 public:
  virtual ~ZKernelLinks();
  void Add(KL_DocumentLink* link) { links_.push_back(link); }
  void Remove(KL_DocumentLink* link);
  KL_DocumentLink* First() const { return links_.empty() ? nullptr : links_.front(); }
  int Count() const { return static_cast<int>(links_.size()); }
  KL_DocumentLink* At(int i) const { return links_[static_cast<std::size_t>(i)]; }
  // Deletes every link still listed (at the end of the program).
  void DeleteAll();

  // One timer tick: at most 1000 passes while messages come and nothing else waits. The table
  // routes each message, with the link's document as the handler's context.
  void PollKernels(StreamHandlerTable* table);
  // The passes of the last poll.
  int LastPasses() const { return lastPasses_; }

 protected:
  // The GUI kit's any-input test (pointer, keys, exposures, due timers).
  virtual bool InputWaiting() { return false; }
  // "Kernel server failure" over the main window.
  virtual void ShowFailure(const char* text);

 private:
  std::vector<KL_DocumentLink*> links_;
  int lastPasses_ = 0;
};

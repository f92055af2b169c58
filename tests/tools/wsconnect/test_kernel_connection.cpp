// The headless kernel connection and its driver.
#include "tests/tools/wsconnect/test_kernel_connection.h"

#include <chrono>
#include <cstdlib>

#include "worksheet/app/kernel_support.h"
#include "worksheet/app/session_document.h"

// Publishes this object's own settings and links through sessionServices(), which holds plain
// pointers to them, so the object has to outlive their use there.
TestKernelConnection::TestKernelConnection(const char* program, const char* tree, int prettyPrint) {
  // Changes the environment of the whole process, replacing any earlier value; the destructor does
  // not put it back.
  if (tree != nullptr) ::setenv("ORVEX", tree, 1);
  ws_kernel_init();
  ws_dag_arena_init();
  const char* argv[] = {"xorvex", "-kpipeserver", program};
  settings_ = std::make_unique<ZSettings>(3, argv, "");
  settings_->prettyPrint = prettyPrint;
  sessionServices().settings = settings_.get();
  sessionServices().links = &links_;
}

// Clears both pointers before the members they point to are destroyed. It does so unconditionally,
// so a second connection alive at the time would lose its services too.
TestKernelConnection::~TestKernelConnection() {
  sessionServices().settings = nullptr;
  sessionServices().links = nullptr;
}

// Polls at least once, even with a zero timeout. A success leaves error_ as it was, so its text
// counts only after a false return.
bool TestKernelConnection::RunUntilIdle(ZSessionDocument* document, int timeoutMs) {
  KL_DocumentLink* link = document->GetLink();
  if (link == nullptr) {
    error_ = "the document has no kernel connection";
    return false;
  }
  ZKernelServer* server = link->GetServer();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    links_.PollKernels(ZSessionDocument::StreamTable());
    if (link->GetStatus() == KL_DEAD) {
      const char* why = link->GetErrorText();
      // A null or empty reason gives just "the kernel server ended"; the second null test keeps a
      // null pointer out of the string concatenation.
      error_ = std::string("the kernel server ended") + (why != nullptr && *why != '\0' ? ": " : "") +
               (why != nullptr ? why : "");
      return false;
    }
    // An idle link alone is not enough: requests may still be queued, or the server not yet
    // started. Tested before the deadline, so work finished by the last poll still succeeds.
    if (server->IsStarted() && document->Queue().IsEmpty() && link->GetStatus() == KL_IDLE &&
        !document->IsInitialising())
      return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "the kernel did not finish in time";
      return false;
    }
    // Idle with requests queued: the next poll sends one. Busy: wait for its next message
    // instead of a timer tick.
    if (link->GetStatus() != KL_IDLE) server->WaitForMessage(KERNEL_POLL_MS);
  }
}

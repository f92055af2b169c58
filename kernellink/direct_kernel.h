// The kernel of the server's own process seen through the link interface: a request evaluates
// the statement here, and every interface request of the kernel goes to an output handler.
#pragma once

#include <csignal>

#include "kernellink/link.h"

class KL_DirectKernel : public KL_KernelLink {
 public:
  using OutputHandler = Dag (*)(void* user_data, Dag request);
  using PollHook = void (*)(void* user_data);

  // Starts the kernel with the parameters' argument list; a failure leaves the link dead with
  // kError 2 and the kernel's own text as the error text.
  explicit KL_DirectKernel(const KL_LinkParams& params);

  void SetOutputHandler(OutputHandler handler, PollHook poll, void* user_data);

  int GetStatus() override { return state_; }
  int SendArguments() override { return 0; }
  int SendRequest(Dag statement, int flag) override;
  Dag ReceiveReply(int wait) override;
  // Safe in a signal handler: reads the state, writes only the interrupt flag.
  int Interrupt() override;
  Dag ReadDAG() override { return Dag(); }
  // Evaluates the statement at the kernel's top level.
  int WriteDAG(Dag statement) override;
  int getServerStatus() override { return 0; }
  int ReadCh() override { return -1; }
  int WriteBytes(const char* data, int count) override;

 private:
  static Dag InterfaceCallback(void* cookie, Dag request);
  static int PollCallback(void* cookie);

  volatile std::sig_atomic_t interrupt_flag_ = 0;
  OutputHandler handler_ = nullptr;
  PollHook poll_hook_ = nullptr;
  void* user_data_ = nullptr;
};

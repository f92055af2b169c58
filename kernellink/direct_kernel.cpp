// The in-process kernel link.
#include "kernellink/direct_kernel.h"

#include "kernel/core/roots.h"
#include "kernel/install/install.h"
#include "kernel/toplevel/toplevel.h"
#include "kernellink/log.h"
#include "kernellink/messages.h"

KL_DirectKernel::KL_DirectKernel(const KL_LinkParams& params) : KL_KernelLink(params) {
  state_ = KL_IDLE;
  const char* failure = kernel_install(params_.arguments.Count(), params_.arguments.Vector());
  if (failure != nullptr) {
    // The kernel's text is shown as it is, never used as a format.
    SetErrorText("%s", failure);
    kError_ = KL_ERROR_INITIALIZATION;
    state_ = KL_DEAD;
  }
}

void KL_DirectKernel::SetOutputHandler(OutputHandler handler, PollHook poll, void* user_data) {
  handler_ = handler;
  poll_hook_ = poll;
  user_data_ = user_data;
}

int KL_DirectKernel::SendRequest(Dag statement, int flag) {
  interrupt_flag_ = 0;
  state_ = KL_BUSY;
  request_flag_ = flag;  // the print-results flag of the statement
  WriteDAG(statement);
  state_ = KL_IDLE;
  return 0;
}

Dag KL_DirectKernel::ReceiveReply(int) { return NULL_DAG; }

int KL_DirectKernel::Interrupt() {
  if (state_ != KL_BUSY) return 0;
  if (interrupt_flag_ != 0) return 0;
  interrupt_flag_ = 1;
  return 1;
}

int KL_DirectKernel::WriteDAG(Dag statement) {
  // The statement waits through the start-up of the first call, which reads and collects.
  GcRoot held(statement);
  kernel_toplevel(statement, InterfaceCallback, PollCallback, request_flag_, 0, this);
  return 0;
}

int KL_DirectKernel::WriteBytes(const char*, int) {
  print_message("%s", kl_messages::direct_write);
  return 1;
}

Dag KL_DirectKernel::InterfaceCallback(void* cookie, Dag request) {
  auto* link = static_cast<KL_DirectKernel*>(cookie);
  return link->handler_ != nullptr ? link->handler_(link->user_data_, request) : Dag();
}

int KL_DirectKernel::PollCallback(void* cookie) {
  auto* link = static_cast<KL_DirectKernel*>(cookie);
  if (link->poll_hook_ != nullptr) link->poll_hook_(link->user_data_);
  return link->interrupt_flag_;
}

// The kernel server program.
#include "kernellink/server.h"

#include <csignal>

#include "kernel/iface/interface.h"
#include "kernellink/limits.h"
#include "kernellink/log.h"
#include "kernellink/messages.h"

namespace {

// What the SIGINT handler reaches: the kernel of the one server, and a note for the log.
KL_DirectKernel* volatile interruptible_kernel = nullptr;
volatile std::sig_atomic_t interrupt_arrived = 0;

void ctrbrkHdlr(int) {
  interrupt_arrived = 1;
  // The pointer is read once into a local, so the test and the call use the same kernel; Interrupt
  // sets its flag only while a statement is being evaluated.
  if (KL_DirectKernel* kernel = interruptible_kernel) kernel->Interrupt();
}

// The handler may not write; the line is logged here, on the main flow's next step.
void log_interrupt_arrived() {
  if (interrupt_arrived == 0) return;
  // Cleared before the line is written, so an interrupt arriving meanwhile is noted for the next
  // call instead of being lost.
  interrupt_arrived = 0;
  print_message("%s", kl_messages::interrupt_seen);
}

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = ctrbrkHdlr;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART a blocking pipe read goes on after the handler returns instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

const char* server_version_text() { return kl_messages::version_text; }

unsigned kerror_of(unsigned status) { return status & ((1u << KL_STATUS_KERROR_BITS) - 1); }
unsigned oserror_of(unsigned status) {
  return (status >> KL_STATUS_KERROR_BITS) & KL_STATUS_OSERROR_MASK;
}

}  // namespace

KL_ServerProcess::KL_ServerProcess() {
  kl_log_disable();
  print_message("%s", kl_messages::starting);
  link_ = new KL_PipeClient();
  if (link_->OsError() != 0) {
    status_ = static_cast<unsigned>(link_->OsError()) << KL_STATUS_KERROR_BITS;
    return;
  }
  print_message("%s", kl_messages::initializing);
  KL_LinkParams params;
  if (link_->ReceiveArguments(params.arguments) != 0) {
    print_message("%s", kl_messages::no_arguments);
    return;
  }
  print_message("%s", kl_messages::instantiating);
  interface_version_text = server_version_text;
  kernel_ = new KL_DirectKernel(params);
  // A failed kernel is kept, not deleted, because Run still reads its error text.
  if (kernel_->KError() != 0) {
    status_ = kl_status_word(kernel_->KError(), kernel_->OsError());
    print_message(kl_messages::cannot_instantiate, kernel_->KError(), kernel_->OsError());
    return;
  }
  // No poll hook: a poll during evaluation just returns the flag that Interrupt set.
  kernel_->SetOutputHandler(ForwardRequest, nullptr, this);
}

KL_ServerProcess::~KL_ServerProcess() {
  // Cleared first, so that an interrupt during the deletes cannot reach a freed kernel.
  interruptible_kernel = nullptr;
  delete kernel_;
  delete link_;
}

Dag KL_ServerProcess::ForwardRequest(void* user_data, Dag request) {
  auto* server = static_cast<KL_ServerProcess*>(user_data);
  log_interrupt_arrived();
  if (server->link_->WriteDAG(request) != 0) return Dag();
  return server->link_->ReadDAG();
}

void KL_ServerProcess::MessageLoop() {
  // Without a kernel (the arguments never came) there is nothing to serve.
  if (kernel_ == nullptr) return;
  // Set before the handler is installed, so the first signal it sees finds a kernel.
  interruptible_kernel = kernel_;
  install_interrupt_handler();
  for (;;) {
    Dag statement = link_->ReadMessage();
    log_interrupt_arrived();
    if (!statement) break;
    // Returns only after the evaluation; meanwhile the kernel's requests go out and their answers
    // come in through ForwardRequest on the same link_, before the next statement is read.
    kernel_->SendRequest(statement, link_->RequestFlag());
  }
}

unsigned KL_ServerProcess::Run() {
  if (status_ == 0) {
    print_message("%s", kl_messages::initialized);
    MessageLoop();
    interruptible_kernel = nullptr;
    delete kernel_;
    kernel_ = nullptr;
  } else if (kernel_ != nullptr && kernel_->KError() != 0) {
    print_message(kl_messages::kernel_failure, kernel_->GetErrorText());
  } else {
    print_message(kl_messages::startup_failure, kerror_of(status_), oserror_of(status_));
  }
  print_message(kl_messages::ended, kerror_of(status_), oserror_of(status_));
  return status_;
}

// The command line is not used: the kernel's arguments come through the link. The server object is
// destroyed on return, before main calls kernel_exit.
int kserver_main(int, char**) {
  KL_ServerProcess server;
  return static_cast<int>(server.Run());
}

// The kernel server program: pipes from the environment, the kernel's arguments over them, then
// one statement at a time with every interface request forwarded to the front end.
#pragma once

#include "kernellink/direct_kernel.h"
#include "kernellink/server_link.h"

class KL_ServerProcess {
 public:
  // The start-up: the pipes, the argument message and the kernel.
  KL_ServerProcess();
  ~KL_ServerProcess();
  KL_ServerProcess(const KL_ServerProcess&) = delete;
  KL_ServerProcess& operator=(const KL_ServerProcess&) = delete;

  // Serves statements until the front end closes its pipe; the status of the start-up.
  unsigned Run();

  // The kernel's output handler: the request out, the front end's answer back (null when
  // either failed).
  static Dag ForwardRequest(void* user_data, Dag request);

 private:
  void MessageLoop();

  KL_PipeClient* link_ = nullptr;     // owned
  KL_DirectKernel* kernel_ = nullptr;  // owned, null until created
  unsigned status_ = 0;               // kError in bits 0-3, osError in bits 4-15
};

// The program: start-up, the message loop or the failure report; answers the exit status.
int kserver_main(int argc, char** argv);

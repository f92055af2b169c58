// Writes past the file-size limit, answered as failed writes rather than ending the process.
#include "kernel/sysio/file_size_signal.h"

#include <csignal>

namespace {

// The write that raised the signal fails with EFBIG: that is all the kernel needs to know.
void file_size_exceeded(int) {}

}  // namespace

void file_size_signal_install() {
  // Ignored by whoever started us: writes fail already, and the commands we run inherit it as
  // they would from any other program.
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = file_size_exceeded;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

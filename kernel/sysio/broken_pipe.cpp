// Writes into a pipe whose reader may be gone, without the broken-pipe signal ending the process.
#include "kernel/sysio/broken_pipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>

BrokenPipeGuard::BrokenPipeGuard() : blocked_(false), was_pending_(false) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0) was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  if (sigprocmask(SIG_BLOCK, &pipe_only, &old) == 0) blocked_ = sigismember(&old, SIGPIPE) == 0;
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (!blocked_) return;
  sigset_t pending;
  sigemptyset(&pending);
  if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    // Raised by our own write: the write has failed with EPIPE, which is all we want of it.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
}

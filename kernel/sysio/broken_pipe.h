// Writes into a pipe whose reader may be gone, without the broken-pipe signal ending the process.
#pragma once

// Holds the broken-pipe signal back while it lives, so that a reader that went away makes the
// write fail with EPIPE instead of ending the process; a signal that our own write raised is
// taken back before the mask is restored. The process-wide disposition is never changed.
class BrokenPipeGuard {
 public:
  BrokenPipeGuard();
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

 private:
  bool blocked_;
  bool was_pending_;
};

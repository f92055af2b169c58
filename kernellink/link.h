// The abstract kernel link: connection parameters, link states, error codes and texts, and the
// request and reply protocol every transport of a front end shares.
#pragma once

#include <csignal>

#include "kernel/core/dag.h"
#include "kernellink/args.h"
#include "kernellink/framing.h"

// How to reach a kernel.
struct KL_LinkParams {
  static constexpr int KIND_ARGUMENTS = 2;   // an argument list only (built by the server)
  static constexpr int KIND_CONNECTION = 3;  // a connection description (built by a front end)
  static constexpr int CONNECT_PIPES = 2;    // start a kernel-server program behind two pipes
  static constexpr int CONNECT_TCP = 6;      // connect to a kernel over TCP

  KL_LinkParams() = default;
  KL_LinkParams(int connection_kind, const char* program);
  KL_LinkParams(int connection_kind, const char* program, const char* host, int port);
  KL_LinkParams(const KL_LinkParams& other);
  KL_LinkParams& operator=(const KL_LinkParams& other);
  ~KL_LinkParams();

  int kind = KIND_ARGUMENTS;
  int connection_kind = 0;
  char* program = nullptr;  // owned
  char* host = nullptr;     // owned
  int port = 0;             // 0: none given
  KL_ArgList arguments;
};

// Link states.
enum : int {
  KL_CONNECTING = 0,
  KL_IDLE = 1,
  KL_BUSY = 2,
  KL_REPLY_READY = 3,
  KL_DEAD = 4,
};

// Error codes (kError).
enum : int {
  KL_ERROR_NONE = 0,
  KL_ERROR_START = 1,
  KL_ERROR_INITIALIZATION = 2,
  KL_ERROR_PARAMETERS = 3,
  KL_ERROR_CONNECT = 4,
  KL_ERROR_OS = 5,
};

// kError in bits 0-3, osError above: the status word of a failed start.
unsigned kl_status_word(int kError, int osError);

class KL_KernelLink : public KL_Transport {
 public:
  explicit KL_KernelLink(const KL_LinkParams& params);
  ~KL_KernelLink() override;

  virtual const char* GetErrorText();
  virtual int GetStatus();
  // The kernel options of the parameters' argument list: 0, or -1 at the first failed write.
  virtual int SendArguments();
  // The flag byte, the statement and the end byte: 0, or 1 (the link is then dead).
  virtual int SendRequest(Dag statement, int flag);
  // The next reply, or null; without wait only when one is ready.
  virtual Dag ReceiveReply(int wait);
  // An answer to an interface request: the DAG, or null when it could not be sent.
  virtual Dag SendDAG(Dag answer);
  virtual int Interrupt() = 0;
  virtual Dag ReadDAG();
  // 0, or 1.
  virtual int WriteDAG(Dag dag);
  // Nonzero when a byte can be read at once; never blocks.
  virtual int getServerStatus() = 0;

  // Formats the error text (at most 256 characters) and logs it.
  void SetErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int RequestFlag() const { return request_flag_; }
  int KError() const { return kError_; }
  int OsError() const { return osError_; }
  const KL_LinkParams& Params() const { return params_; }

 protected:
  int request_flag_ = 0;
  KL_LinkParams params_;
  // Read by the server's interrupt handler while the main flow changes it.
  volatile std::sig_atomic_t state_ = KL_CONNECTING;
  int kError_ = KL_ERROR_NONE;
  int osError_ = 0;
  char* error_text_ = nullptr;  // owned, allocated on first use
};

// True for a FUNCTION named "INTERFACE_DONE...": the last reply of a statement.
bool kl_is_done_request(Dag reply);

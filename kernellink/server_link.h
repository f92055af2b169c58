// The server end of a connection: the byte transport KL_Link with its messages, its buffer, and
// the pipe transport KL_PipeClient that the kernel server reads its worksheet through.
#pragma once

#include "kernel/core/dag.h"
#include "kernellink/args.h"
#include "kernellink/buffer.h"
#include "kernellink/framing.h"

class KL_Link : public KL_Transport {
 public:
  // 0, or -1.
  int WriteDAG(Dag dag);
  // Null at once when dead; an end of the input is not reported.
  Dag ReadDAG();
  // The flag byte (kept as the request flag) and the statement; null when either failed.
  Dag ReadMessage();
  // The argument message into the list: 0; -1 when it was malformed; 1 when the link is dead.
  int ReceiveArguments(KL_ArgList& list);

  int RequestFlag() const { return request_flag_; }
  bool Dead() const { return dead_ != 0; }
  int OsError() const { return osError_; }

 protected:
  int request_flag_ = 0;
  int dead_ = 0;
  int osError_ = 0;  // of the last failed write; 3 when the pipes could not be determined
};

// The server's end of the two pipes a front end made, named in PIPES_TRANSFER_VAR.
class KL_PipeClient : public KL_Link {
 public:
  explicit KL_PipeClient(const char* name = nullptr);
  ~KL_PipeClient() override;

  int ReadCh() override;
  int WriteBytes(const char* data, int count) override;

  int ReadDescriptor() const { return read_fd_; }
  int WriteDescriptor() const { return write_fd_; }

 private:
  // Writes every byte; on failure the link is dead.
  bool WriteOut(const char* data, int count);
  void MarkDead() { dead_ = 1; }

  int read_fd_ = -1;
  int write_fd_ = -1;
  KL_Buffer* read_buffer_ = nullptr;   // owned
  KL_Buffer* write_buffer_ = nullptr;  // owned
};

// Parses the variable's text strictly: two decimal descriptors separated by one blank.
bool kl_parse_pipe_descriptors(const char* text, int* read_fd, int* write_fd);

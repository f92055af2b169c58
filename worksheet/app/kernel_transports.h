// The worksheet's kernel transports: a kernel server started behind two pipes, or reached over TCP.
#pragma once

#include <sys/types.h>

#include "kernellink/buffer.h"
#include "kernellink/link.h"

inline constexpr char KL_DEFAULT_SERVER_PROGRAM[] = "kserver";
inline constexpr int KL_DEFAULT_TCP_PORT = 7779;
inline constexpr char KL_INTERRUPT_BYTE = 0x12;

// The buffering rule both transports share: bytes that fit below the free space wait in the
// write buffer until an end byte comes; bytes that do not fit go out directly after it.
class KL_BufferedTransport : public KL_KernelLink {
 public:
  explicit KL_BufferedTransport(const KL_LinkParams& params);
  int ReadCh() override;
  int WriteBytes(const char* data, int count) override;
  // A server that ended shows as the dead link, not as an input error on standard error.
  Dag ReadDAG() override;
  // Waits at most ms milliseconds for a byte to read: true when one came.
  bool WaitReadable(int ms);

 protected:
  // Writes every byte to the descriptor: 0, or -1 with the link dead.
  virtual int Flush(const char* data, int count) = 0;
  // One read into the buffer, repeated when a signal interrupted it; the result of read.
  virtual ssize_t Fill(char* storage, int size) = 0;
  // The link ended (got 0) or failed (got < 0); the state is dead afterwards.
  virtual void ReadFailed(ssize_t got, int error) = 0;
  // The readable test with zero timeout: positive, zero or -1 with errno.
  int PollReadable(int fd, bool retry_interrupted, int timeout_ms = 0);
  virtual int Descriptor() const = 0;

  KL_Buffer read_buffer_;
  KL_Buffer write_buffer_;
};

class KL_PipeServer : public KL_BufferedTransport {
 public:
  explicit KL_PipeServer(const KL_LinkParams& params);
  ~KL_PipeServer() override;

  int Interrupt() override;
  int getServerStatus() override;
  pid_t ProcessId() const { return pid_; }

 protected:
  int Descriptor() const override { return read_fd_; }
  int Flush(const char* data, int count) override;
  ssize_t Fill(char* storage, int size) override;
  void ReadFailed(ssize_t got, int error) override;

 private:
  void Start(const char* program);

  pid_t pid_ = -1;
  int read_fd_ = -1;
  int write_fd_ = -1;
};

class TCPIPServer : public KL_BufferedTransport {
 public:
  // Writes the port it determined back into the description.
  explicit TCPIPServer(KL_LinkParams& params);
  ~TCPIPServer() override;

  int Interrupt() override;
  int getServerStatus() override;
  // The description's port, else ORVEX_PORT when it is 1..65535, else the "orvex" service, else
  // 7779.
  static int DeterminePort(int given);
  // A connected socket, or -1.
  static int connectToHost(const char* host, int port);

 protected:
  int Descriptor() const override { return socket_; }
  int Flush(const char* data, int count) override;
  ssize_t Fill(char* storage, int size) override;
  void ReadFailed(ssize_t got, int error) override;

 private:
  int socket_ = -1;
};

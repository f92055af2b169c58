// The server end of a connection: messages over a byte transport, and the pipe transport.
#include "kernellink/server_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kernel/sysio/broken_pipe.h"
#include "kernel/sysio/fdio.h"
#include "kernellink/limits.h"
#include "kernellink/log.h"
#include "kernellink/messages.h"

namespace {

constexpr char PIPES_VARIABLE[] = "PIPES_TRANSFER_VAR";

// A descriptor in decimal digits, ending at *end.
bool parse_descriptor(const char* text, const char** end, int* fd) {
  long value = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return false;
    ++p;
  }
  if (p == text) return false;
  *end = p;
  *fd = static_cast<int>(value);
  return true;
}

// The kernel's children must not hold the worksheet's pipes: their ends would keep the
// connection open after the server ends.
bool close_on_exec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  return flags != -1 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != -1;
}

}  // namespace

bool kl_parse_pipe_descriptors(const char* text, int* read_fd, int* write_fd) {
  if (text == nullptr) return false;
  const char* p = text;
  if (!parse_descriptor(p, &p, read_fd) || *p != ' ') return false;
  if (!parse_descriptor(p + 1, &p, write_fd)) return false;
  return *p == '\0';
}

// ---- KL_Link ----

int KL_Link::WriteDAG(Dag dag) { return kl_write_dag(*this, dag) == 0 ? 0 : -1; }

Dag KL_Link::ReadDAG() {
  if (Dead()) return Dag();
  return kl_read_dag(*this, false);
}

Dag KL_Link::ReadMessage() {
  if (Dead()) return Dag();
  int flag = ReadCh();
  if (flag == -1) return Dag();
  request_flag_ = flag != 0 ? 1 : 0;
  return ReadDAG();
}

int KL_Link::ReceiveArguments(KL_ArgList& list) {
  if (Dead()) return 1;
  char buffer[KL_ARGUMENT_BYTES];
  if (GetString(buffer, sizeof buffer) != 0) return -1;
  // A count that is no number counts none; a huge one ends with the input.
  long count = std::strtol(buffer, nullptr, 10);
  for (long i = 0; i < count; ++i) {
    if (GetString(buffer, sizeof buffer) != 0) return -1;
    list.Append(buffer);
  }
  return ExpectEnd();
}

// ---- KL_PipeClient ----

KL_PipeClient::KL_PipeClient(const char* name) {
  const char* text = std::getenv(PIPES_VARIABLE);
  int read_fd = -1, write_fd = -1;
  bool found = kl_parse_pipe_descriptors(text, &read_fd, &write_fd) && close_on_exec(read_fd) &&
               close_on_exec(write_fd);
  unsetenv(PIPES_VARIABLE);
  if (!found) {
    print_message("%s", kl_messages::no_pipes);
    osError_ = KL_OSERROR_NO_PIPES;
    return;
  }
  read_fd_ = read_fd;
  write_fd_ = write_fd;
  read_buffer_ = new KL_Buffer(KL_BUFFER_BYTES);
  write_buffer_ = new KL_Buffer(KL_BUFFER_BYTES);
  if (name != nullptr) print_message(kl_messages::named_connected, name);
  print_message("%s", kl_messages::connected);
}

KL_PipeClient::~KL_PipeClient() {
  if (read_fd_ >= 0 && close(read_fd_) != 0) print_message("%s", kl_messages::close_read_failed);
  if (write_fd_ >= 0 && close(write_fd_) != 0) print_message("%s", kl_messages::close_write_failed);
  delete read_buffer_;
  delete write_buffer_;
}

int KL_PipeClient::ReadCh() {
  if (Dead() || read_buffer_ == nullptr) return -1;
  if (read_buffer_->Pending() > 0) return read_buffer_->GetCh();
  read_buffer_->Reset();
  ssize_t got = fd_read_once(read_fd_, read_buffer_->Storage(), static_cast<std::size_t>(read_buffer_->Size()));
  if (got < 0) {
    print_message(kl_messages::read_error, osError_, errno);
    MarkDead();
    return -1;
  }
  if (got == 0) {
    print_message("%s", kl_messages::connection_ended);
    MarkDead();
    return -1;
  }
  read_buffer_->Filled(static_cast<int>(got));
  return read_buffer_->GetCh();
}

bool KL_PipeClient::WriteOut(const char* data, int count) {
  osError_ = 0;
  if (Dead()) return false;
  // A front end that went away shows as EPIPE, which ends the link; the signal is held back only
  // around our own write, so the commands the kernel starts keep its default disposition.
  BrokenPipeGuard guard;
  errno = 0;
  if (count > 0 && !fd_write_all(write_fd_, data, static_cast<std::size_t>(count))) {
    osError_ = errno != 0 ? errno : EIO;
    print_message(kl_messages::write_error, osError_);
    MarkDead();
    return false;
  }
  return true;
}

int KL_PipeClient::WriteBytes(const char* data, int count) {
  if (Dead() || write_buffer_ == nullptr) return -1;
  bool buffered = false, ends_message = false;
  if (count < write_buffer_->Free()) {
    for (int i = 0; i < count; ++i) {
      write_buffer_->PutCh(data[i]);
      if (data[i] == KL_END_BYTE) ends_message = true;
    }
    if (!ends_message) return 0;
    buffered = true;
  }
  if (write_buffer_->Pending() > 0) {
    bool written = WriteOut(write_buffer_->Unread(), write_buffer_->Pending());
    write_buffer_->Reset();
    if (!written) return -1;
  }
  if (buffered) return 0;
  return WriteOut(data, count) ? 0 : -1;
}

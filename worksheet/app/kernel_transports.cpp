// The worksheet's kernel transports over two pipes and over TCP.
#include "worksheet/app/kernel_transports.h"

#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kernel/sysio/broken_pipe.h"
#include "kernellink/limits.h"
#include "kernellink/log.h"
#include "worksheet/app/kernel_messages.h"

namespace km = kernel_messages;

namespace {

// The child learns its two descriptor numbers from this environment variable: first the end it
// reads requests from, then the end it writes replies to.
constexpr char PIPES_VARIABLE[] = "PIPES_TRANSFER_VAR";
constexpr int OSERROR_NO_PIPES = 1;
constexpr int OSERROR_NO_FORK = 2;
constexpr int CHILD_FAILURE_STATUS = 255;
constexpr int MAX_PORT = 65535;

// Only async-signal-safe calls between fork and exec: the line is formatted before the fork.
void write_stderr(const char* text) {
  // A write may take just part of the text, so the loop moves on by what was taken. An interrupted
  // write is repeated; another failure is dropped, as there is nowhere left to report it.
  std::size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t put = ::write(2, text, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    length -= static_cast<std::size_t>(put);
  }
}

// Clears FD_CLOEXEC and leaves the other descriptor flags as they were. Without this the server
// would start with its pipe ends already closed.
bool keep_across_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags != -1 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) != -1;
}

// The program beside our own binary, when the name has no slash and such a file exists.
bool program_beside_us(const char* program, char* path, std::size_t size) {
  // A name with a slash is already a path and is left to execvp.
  if (std::strchr(program, '/') != nullptr) return false;
  // readlink writes no terminating zero, so one byte of the buffer is held back for it.
  ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  std::size_t length = std::strlen(program);
  // The text before the name, the name and its zero must all fit. With "/opt/bin/worksheet" as our
  // binary and "kserver" as program, the part after the last slash is replaced and gives
  // "/opt/bin/kserver".
  if (slash == nullptr || static_cast<std::size_t>(slash + 1 - path) + length >= size) return false;
  std::memcpy(slash + 1, program, length + 1);
  return ::access(path, X_OK) == 0;
}

// Takes -1 for a descriptor that was never opened, so an error path can pass all four pipe ends
// whatever was made.
void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

// ---- the buffering rule ----

KL_BufferedTransport::KL_BufferedTransport(const KL_LinkParams& params)
    : KL_KernelLink(params), read_buffer_(KL_BUFFER_BYTES), write_buffer_(KL_BUFFER_BYTES) {}

// Hands out one byte, refilling from the descriptor when the read-ahead is used up. On a dead link
// it gives -1 even if bytes are still buffered, because the state is tested first.
int KL_BufferedTransport::ReadCh() {
  if (state_ == KL_DEAD) return -1;
  if (read_buffer_.Pending() > 0) return read_buffer_.GetCh();
  read_buffer_.Reset();
  ssize_t got = Fill(read_buffer_.Storage(), read_buffer_.Size());
  if (got <= 0) {
    // errno is passed on at once, before another call can change it. ReadFailed just reports; the
    // state is set here for both transports.
    ReadFailed(got, errno);
    state_ = KL_DEAD;
    return -1;
  }
  read_buffer_.Filled(static_cast<int>(got));
  return read_buffer_.GetCh();
}

// Gathers the small pieces of a message into one write. Returns 0 when the bytes were buffered or
// sent, -1 when the link is dead or died while sending.
int KL_BufferedTransport::WriteBytes(const char* data, int count) {
  if (state_ == KL_DEAD) return -1;
  // The comparison is strict: with 10 bytes free, 9 are buffered and 10 take the direct way below.
  if (count < write_buffer_.Free()) {
    bool ends_message = false;
    for (int i = 0; i < count; ++i) {
      write_buffer_.PutCh(data[i]);
      // An end byte anywhere in the piece sends the whole buffer, including the bytes that follow
      // it in the same piece.
      if (data[i] == KL_END_BYTE) ends_message = true;
    }
    if (!ends_message) return 0;
    int result = Flush(write_buffer_.Unread(), write_buffer_.Pending());
    // Emptied even when Flush failed, so no half-sent message stays behind in the buffer.
    write_buffer_.Reset();
    return result;
  }
  // Earlier bytes must leave first, or the server would get the message out of order. If they
  // fail, the new data is not tried.
  if (write_buffer_.Pending() > 0) {
    int result = Flush(write_buffer_.Unread(), write_buffer_.Pending());
    write_buffer_.Reset();
    if (result != 0) return -1;
  }
  return Flush(data, count);
}

Dag KL_BufferedTransport::ReadDAG() {
  if (state_ == KL_DEAD) return Dag();
  return kl_read_dag(*this, false);
}

bool KL_BufferedTransport::WaitReadable(int ms) {
  if (state_ == KL_DEAD || Descriptor() < 0) return false;
  return PollReadable(Descriptor(), true, ms) > 0;
}

int KL_BufferedTransport::PollReadable(int fd, bool retry_interrupted, int timeout_ms) {
  // Bytes already read ahead are a waiting message too: the descriptor alone would not show them.
  if (read_buffer_.Pending() > 0) return 1;
  // poll also counts a hang-up as an event, so a server that ended looks readable; the read that
  // follows then finds the end and marks the link dead.
  pollfd p{fd, POLLIN, 0};
  int got;
  do got = ::poll(&p, 1, timeout_ms);
  while (got < 0 && errno == EINTR && retry_interrupted);
  return got;
}

// ---- KL_PipeServer ----

KL_PipeServer::KL_PipeServer(const KL_LinkParams& params) : KL_BufferedTransport(params) {
  // With no program the link becomes idle without descriptors or process: Fill and Flush then
  // return -1 and WaitReadable returns false.
  state_ = KL_CONNECTING;
  if (params.program != nullptr) {
    Start(params.program);
    if (state_ == KL_DEAD) return;
  }
  state_ = KL_IDLE;
  print_message("%s", km::log_connected);
}

// Makes two one-way pipes, request from us to the server and reply back, and starts the program
// with one end of each. On failure every end is closed, osError_ tells which step failed and the
// link is dead.
void KL_PipeServer::Start(const char* program) {
  int request[2] = {-1, -1};
  int reply[2] = {-1, -1};
  // Close-on-exec from the start, so no other child of ours (plot drivers, print commands, a
  // second server) ever holds these ends and keeps a dead server's connection open.
  if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) {
    // Saved first, since closing and printing may overwrite errno. If the second pipe2 failed, the
    // first pair is open and is closed here, while the -1 entries are skipped.
    int error = errno;
    for (int fd : {request[0], request[1], reply[0], reply[1]}) close_quietly(fd);
    print_message("%s", km::log_no_pipes);
    std::fprintf(stderr, km::no_channel, error);
    osError_ = OSERROR_NO_PIPES;
    state_ = KL_DEAD;
    return;
  }
  // Everything the child needs is made before the fork.
  char variable[64];
  // With request = {5, 6} and reply = {7, 8} this gives "PIPES_TRANSFER_VAR=5 8". putenv keeps a
  // pointer to this array, which lives on in the child until exec replaces it.
  std::snprintf(variable, sizeof variable, "%s=%d %d", PIPES_VARIABLE, request[0], reply[1]);
  char beside[PATH_MAX];
  bool found_beside = program_beside_us(program, beside, sizeof beside);
  char* argv[] = {const_cast<char*>(program), nullptr};
  char failure[PATH_MAX + 128];

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(request[1]);
    ::close(reply[0]);
    // Every other descriptor of ours (the X connection among them) stays behind.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    // Must follow close_range, which marks these two ends as well.
    if (keep_across_exec(request[0]) && keep_across_exec(reply[1])) {
      ::putenv(variable);
      // execv returns just on failure; the search along PATH is then the second try.
      if (found_beside) ::execv(beside, argv);
      ::execvp(program, argv);
    }
    std::snprintf(failure, sizeof failure, km::exec_failed, program, errno);
    write_stderr(failure);
    ::_exit(CHILD_FAILURE_STATUS);
  }
  if (pid < 0) {
    int error = errno;
    for (int fd : {request[0], request[1], reply[0], reply[1]}) close_quietly(fd);
    print_message("%s", km::log_no_fork);
    std::fprintf(stderr, km::fork_failed, program, error);
    osError_ = OSERROR_NO_FORK;
    state_ = KL_DEAD;
    return;
  }
  // We keep the write end of request and the read end of reply. Our copies of the child's ends
  // must be closed: while we held reply[1], a read would never see the end of a server that died.
  pid_ = pid;
  ::close(request[0]);
  ::close(reply[1]);
  read_fd_ = reply[0];
  write_fd_ = request[1];
}

KL_PipeServer::~KL_PipeServer() {
  if (read_fd_ >= 0 && ::close(read_fd_) != 0) print_message("%s", km::log_close_read);
  if (write_fd_ >= 0 && ::close(write_fd_) != 0) print_message("%s", km::log_close_write);
  // Tested because kill with -1 would signal every process we may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaped at once: no zombie is left, and no later signal can reach a reused process id.
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    print_message("%s", km::log_killed);
  }
}

// 1 when a byte or the end of the stream can be read, 0 when nothing waits, KL_DEAD after an
// error. It does not block, as the timeout is zero.
int KL_PipeServer::getServerStatus() {
  if (state_ == KL_DEAD) return KL_DEAD;
  int got = PollReadable(read_fd_, true);
  if (got > 0) return 1;
  if (got == 0) return 0;
  print_message("%s", km::log_status_error);
  state_ = KL_DEAD;
  return KL_DEAD;
}

ssize_t KL_PipeServer::Fill(char* storage, int size) {
  if (read_fd_ < 0) return -1;
  ssize_t got;
  do got = ::read(read_fd_, storage, static_cast<std::size_t>(size));
  while (got < 0 && errno == EINTR);
  return got;
}

void KL_PipeServer::ReadFailed(ssize_t got, int error) {
  if (got == 0)
    print_message("%s", km::log_terminated);
  else
    print_message(km::log_read_error, osError_, error);
}

int KL_PipeServer::Flush(const char* data, int count) {
  osError_ = 0;
  if (state_ == KL_DEAD || write_fd_ < 0) return -1;
  // A server that went away shows as EPIPE; the signal is held back around our own write only,
  // so the programs we start keep its default disposition.
  BrokenPipeGuard guard;
  // A pipe may take less than asked: if 4096 of 5000 bytes go, the next round sends the remaining
  // 904.
  while (count > 0) {
    ssize_t put = ::write(write_fd_, data, static_cast<std::size_t>(count));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in for the reason.
      osError_ = put < 0 ? errno : EIO;
      print_message(km::log_write_error, osError_);
      state_ = KL_DEAD;
      return -1;
    }
    data += put;
    count -= static_cast<int>(put);
  }
  return 0;
}

// Signals the process directly, past the pipe and the write buffer, so a server busy computing
// need not read anything to be reached.
int KL_PipeServer::Interrupt() {
  if (pid_ <= 0) return osError_;
  if (::kill(pid_, SIGINT) != 0) {
    osError_ = errno;
    print_message(km::log_interrupt_error, osError_);
    return osError_;
  }
  return 0;
}

// ---- TCPIPServer ----

TCPIPServer::TCPIPServer(KL_LinkParams& params) : KL_BufferedTransport(params) {
  state_ = KL_CONNECTING;
  int port = DeterminePort(params.port);
  params.port = port;
  params_.port = port;
  print_message(km::log_initializing, port);
  const char* host = params.host != nullptr ? params.host : "";
  socket_ = connectToHost(host, port);
  if (socket_ < 0) {
    print_message(km::log_not_connected, host, port);
    state_ = KL_DEAD;
    return;
  }
  state_ = KL_IDLE;
}

TCPIPServer::~TCPIPServer() {
  // Closing the sending side first lets the server see the end of our stream.
  if (socket_ >= 0) {
    if (::shutdown(socket_, SHUT_WR) != 0) print_message("%s", km::log_no_shutdown);
    ::close(socket_);
  }
}

int TCPIPServer::DeterminePort(int given) {
  int port = given;
  if (port == 0) {
    if (const char* text = std::getenv("ORVEX_PORT")) {
      char* end = nullptr;
      // strtol reports overflow through errno and never clears it, so it is zeroed beforehand.
      // Texts such as "7779x" or "70000" leave the port at 0 and the search goes on with the
      // service table.
      errno = 0;
      long value = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && errno == 0 && value >= 1 && value <= MAX_PORT)
        port = static_cast<int>(value);
    }
  }
  if (port == 0) {
    // s_port is in network byte order; ntohs turns it into the plain number that connectToHost
    // converts back.
    if (servent* entry = ::getservbyname("orvex", "tcp")) port = ntohs(static_cast<uint16_t>(entry->s_port));
    ::endservent();
  }
  if (port == 0) port = KL_DEFAULT_TCP_PORT;
  print_message(km::log_port, port);
  return port;
}

int TCPIPServer::connectToHost(const char* host, int port) {
  print_message(km::log_connect_to, host, port);
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the copy of ai_addr into a sockaddr_in below correct. The
  // first address found is the one tried.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    print_message("%s", km::log_no_host);
    return -1;
  }
  sockaddr_in address{};
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    print_message("%s", km::log_no_socket);
    return -1;
  }
  int on = 1;
  // Keepalive probes let the system notice a peer that vanished without closing, which an idle
  // connection would otherwise not show.
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    ::close(fd);
    print_message("%s", km::log_no_keepalive);
    return -1;
  }
  int result;
  do result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    print_message("%s", km::log_no_connect);
    return -1;
  }
  return fd;
}

int TCPIPServer::getServerStatus() {
  if (state_ == KL_DEAD) return 0;
  // A signal that interrupts the zero-timeout wait is no failure of the connection.
  int got = PollReadable(socket_, true);
  if (got > 0) return 1;
  if (got == 0) return 0;
  print_message("%s", km::log_status_error);
  state_ = KL_DEAD;
  return KL_DEAD;
}

ssize_t TCPIPServer::Fill(char* storage, int size) {
  ssize_t got;
  do got = ::recv(socket_, storage, static_cast<std::size_t>(size), 0);
  while (got < 0 && errno == EINTR);
  return got;
}

// Reports just an orderly close by the server; after an error ReadCh still marks the link dead,
// without a message.
void TCPIPServer::ReadFailed(ssize_t got, int) {
  if (got == 0) print_message("%s", km::log_dropped);
}

int TCPIPServer::Flush(const char* data, int count) {
  osError_ = 0;
  if (state_ == KL_DEAD) return -1;
  while (count > 0) {
    // MSG_NOSIGNAL makes a lost connection come back as EPIPE instead of SIGPIPE, so no signal
    // guard is needed as for the pipe.
    ssize_t put = ::send(socket_, data, static_cast<std::size_t>(count), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      osError_ = put < 0 ? errno : EIO;
      state_ = KL_DEAD;
      print_message(km::log_socket_write_error, osError_);
      return -1;
    }
    data += put;
    count -= static_cast<int>(put);
  }
  return 0;
}

// The byte goes as urgent data straight to the socket, past the write buffer, so it does not wait
// behind a message still being gathered. Returns 0 when sent, 1 otherwise.
int TCPIPServer::Interrupt() {
  if (state_ != KL_DEAD &&
      ::send(socket_, &KL_INTERRUPT_BYTE, 1, MSG_OOB | MSG_NOSIGNAL) == 1)
    return 0;
  print_message("%s", km::log_no_interrupt);
  return 1;
}

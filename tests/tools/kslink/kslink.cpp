// A scripted front end for the kernel server: makes two pipes, starts kserver behind them, sends
// what a script says and shows every message that comes back, as bytes and in linear form.
//   kslink [-u | -v TEXT] [-r] [-p PROGRAM] SCRIPT
// -u starts the server without PIPES_TRANSFER_VAR, -v with TEXT in it (default "7 8": the
// server's ends of the pipes are descriptors 7 and 8); -r counts what it left unread (for a
// server that ends before the script does). Script lines:
//   args WORD...          the argument message of the front end's command line WORD...
//   raw TEXT              TEXT as bytes; \0, \1, \\ and \xNN stand for single bytes
//   send FLAG STATEMENT   a request, then the replies up to DONE, each answered
//   interrupt FLAG STATEMENT   the same, with SIGINT once no message came for 300 ms
//   hangup FLAG STATEMENT a request, its first reply shown, the pipe it came through closed,
//                         then the reply answered: the server's next write finds no reader
//   replies               the replies up to DONE, each answered
//   answer STATEMENT      the answer to the next request, in place of NULL
//   sigint                SIGINT now; then 200 ms for the server to take it
// At the end the write pipe is closed, the rest of the output shown, and "exit N" printed, with
// -r then "unread N".
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/install/install.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernellink/link.h"

namespace {

constexpr int SERVER_READ_FD = 7;
constexpr int SERVER_WRITE_FD = 8;
constexpr int QUIET_MS = 300;
constexpr int SETTLE_MS = 200;

// The front end's link: KL_KernelLink over the two pipe ends, keeping the bytes of each reply.
class TestLink : public KL_KernelLink {
 public:
  TestLink(int read_fd, int write_fd)
      : KL_KernelLink(KL_LinkParams()), in_(read_fd), out_(write_fd) {
    state_ = KL_IDLE;
  }
  void SetArguments(const KL_ArgList& list) { params_.arguments = list; }
  int ReadCh() override {
    if (next_ == end_) {
      ssize_t got;
      do got = read(in_, buffer_, sizeof buffer_);
      while (got < 0 && errno == EINTR);
      if (got <= 0) {
        state_ = KL_DEAD;
        return -1;
      }
      next_ = 0;
      end_ = static_cast<int>(got);
    }
    unsigned char byte = static_cast<unsigned char>(buffer_[next_++]);
    bytes_.push_back(static_cast<char>(byte));
    return byte;
  }
  int WriteBytes(const char* data, int count) override {
    while (count > 0) {
      ssize_t put = write(out_, data, static_cast<std::size_t>(count));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        state_ = KL_DEAD;
        return 1;
      }
      data += put;
      count -= static_cast<int>(put);
    }
    return 0;
  }
  // The server's end of the connection is shown as "exit N", not as a read error.
  Dag ReadDAG() override { return kl_read_dag(*this, false); }
  int getServerStatus() override { return Wait(0); }
  int Interrupt() override { return 0; }
  // Nonzero when a byte arrived within the time.
  int Wait(int ms) {
    if (next_ < end_) return 1;
    pollfd p{in_, POLLIN, 0};
    return poll(&p, 1, ms) > 0 ? 1 : 0;
  }
  std::string TakeBytes() {
    std::string b;
    b.swap(bytes_);
    return b;
  }
  void CloseWrite() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }
  void CloseRead() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  void SetIdle() { state_ = KL_IDLE; }

 private:
  int in_, out_;
  char buffer_[4096];
  int next_ = 0, end_ = 0;  // the unread part of buffer_
  std::string bytes_;
};

void put_stdout(void*, int ch) { std::putchar(ch); }
void print_error(void*, const char* message) { std::printf("<print error: %s>", message); }

std::string escaped(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 33 && c <= 126) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "\\%03o", c);
      out += hex;
    }
  }
  return out;
}

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char c = text[++i];
    if (c == '0' || c == '1') {
      out.push_back(static_cast<char>(c - '0'));
    } else if (c == 'x' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Dag parsed(const std::string& text) {
  Dag d = parse_string(text.c_str(), 1);
  return d;
}

struct Driver {
  TestLink* link;
  pid_t server;
  std::deque<std::string> answers;

  void show(Dag reply) {
    std::printf("< %s\n  ", escaped(link->TakeBytes()).c_str());
    if (reply) {
      print_linear(reply, put_stdout, print_error, 0, 0, nullptr);
    } else {
      std::printf("(no object)");
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  void answer() {
    GcRoot given(NULL_DAG);
    if (!answers.empty()) {
      given = parsed(answers.front());
      answers.pop_front();
      std::printf("> ");
      print_linear(given, put_stdout, print_error, 0, 0, nullptr);
      std::printf("\n");
      std::fflush(stdout);
    }
    link->SendDAG(given);
  }

  // The replies up to DONE; with interrupt, SIGINT once the server fell quiet.
  void replies(bool interrupt) {
    for (;;) {
      if (interrupt && link->Wait(QUIET_MS) == 0) {
        std::printf("(SIGINT)\n");
        std::fflush(stdout);
        kill(server, SIGINT);
        interrupt = false;
      }
      Dag reply = link->ReceiveReply(1);
      if (link->GetStatus() == KL_DEAD && link->TakeBytes().empty() && !reply) return;
      show(reply);
      if (link->GetStatus() == KL_DEAD) return;
      answer();
      if (link->GetStatus() == KL_IDLE) return;
    }
  }

  void run(const std::string& line) {
    std::string word = line.substr(0, line.find(' '));
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "args") {
      KL_ArgList list;
      std::size_t at = 0;
      while (at < rest.size()) {
        std::size_t end = rest.find(' ', at);
        if (end == std::string::npos) end = rest.size();
        list.Append(rest.substr(at, end - at).c_str());
        at = end + 1;
      }
      link->SetArguments(list);
      link->SendArguments();
    } else if (word == "raw") {
      std::string bytes = unescaped(rest);
      link->WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
      link->SetIdle();
    } else if (word == "send" || word == "interrupt") {
      int flag = rest[0] - '0';
      GcRoot statement(parsed(rest.substr(2)));
      link->SendRequest(statement, flag);
      replies(word == "interrupt");
    } else if (word == "hangup") {
      GcRoot statement(parsed(rest.substr(2)));
      link->SendRequest(statement, rest[0] - '0');
      show(link->ReceiveReply(1));
      link->CloseRead();
      answer();
    } else if (word == "replies") {
      replies(false);
    } else if (word == "answer") {
      answers.push_back(rest);
    } else if (word == "sigint") {
      kill(server, SIGINT);
      usleep(SETTLE_MS * 1000);
    }
  }
};

pid_t start_server(const char* program, int to_server, int from_server, int variable,
                   const char* text) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Out of the way first: either end may already sit on 7 or 8.
  int read_end = fcntl(to_server, F_DUPFD_CLOEXEC, 100);
  int write_end = fcntl(from_server, F_DUPFD_CLOEXEC, 100);
  dup2(read_end, SERVER_READ_FD);
  dup2(write_end, SERVER_WRITE_FD);
  // The server gets SIGPIPE as a front end that never ignored it leaves it.
  std::signal(SIGPIPE, SIG_DFL);
  if (variable == 0) {
    unsetenv("PIPES_TRANSFER_VAR");
  } else {
    setenv("PIPES_TRANSFER_VAR", text, 1);
  }
  execlp(program, program, static_cast<char*>(nullptr));
  std::perror(program);
  _exit(127);
}

std::size_t unread_bytes(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::size_t total = 0;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(got);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int variable = 1;
  bool count_unread = false;
  const char* text = "7 8";
  const char* program = "kserver";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) variable = 0;
    if (std::strcmp(argv[i], "-v") == 0 && i + 1 < argc) text = argv[++i];
    if (std::strcmp(argv[i], "-r") == 0) count_unread = true;
    if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) program = argv[++i];
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: kslink [-u | -v TEXT] [-r] [-p PROGRAM] SCRIPT\n");
    return 2;
  }
  std::ifstream script(argv[i]);
  if (!script) {
    std::fprintf(stderr, "kslink: cannot read %s\n", argv[i]);
    return 2;
  }
  char name[] = "kslink";
  char* kernel_argv[] = {name, nullptr};
  if (const char* failure = kernel_install(1, kernel_argv, KernelInstall{false})) {
    std::fprintf(stderr, "kslink: %s\n", failure);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  int to_server[2], from_server[2];
  if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0) return 2;
  pid_t server = start_server(program, to_server[0], from_server[1], variable, text);
  close(from_server[1]);
  TestLink link(from_server[0], to_server[1]);
  Driver driver{&link, server, {}};
  std::string line;
  while (std::getline(script, line))
    if (!line.empty() && line[0] != '#') driver.run(line);
  link.CloseWrite();
  driver.replies(false);
  int status = 0;
  waitpid(server, &status, 0);
  if (WIFEXITED(status)) {
    std::printf("exit %d\n", WEXITSTATUS(status));
  } else {
    std::printf("signal %d\n", WTERMSIG(status));
  }
  if (count_unread) std::printf("unread %zu\n", unread_bytes(to_server[0]));
  return 0;
}

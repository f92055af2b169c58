// A stub kernel server for the worksheet's connection tests: it records what it was started with
// and every byte it reads, answers each request with the replies of a script and then DONE.
//   kstub              over the pipes of PIPES_TRANSFER_VAR
//   kstub -l PORTFILE  over one TCP connection accepted on a loopback port, written to PORTFILE
// KSTUB_RECORD names the record file (appended line by line, so a killed stub leaves it whole):
//   argv TEXT / env TEXT / sigpipe ignored|default / args TEXT / bytes HEX / sigint / urgent HEX /
//   answer TEXT
// KSTUB_SCRIPT names the script: line n holds the replies to request n (the argument message
// aside), separated by " | "; each is a statement sent as a DAG whose answer is read and recorded.
// "burst N TEXT" sends TEXT N times before reading the N answers; "exitmid" writes half a message
// and exits; "stop" sends INTERFACE_STOP() before DONE. Requests past the script get DONE.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/core/roots.h"
#include "kernel/install/install.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernellink/server_link.h"

namespace {

volatile std::sig_atomic_t interrupts = 0;
void on_interrupt(int) { interrupts = interrupts + 1; }

std::FILE* record = nullptr;

void note(const std::string& line) {
  if (record == nullptr) return;
  std::fprintf(record, "%s\n", line.c_str());
  std::fflush(record);
}

void note_interrupts() {
  while (interrupts > 0) {
    interrupts = interrupts - 1;
    note("sigint");
  }
}

std::string hex(const char* data, std::size_t count) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(data[i]));
    out += two;
  }
  return out;
}

// KL_Link over a read and a write descriptor (the same one for a socket).
class StubLink : public KL_Link {
 public:
  StubLink(int in, int out, bool socket) : in_(in), out_(out), socket_(socket) {}
  int ReadCh() override {
    if (next_ == end_) {
      for (;;) {
        pollfd p{in_, static_cast<short>(POLLIN | (socket_ ? POLLPRI : 0)), 0};
        int ready = ::poll(&p, 1, -1);
        note_interrupts();
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Fail();
        if (socket_ && (p.revents & POLLPRI) != 0) {
          char urgent;
          if (::recv(in_, &urgent, 1, MSG_OOB) == 1) note("urgent " + hex(&urgent, 1));
          continue;
        }
        ssize_t got = socket_ ? ::recv(in_, buffer_, sizeof buffer_, 0)
                              : ::read(in_, buffer_, sizeof buffer_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Fail();
        note("bytes " + hex(buffer_, static_cast<std::size_t>(got)));
        next_ = 0;
        end_ = static_cast<int>(got);
        break;
      }
    }
    return static_cast<unsigned char>(buffer_[next_++]);
  }
  int WriteBytes(const char* data, int count) override {
    while (count > 0) {
      ssize_t put = ::write(out_, data, static_cast<std::size_t>(count));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Fail();
      data += put;
      count -= static_cast<int>(put);
    }
    return 0;
  }
  int Descriptor() const { return out_; }

 private:
  int Fail() {
    dead_ = 1;
    return -1;
  }
  int in_, out_;
  bool socket_;
  char buffer_[4096];
  int next_ = 0, end_ = 0;
};

void put_text(void* cookie, int c) { static_cast<std::string*>(cookie)->push_back(static_cast<char>(c)); }

std::string linear(Dag d) {
  std::string out;
  if (!d) return "(none)";
  print_linear(d, put_text, nullptr, 0, 0, &out);
  return out;
}

// Sends the statement and records the answer; false when the link ended.
bool send_reply(StubLink& link, const std::string& text) {
  GcRoot reply(parse_string(text.c_str(), 1));
  return link.WriteDAG(reply.get()) == 0;
}

bool read_answer(StubLink& link) {
  Dag answer = link.ReadDAG();
  if (!answer) return false;
  note("answer " + linear(answer));
  return true;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = line.find(" | ", start);
    parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 3;
  }
}

// The replies to one request; false when the link ended or the script said to stop.
bool serve(StubLink& link, const std::string& line) {
  bool stop = false;
  for (const std::string& part : split(line)) {
    if (part.empty()) continue;
    if (part == "exitmid") {
      link.WriteBytes("INTERFACE_PR", 12);
      ::_exit(0);
    }
    if (part == "stop") {
      stop = true;
      continue;
    }
    if (part.rfind("burst ", 0) == 0) {
      char* rest = nullptr;
      long n = std::strtol(part.c_str() + 6, &rest, 10);
      for (long i = 0; i < n; ++i)
        if (!send_reply(link, rest + 1)) return false;
      for (long i = 0; i < n; ++i)
        if (!read_answer(link)) return false;
      continue;
    }
    if (!send_reply(link, part) || !read_answer(link)) return false;
  }
  if (stop && !(send_reply(link, "INTERFACE_STOP();") && read_answer(link))) return false;
  return send_reply(link, "INTERFACE_DONE();") && read_answer(link);
}

int listen_loopback(const char* port_file) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  std::string temporary = std::string(port_file) + ".part";
  if (std::FILE* f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%d\n", ntohs(address.sin_port));
    std::fclose(f);
    std::rename(temporary.c_str(), port_file);
  }
  int connection;
  do connection = ::accept(listener, nullptr, nullptr);
  while (connection < 0 && errno == EINTR);
  ::close(listener);
  return connection;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("KSTUB_RECORD")) record = std::fopen(path, "a");
  std::string line = "argv";
  for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
  note(line);
  const char* variable = std::getenv("PIPES_TRANSFER_VAR");
  note(std::string("env ") + (variable != nullptr ? variable : "(unset)"));
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  note(std::string("sigpipe ") + (current.sa_handler == SIG_IGN ? "ignored" : "default"));

  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  char name[] = "kstub";
  char* kernel_argv[] = {name, nullptr};
  if (const char* failure = kernel_install(1, kernel_argv, KernelInstall{false})) {
    std::fprintf(stderr, "kstub: %s\n", failure);
    return 2;
  }
  int in = -1, out = -1;
  bool socket = argc == 3 && std::strcmp(argv[1], "-l") == 0;
  if (socket) {
    in = out = listen_loopback(argv[2]);
  } else if (!kl_parse_pipe_descriptors(variable, &in, &out)) {
    std::fprintf(stderr, "kstub: no pipes\n");
    return 2;
  }
  if (in < 0) return 2;
  StubLink link(in, out, socket);
  KL_ArgList arguments;
  if (link.ReceiveArguments(arguments) != 0) return 1;
  line = "args";
  for (int i = 0; i < arguments.Count(); ++i) line += std::string(" ") + arguments.At(i);
  note(line);

  std::vector<std::string> script;
  if (const char* path = std::getenv("KSTUB_SCRIPT")) {
    std::ifstream file(path);
    for (std::string text; std::getline(file, text);) script.push_back(text);
  }
  for (std::size_t request = 0;; ++request) {
    GcRoot statement(link.ReadMessage());
    if (!statement.get()) break;
    note("request " + std::to_string(link.RequestFlag()) + " " + linear(statement.get()));
    if (!serve(link, request < script.size() ? script[request] : std::string())) break;
  }
  note_interrupts();
  note("end");
  return 0;
}

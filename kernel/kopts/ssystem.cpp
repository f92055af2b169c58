// ssystem: a shell command's wait status and everything it wrote on its standard output,
// optionally given up after a time-out.
//
// The command runs in its own process group, so that a time-out (or an interrupt) can end the
// shell and whatever it started, and every process is reaped: nothing is left behind. The child
// keeps none of the kernel's descriptors but its standard input and error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/kopts/kopts.h"
#include "kernel/kopts/kopts_internal.h"
#include "kernel/kopts/messages.h"
#include "kernel/toplevel/services.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/sysio/shell_spawn.h"

namespace {

using namespace kopts_messages;

constexpr int READ_BLOCK = 512;
// How often a wait without a time-out looks for an interrupt.
constexpr int INTERRUPT_POLL_MS = 100;
// A group asked to end that has not ended by then is killed.
constexpr int TERMINATE_GRACE_MS = 1000;
// Longer time-outs (some 30000 years) stand for this one, so that the deadline cannot wrap.
constexpr std::int64_t TIMEOUT_SECONDS_MAX = 1000000000000;

std::int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

pid_t reap(pid_t pid, int* status, int flags) {
  pid_t done;
  do {
    done = ::waitpid(pid, status, flags);
  } while (done < 0 && errno == EINTR);
  return done;
}

// The started command: its process group and the read end of its output. Destroying it
// without `finish` (a time-out, an interrupt, an error) ends the whole group and reaps it.
class Command {
 public:
  Command(pid_t pid, int output) : pid_(pid), output_(output) {}
  ~Command() {
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) terminate();
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  int output() const { return output_; }

  // The shell has closed its output: its wait status.
  int finish() {
    ::close(output_);
    output_ = -1;
    int status = 0;
    pid_t done = reap(pid_, &status, 0);
    pid_ = -1;
    return done < 0 ? -1 : status;
  }

 private:
  void terminate() {
    ::kill(-pid_, SIGTERM);
    int status = 0;
    std::int64_t deadline = now_ms() + TERMINATE_GRACE_MS;
    while (reap(pid_, &status, WNOHANG) == 0) {
      if (now_ms() >= deadline) {
        ::kill(-pid_, SIGKILL);
        reap(pid_, &status, 0);
        break;
      }
      ::poll(nullptr, 0, 10);
    }
    // Whatever the shell left running in its group goes with it.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }

  pid_t pid_;
  int output_;
};

[[noreturn]] void fail_start(int error_number) {
  const char* text = error_number != 0 ? std::strerror(error_number) : nullptr;
  kernel_error(text != nullptr && *text != '\0' ? text : ssystem_no_pipe);
}

// /bin/sh -c command, its standard output on a new pipe, in a process group of its own.
// Descriptors above standard error stay the kernel's.
Command start(const char* command) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail_start(errno);
  ShellSpawn how;
  how.output = ends[1];
  how.ownGroup = true;
  pid_t pid = -1;
  const int failed = shell_spawn(command, how, &pid);
  ::close(ends[1]);
  if (failed != 0) {
    ::close(ends[0]);
    fail_start(failed);
  }
  return Command(pid, ends[0]);
}

// Reads the command's output to its end; false when the time-out (milliseconds after `start`,
// none when 0) came first. An interrupt ends the wait with the kernel's error.
bool read_output(int fd, std::int64_t timeout_ms, std::string& text) {
  std::int64_t deadline = timeout_ms > 0 ? now_ms() + timeout_ms : 0;
  char block[READ_BLOCK];
  for (;;) {
    int wait = INTERRUPT_POLL_MS;
    if (deadline != 0) {
      std::int64_t left = deadline - now_ms();
      if (left <= 0) return false;
      if (left < wait) wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    if (check_interrupt()) raise_interrupted();
    if (ready < 0 && errno != EINTR) fail_start(errno);
    if (ready <= 0) continue;
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;
    text.append(block, static_cast<std::size_t>(got));
  }
}

Dag result(int status, const std::string& output) {
  // A STRING holds text up to its first NUL, as every other STRING does.
  Dag text = intern_symbol(output.c_str(), TAG_STRING);
  Dag seq = new_dag3(TAG_EXPSEQ, make_integer(status).ref, simpl_simplify(text).ref);
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

}  // namespace

Dag builtin_ssystem(BuiltinCall& call) {
  Dag command = call.args.op(1);
  if (command.type() != NAME && command.type() != STRING) builtin_argument_error(call);
  std::int64_t timeout_ms = 0;
  if (eval_seq_count(call.args) == 2) {
    Dag seconds = call.args.op(2);
    if (!dag_is_integer(seconds)) builtin_argument_error(call);
    std::int64_t value = integer_to_i64_saturating(seconds, TIMEOUT_SECONDS_MAX);
    timeout_ms = value > 0 ? value * 1000 : 0;
  }
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
  std::fflush(stdout);
  Command started = start(names_symbol_text(command));
  std::string output;
  if (!read_output(started.output(), timeout_ms, output)) return result(-1, ssystem_timeout);
  return result(started.finish(), output);
}


// Pipes and processes: pipe, fork, exec, wait, waiting on pipe ends, kill, and the table of
// children started by fork.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/iolib/iolib_internal.h"
#include "kernel/iolib/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"

using namespace iolib_messages;

namespace {

pid_t children[IOLIB_CHILDREN_MAX];
int child_count = 0;

void child_forget(pid_t pid) {
  for (int i = 0; i < child_count; ++i) {
    if (children[i] == pid) {
      children[i] = children[--child_count];
      return;
    }
  }
}

void no_arguments(Dag args) {
  if (eval_seq_count(args) != 1) kernel_error(unexpected_arguments);
}

// Fork, exec and kill reach past the kernel's files: restricted mode refuses them with the
// other system calls.
void system_calls_allowed() {
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
}

// Monotonic seconds, for the time left of a wait.
double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

bool iolib_in_forked_child = false;

void iolib_children_forget() { child_count = 0; }

Dag iolib_pipe(Dag args) {
  no_arguments(args);
  streams_require_room(2);
  int ends[2];
  if (::pipe(ends) != 0) iolib_fail_system(errno);
  int reader = stream_add_pipe_end(ends[0], true);
  int writer = stream_add_pipe_end(ends[1], false);
  Dag seq = new_dag3(TAG_EXPSEQ, make_integer(reader).ref, make_integer(writer).ref);
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag iolib_fork(Dag args) {
  no_arguments(args);
  system_calls_allowed();
  if (child_count >= IOLIB_CHILDREN_MAX) kernel_error(too_many_processes);
  streams_flush_all();
  pid_t pid = ::fork();
  if (pid < 0) iolib_fail_system(errno);
  if (pid == 0) {
    // The child stops reading the kernel's commands: the descriptor goes first, so that
    // dropping the buffered rest cannot move the offset the parent shares, then what stdio
    // had buffered.
    ::close(0);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) {
    }
    iolib_children_forget();
    iolib_in_forked_child = true;
    return make_integer(0);
  }
  children[child_count++] = pid;
  return integer_from_i64(pid);
}

Dag iolib_exec(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n < 2 || !dag_is_symbol(args.op(2))) kernel_error(command_expected);
  system_calls_allowed();
  std::vector<std::string> words;
  for (std::uint32_t i = 2; i <= n; ++i) {
    Dag a = args.op(i);
    std::int64_t value = 0;
    if (dag_is_symbol(a)) {
      words.emplace_back(names_symbol_text(a));
    } else if (dag_is_integer(a) && integer_to_i64(a, &value)) {
      char text[32];
      std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
      words.emplace_back(text);
    } else {
      kernel_error(exec_arguments);
    }
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  streams_flush_all();
  ::execvp(argv[0], argv.data());
  if (errno != 0) iolib_fail_system(errno);
  system_error(exec_returned);
}

namespace {

// Sleeps until one of the children may have changed, or at most `milliseconds` (-1: no limit):
// their process descriptors are watched, or, where the system has none, a short pause stands in.
void await_child_change(int milliseconds) {
  constexpr int fallback_milliseconds = 10;
  std::vector<pollfd> watched;
  for (int i = 0; i < child_count; ++i) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, children[i], 0));
    if (fd >= 0) watched.push_back(pollfd{fd, POLLIN, 0});
  }
  bool all = static_cast<int>(watched.size()) == child_count;
  int pause = all ? milliseconds
                  : (milliseconds >= 0 && milliseconds < fallback_milliseconds ? milliseconds
                                                                              : fallback_milliseconds);
  ::poll(watched.data(), watched.size(), pause);
  for (const pollfd& p : watched) ::close(p.fd);
}

// Collects every child that has ended; the ones still running stay in the table.
void reap_ended_children() {
  for (int i = 0; i < child_count; ++i) {
    int status = 0;
    pid_t done;
    do {
      done = ::waitpid(children[i], &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != 0) {  // ended, or no longer ours to wait for
      child_forget(children[i]);
      --i;
    }
  }
}

// One of the children started by fork, waited for by its own id: the process's other children
// (plot drivers, popen commands) keep their statuses for those who wait for them.
pid_t wait_for_forked_child(int* status) {
  for (;;) {
    if (child_count == 0) {
      errno = ECHILD;
      return -1;
    }
    for (int i = 0; i < child_count; ++i) {
      pid_t pid = children[i];
      pid_t done;
      do {
        done = ::waitpid(pid, status, WNOHANG);
      } while (done < 0 && errno == EINTR);
      if (done == pid) return pid;
      if (done < 0) {
        child_forget(pid);  // no longer ours to wait for
        --i;
      }
    }
    if (child_count > 0) await_child_change(-1);
  }
}

}  // namespace

// At exit: the children are asked to end; the ones that ignore it for the grace time are killed,
// so the kernel's exit cannot hang on them.
void iolib_children_terminate() {
  constexpr double grace_seconds = 2.0;
  for (int i = 0; i < child_count; ++i) ::kill(children[i], SIGTERM);
  double deadline = now_seconds() + grace_seconds;
  for (;;) {
    reap_ended_children();
    double left = deadline - now_seconds();
    if (child_count == 0 || left <= 0) break;
    await_child_change(static_cast<int>(left * 1000) + 1);
  }
  for (int i = 0; i < child_count; ++i) {
    ::kill(children[i], SIGKILL);
    int status = 0;
    while (::waitpid(children[i], &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_count = 0;
}

Dag iolib_wait(Dag args) {
  no_arguments(args);
  int status = 0;
  pid_t pid = wait_for_forked_child(&status);
  if (pid < 0) iolib_fail_system(errno);
  child_forget(pid);
  Dag seq = new_dag3(TAG_EXPSEQ, integer_from_i64(pid).ref, integer_from_i64(status).ref);
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag iolib_select(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  std::int64_t timeout = 0;
  if (n < 3 || args.op(2).type() != INTPOS || integer_is_zero(args.op(2)) || !integer_to_i64(args.op(2), &timeout))
    kernel_error(select_arguments);
  std::vector<pollfd> watched;
  std::vector<int> descriptors;
  for (std::uint32_t i = 3; i <= n; ++i) {
    Dag d = args.op(i);
    std::int64_t index = -1;
    if (d.type() != INTPOS || !integer_to_i64(d, &index) || index >= IOLIB_STREAMS ||
        iolib_table[index].kind != KIND_PIPE)
      kernel_error(pipe_required);
    const IolibEntry& e = iolib_table[index];
    watched.push_back(pollfd{e.fd, static_cast<short>(e.read ? POLLIN : POLLOUT), 0});
    descriptors.push_back(static_cast<int>(index));
  }
  double deadline = now_seconds() + static_cast<double>(timeout);
  int ready;
  for (;;) {
    double left = deadline - now_seconds();
    int milliseconds = left <= 0 ? 0 : left > 2e9 / 1000 ? 2000000000 : static_cast<int>(left * 1000);
    ready = ::poll(watched.data(), watched.size(), milliseconds);
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) iolib_fail_system(errno);
  if (ready == 0) return eval_predefined(PN_FAIL);
  std::vector<Word> found;
  for (std::size_t i = 0; i < watched.size(); ++i)
    if (watched[i].revents != 0) found.push_back(make_integer(descriptors[i]).ref);
  Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(found.size() + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < found.size(); ++i) seq[static_cast<std::uint32_t>(i + 1)] = found[i];
  return simpl_simplify(new_dag2(TAG_LIST, simpl_simplify(seq).ref));
}

Dag iolib_kill(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  for (std::uint32_t i = 2; i <= n; ++i) {
    std::int64_t pid = 0;
    if (args.op(i).type() != INTPOS || !integer_to_i64(args.op(i), &pid) || pid <= 0 || pid > INT32_MAX)
      kernel_error(process_id_expected);
  }
  system_calls_allowed();
  for (std::uint32_t i = 2; i <= n; ++i) {
    std::int64_t pid = 0;
    integer_to_i64(args.op(i), &pid);
    // A killed child stays in the table until wait collects it, as any other that ended.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  return NULL_DAG;
}

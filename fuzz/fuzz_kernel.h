// The kernel as the fuzz targets run it: started once in test mode with system calls and file
// I/O disabled, a front end that answers every request with nothing, and a poll that interrupts
// a statement running longer than a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/install/install.h"
#include "kernel/toplevel/toplevel.h"

namespace fuzz {

using Clock = std::chrono::steady_clock;
inline Clock::time_point statement_start;
constexpr auto STATEMENT_TIME = std::chrono::milliseconds(50);

inline Dag quiet_front_end(void*, Dag request) {
  // A line read for the kernel is an empty one; everything else is answered with nothing.
  Dag head = request.op(1);
  if (head.type() == NAME && std::string(names_symbol_text(head)) == "INTERFACE_READLINE")
    return intern_name("\n");
  return NULL_DAG;
}

inline int poll_time(void*) { return Clock::now() - statement_start > STATEMENT_TIME ? 1 : 0; }

inline void start_kernel() {
  static bool started = false;
  if (started) return;
  started = true;
  static char program[] = "orvex";
  static char test_mode[] = "-t";
  static char no_startup_files[] = "-s";
  static char restricted[] = "-z";
  static char* argv[] = {program, test_mode, no_startup_files, restricted, nullptr};
  if (const char* failure = kernel_install(4, argv)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  statement_start = Clock::now();
  kernel_toplevel(Dag(), quiet_front_end, poll_time, 0, 0, nullptr);
}

// One statement through the top level, as a front end hands it over.
inline void run_statement(Dag statement) {
  statement_start = Clock::now();
  try {
    kernel_toplevel(statement, quiet_front_end, poll_time, 1, 0, nullptr);
  } catch (const KernelUnwind&) {
    // The top level has reported it; the next input starts afresh.
  }
}

// Statements a front end would not hand on while fuzzing: quitting and restarting end or reset
// the run the fuzzer drives.
inline bool ends_the_run(Dag statement) {
  if (statement.type() == STOP) return true;
  if (statement.type() != FUNCTION || statement.op(1).type() != NAME) return false;
  std::string head = names_symbol_text(statement.op(1));
  return head == "restart" || head == "quit" || head == "done" || head == "stop";
}

}  // namespace fuzz

// The kernel's start-up, its top level and the requests it sends to the front end.
#pragma once

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"  // interface_warning
#include "kernel/core/errors.h"

// The front end's request handler: receives every request of the kernel (a FUNCTION whose head
// is the NAME "INTERFACE_" + stream) and answers a DAG, NULL when there is nothing to say.
using InterfaceCallback = Dag (*)(void* cookie, Dag request);
// The poll callback is InterruptPoll (kernel/core/errors.h): nonzero when an interrupt is pending.

// The option letters of the terminal program; kernel_start and the terminal scan the same string,
// each acting on its own letters (a letter followed by ':' takes an argument).
inline constexpr char KERNEL_OPTION_LETTERS[] = "ab:c:e:Fg:i:L:l:PqsT:tw:z";
// The operand of the usage line that either scan prints: the kernel scans first, so a bad letter
// is reported with the terminal program's own usage.
inline constexpr char KERNEL_OPERAND_TEXT[] = "[file]";

// Starts the kernel once with the process's command line: limits, library directory and path,
// the kernel's options, then the set-up of every predefined object. Answers null on success, or
// an error text for the front end to print before it exits ("orvex: ..." for option errors).
const char* kernel_start(int argc, char** argv);

// The first call (statement null or NULL) finishes the set-up: START, the system initialisation,
// the start-up files and the queued -c and -i items. Every later call evaluates one statement and
// sends its requests through `callback`. Answers the statement's value, or 0 after an error, a
// quit or a special statement. Null callbacks answer NULL to everything and never interrupt.
Dag kernel_toplevel(Dag statement, InterfaceCallback callback, InterruptPoll poll, int print_flag,
                    int copy_flag, void* cookie);

// Writes "Usage: <program> [-letters] [-x...] <operands>" to standard error and ends the process
// through kernel_exit(1).
[[noreturn]] void print_usage(const char* program, const char* letters, const char* operands);

// Closes the kernel's files and ends the process with the status.
[[noreturn]] void kernel_exit(int status);

// Sends a DAG to the front end as a request (a plain value goes out as INTERFACE_PRINT) and
// answers the front end's reply, or NULL.
Dag interface_request(Dag request);
// interface_warning, INTERFACE_WARN(level, message) through interface_request, is declared with
// the parser's other needs in kernel/core/dag_services.h.

// The kernel link's log: one line per call, prefixed with the process id, off unless switched on.
#pragma once

#include <cstdio>

#include "kernel/core/dag.h"

// Writes "<pid>: " and the formatted text as one line (at most 1023 characters, a newline added
// when the text has none) to the log stream, then flushes it. Nothing while the log is off.
void print_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

void kl_log_enable();
void kl_log_disable();
// Opens the file for appending as the log stream: 0, or 1 with the stream unchanged.
int kl_log_open(const char* path);
void kl_log_set_stream(std::FILE* stream);
// Closes the log stream (never standard error) and goes back to standard error.
void kl_log_close();
// The DAG in the kernel's linear form and a newline; a null DAG as "0 (pointer is 0)".
void kl_log_dag(Dag dag);

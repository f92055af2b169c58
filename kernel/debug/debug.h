// The kernel half of the debugger: breakpoints planted in procedure bodies, the numbered
// statement listing, the watch and error tables, the step level, entry into the library's
// `debugger` procedure, the call stack and the traceback of the last error.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Clears the step level, the in-debugger and interrupt flags and the current statement (each
// top-level statement, each file read). debugger_init also empties the watch and error tables
// and the pending error (kernel set-up).
void debugger_reset();
void debugger_init();

// The `DEBUG` built-in's stop and a served breakpoint: runs the library's `debugger` with the
// place. Ditto values, lasterror and printlevel are as before on every way out.
Dag debugger_enter(Dag args);
// Run before an error unwinds: enters the debugger when the error table asks for this error.
void debugger_check_error();
// The executor's step count: true when the debugger is to be entered at this statement.
bool debugger_step_due();
// Whether a watchpoint covers the name assigned (a global name, or [procedure, local]); arms
// the pending stop with the name and its value.
void debugger_watch_assignment(Dag name, Dag value);

// tracelast: above level 1 a line per stored frame (level 2: the outermost only), then the
// error, then with level 2 or more the locals of the innermost procedure.
void send_traceback(std::int32_t level, Dag procname, Dag message);

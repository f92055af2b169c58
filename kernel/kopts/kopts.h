// The kernel's options and process services: kernelopts, userinfo, the profile trace, CPU time,
// the time built-in and the guarded system call.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Starts the statement loop's status line: the first status threshold lies one collection step
// beyond the words used now. Call after the kernel has
// started and the procedure and library layers are in; calling it again changes nothing.
void kernel_options_init();

// After each statement: the status line, when the words used have passed the next threshold
// (and a collection of the statement did not just send one). Nothing before kernel_options_init.
void kopts_statement_status();

// Whether profile lines are written (kernelopts(profile)).
extern bool kopts_profiling;

// One profile line when profiling is on: "->" entering or "<-" leaving, the name, the figure,
// the words allocated and the CPU time in 1/300 s, through the raw character output.
void profile_trace(bool entering, const char* name, std::int32_t figure);
// The profile lines of a collection and of a library read (the readlib built-in and each member
// file read), at the depth of the current frame; and of a procedure call, with the depth
// counter of the caller. Nothing while profiling is off.
void kopts_profile_collection(bool entering, const char* name);
void kopts_profile_readlib(bool entering, const char* name);
void kopts_profile_procedure(bool entering, Dag procname, std::int32_t depth);

// The status of the command run through the system shell, as the shell's wait reports it;
// raises "system calls are disabled" under option -z.
int checked_system(const char* command);

// Sends INTERFACE_INFO for userinfo(level, which, items...) when infolevel enables it; `written`
// is the built-in's argument sequence as written (level, which and the message items).
void userinfo_builtin(Dag level, Dag which, Dag written);

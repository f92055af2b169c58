// Procedure calls: activations, typed parameters, locals, the catching of RETURN, goto and
// errors, tracing, and the traceback of the error that is unwinding.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/proc/limits.h"

// Runs the user procedure proc on its prepared, simplified arguments (an EXPSEQ) with the
// name it was called through (`unknown` when none). index is the table index of a call
// through an indexed name, else null: the remember key is then index::args. Answers the
// procedure's value, stamped with the current generation.
Dag call_procedure(Dag proc, Dag args, Dag procname, Dag index = DAG_NULLREF);

// The procedures unwound by the current error, innermost first. Each frame holds the call's
// simplified arguments and procname, its PROC and the statement it was executing. The
// innermost recorded frame also keeps its locals, which are not freed, for the debugger.
struct Traceback {
  std::uint32_t count = 0;
  Dag args[TRACEBACK_FRAMES_MAX];
  Dag procnames[TRACEBACK_FRAMES_MAX];
  Dag procs[TRACEBACK_FRAMES_MAX];
  Dag statements[TRACEBACK_FRAMES_MAX];
  Dag innermost_locals;
  Dag innermost_proc;
  Dag innermost_statement;
};
extern Traceback traceback;

// Every new error starts a new traceback.
void proc_traceback_reset();

// The profile trace's line for a procedure entered or left: set by the layer that keeps the
// profile setting while profiling is on, null while it is off.
using ProcProfileHook = void (*)(bool entering, Dag procname, std::int32_t depth);
void proc_set_profile_hook(ProcProfileHook hook);

// Registers the collector's root source of the activations; forgets the activations and the
// traceback of a run before a restart. Call after eval_init.
void proc_calls_init();

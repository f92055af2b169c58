// What the evaluator, the function calls and the procedure runs of evalhf share.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

constexpr std::uint32_t EVALHF_MAX_ARGS = 10;
constexpr std::uint32_t EVALHF_MAX_LOCALS = 50;
// Names assigned names are followed this far: a cycle of assignments ends.
constexpr std::uint32_t EVALHF_ALIAS_HOPS = 64;
constexpr std::uint32_t PROC_REF_TAG = 0x43B051AF;
constexpr std::uint32_t HFARRAY_REF_TAG = 0x43B05596;

// One procedure call in progress, on the machine stack.
struct EvalhfFrame {
  double ditto[3] = {0, 0, 0};  // %, %%, %%%
  EvalhfFrame* previous = nullptr;
  double args[EVALHF_MAX_ARGS + 1] = {};      // 1-based
  double locals[EVALHF_MAX_LOCALS + 1] = {};  // 1-based
  std::uint32_t nargs = 0;
  Dag proc;
  std::uint32_t locals_in_use = 0;
  bool shows_assignments = false;  // deep inside traced code: assignments go to the front end
};

// The non-local transfers inside a run: RETURN (value in hf_return_value), break, next.
enum HfJumpCode : int { HF_JUMP_RETURN = 1, HF_JUMP_BREAK = 2, HF_JUMP_NEXT = 3 };
struct HfJump {
  int code;
};

extern EvalhfFrame* hf_frame;  // null outside any procedure run in hardware floats
extern double hf_return_value;

// Counts FUNCTION, IF, FOR and ASSIGN evaluations; polls for an interrupt when it wraps.
void hf_tick();

double hf_proc_reference(Dag proc);
double evalhf_hfarray_ref(Dag h);
Dag evalhf_hfarray_of(double x);      // null unless a valid HFARRAY reference
Dag evalhf_expect_hfarray(double x);  // "evalhf: a variable not assigned an array is indexed"
// An array made during the run: a collector root until the run ends; its reference double.
double evalhf_run_array(Dag h);
// The array cache: the reference double of a TABLE's copy in this run.
bool hf_array_cached(Dag table, double* reference_double);
void hf_array_cache_put(Dag table, double reference_double);

// ---- Arrays ----
// array(...) and hfarray(...) inside a run: a new array filled with fill, or a copy.
double evalhf_new_array(Dag args, double fill);
// The address of one element: as many indices as the rank, truncated toward zero.
Word* evalhf_element(Dag h, Dag indices);
// The run's HFARRAY copy of an array TABLE (or of a NAME whose value is one).
double evalhf_array_copy(Dag table);
// evalhf_polynom(C, n, var(R), var(E)): the roots of the polynomial C into R, their radii into
// E, both written back to their arrays only when the whole call succeeds; the roots stored.
double evalhf_polynom(Dag args);
Dag evalhf_proc_of(double x);      // null unless a valid procedure reference
Dag evalhf_expect_proc(double x);  // "cannot evaluate procedure in evalhf"

double evalhf_function(Dag call);  // a FUNCTION DAG
void hf_dispatch_forget();         // a new run: function heads are looked up again
double evalhf_call(Dag call);      // a user procedure's call
double evalhf_statseq(Dag s);
double evalhf_param(Dag e);
double evalhf_local(Dag e);
// Local double i of the current frame; an index outside 1..50 is refused, never read.
double& hf_frame_local(Word index);
double evalhf_assign(Dag s);
double evalhf_for(Dag s);
double evalhf_if(Dag s);
[[noreturn]] void hf_wrong_arguments(Dag head);

// The locals of a PROC as an EXPSEQ (the parser's one-operand LIST unwrapped).
Dag hf_proc_locals_seq(Dag proc);

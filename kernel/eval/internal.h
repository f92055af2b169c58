// What the evaluator's files share among themselves.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// The code of the structured error for a parameter used but not passed.
constexpr std::int32_t MISSING_ARGUMENT_CODE = 9117;
// Element assignment is refused for longer lists.
constexpr std::uint32_t LIST_ASSIGN_MAX = 100;
// Steps of a long inner loop between two interrupt polls.
constexpr std::uint32_t POLL_EVERY = 256;

void env_slots_init();
bool proc_is_builtin(Dag proc);
bool proc_has_option(Dag proc, Dag option);
const char* symbol_text_or(Dag d, const char* fallback);
[[noreturn]] void missing_argument_error(std::int32_t i);

// Subscripts of sequences, lists and sets; found false when the subscript is symbolic.
Dag seq_subscript(Dag x, Dag s, bool evaluated, bool* found);
// The operand view: number of operands, and operand i (0 the operator).
std::uint32_t expr_nops(Dag e);
Dag op_select(std::uint32_t i, Dag e);

// The sequence rule of the simplifier: nested sequences flatten and NULL elements vanish.
Dag simplify_expseq(Dag e);

// The built-in cat on its evaluated arguments.
Dag cat_call(Dag args);

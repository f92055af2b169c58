// What the evaluator's files share among themselves.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/core/dag.h"
#include "kernel/core/names.h"
#include "kernel/core/util.h"
#include "kernel/eval/builtins.h"

// The code of the structured error for a parameter used but not passed.
constexpr std::int32_t MISSING_ARGUMENT_CODE = 9117;
// Element assignment is refused for longer lists.
constexpr std::uint32_t LIST_ASSIGN_MAX = 100;
// Steps of a long inner loop between two interrupt polls.
constexpr std::uint32_t POLL_EVERY = 256;

void eval_env_slots_init();

// Environment names: each special name owns one of 32 slots, found from its second and third
// characters; the _Env names are known by their prefix. The name lookups of the evaluator and
// assignment test these inline, since almost every name they meet is neither.
constexpr std::uint32_t ENV_SLOTS = 32;
constexpr char ENV_PREFIX[] = "_Env";
extern Dag eval_env_slots[ENV_SLOTS];

inline std::uint32_t eval_env_slot_of(Dag name) {
  const char* text = names_symbol_text(name);
  // The text is padded with NULs to the word boundary, so the third byte is always there.
  int sum = static_cast<signed char>(text[1]) + static_cast<signed char>(text[2]);
  return static_cast<std::uint32_t>(((sum % 32) + 32) % 32);
}

inline bool eval_has_env_prefix(Dag name) {
  const char* text = names_symbol_text(name);
  return text[0] == ENV_PREFIX[0] && std::strncmp(text, ENV_PREFIX, sizeof ENV_PREFIX - 1) == 0;
}

// A NAME whose value is its own word 1, with no environment rule.
inline bool eval_is_plain_name(Dag name) {
  return !eval_has_env_prefix(name) && eval_env_slots[eval_env_slot_of(name)] != name;
}

inline bool eval_is_ditto(Dag name) {
  return name == eval_predefined(PN_PERCENT) || name == eval_predefined(PN_PERCENT2) ||
         name == eval_predefined(PN_PERCENT3);
}
bool eval_proc_has_option(Dag proc, Dag option);
const char* eval_symbol_text_or(Dag d, const char* fallback);
[[noreturn]] void eval_missing_argument_error(std::int32_t i);

// Subscripts of sequences, lists and sets; found false when the subscript is symbolic.
Dag seq_subscript(Dag x, Dag s, bool evaluated, bool* found);
// The operand view: number of operands, and operand i (0 the operator).
std::uint32_t expr_nops(Dag e);
Dag op_select(std::uint32_t i, Dag e);


// The built-in cat on its evaluated arguments.
Dag eval_cat_call(Dag args);

// A one-element EXPSEQ is its element.
inline Dag eval_unwrap_single(Dag v) { return v.type() == EXPSEQ && eval_seq_count(v) == 1 ? v.op(1) : v; }
bool eval_is_one_char_string(Dag d);
Dag eval_one_char_string(std::int32_t code);
bool eval_is_minus_infinity(Dag d);  // the SUM infinity * -1
// One step of a loop built-in: v := value, f evaluated one level deeper, the collector's turn;
// the value, unsimplified.
Dag eval_loop_step(Dag v, Dag value, Dag f);


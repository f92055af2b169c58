// The DAGs the parser builds while it reduces: statements, procedures, operators, numbers.
// Nothing here is simplified. "own" marks a DAG this parse made itself moments before, which
// nobody else refers to yet and which may therefore be grown or freed in place.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Slots of the seven-word FOR and of the five-word in form.
enum ForSlot : std::uint32_t {
  FOR_VARIABLE = 1,
  FOR_FROM,
  FOR_BY,
  FOR_TO,
  FOR_WHILE,
  FOR_BODY,
  FOR_IN_EXPR = 2,
  FOR_IN_WHILE,
  FOR_IN_BODY,
};
constexpr std::uint32_t FOR_LENGTH = 7;
constexpr std::uint32_t FOR_IN_LENGTH = 5;

// Operands of the PROC.
enum ProcSlot : std::uint32_t {
  PROC_PARAMS = 1,
  PROC_LOCALS,
  PROC_OPTIONS,
  PROC_REMEMBER,
  PROC_BODY,
  PROC_DESCRIPTION,
  PROC_GLOBALS,
  PROC_LEXICAL,
};

bool pdag_is_empty_seq(Dag d);  // the empty EXPSEQ, whatever its flags
bool pdag_is_seq(Dag d);        // any EXPSEQ

// ---- Sequences and calls ----
Dag pdag_seq1(Dag a);                                  // EXPSEQ(a)
Dag pdag_seq_append(Dag seq, Dag e, bool own);         // exprseq , expr
Dag pdag_wrap_seq(Dag e);                              // e when an EXPSEQ, else EXPSEQ(e)
Dag pdag_call(Dag head, Dag args);                     // FUNCTION(head, args)
Dag pdag_call2(Dag op, Dag a, Dag b);                  // FUNCTION(op, EXPSEQ(a, b))
Dag pdag_call1(Dag op, Dag a);                         // FUNCTION(op, EXPSEQ(a))
Dag pdag_prefix_call(Dag op, Dag x);                   // FUNCTION(op, x as a sequence)
Dag pdag_named_call1(const char* name, Dag a);         // FUNCTION(`name`, EXPSEQ(a))
Dag pdag_named_call2(const char* name, Dag a, Dag b);  // FUNCTION(`name`, EXPSEQ(a, b))

// ---- Arithmetic ----
Dag pdag_sum(Dag left, Dag right, std::int32_t coefficient, bool own_left);  // binary + and -
Dag pdag_negate(Dag term);                                                   // SUM(term, -1)
Dag pdag_product(Dag left, Dag right, bool own_left, bool own_right);        // *
Dag pdag_quotient(Dag left, Dag right, bool own_left);                       // /
Dag pdag_power(Dag base, Dag exponent);                                      // ^ and **

// ---- Numbers ----
Dag pdag_integer(std::int64_t v);
// FLOAT(mantissa, exponent); "integer too large in context" when the exponent is out of range.
Dag pdag_float(Dag mantissa, std::int64_t exponent);
// The float i.f with f of `fraction_digits` digits (leading zeros counted) and exponent e.
Dag pdag_float_join(Dag integer_part, Dag fraction, std::int64_t fraction_digits,
                    std::int64_t exponent);

// ---- Statements ----
Dag pdag_statseq_append(Dag seq, Dag statement, bool own_seq);
Dag pdag_for_new();                                    // seven words, operands zero
bool pdag_for_set(Dag loop, ForSlot slot, Dag value);  // false when the slot is already filled
void pdag_for_finish(Dag loop, Dag variable, Dag body);
Dag pdag_for_in(Dag variable, Dag expr, Dag condition, Dag body);
Dag pdag_true();  // the name `true`

// ---- Procedures ----
Dag pdag_proc_new(Dag params);
Dag pdag_arrow(Dag params, Dag body);
Dag pdag_proc_locals(Dag proc);  // the EXPSEQ inside the locals LIST
void pdag_proc_set_locals(Dag proc, Dag names);

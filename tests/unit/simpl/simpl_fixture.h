// Shared set-up for the simplifier tests: an initialised kernel, builders of small unsimplified
// DAGs, and a catcher that reports the message of a kernel error.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"

class SimplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    simpl_init();
  }
  void TearDown() override { error_state = ERRSTATE_ORDINARY; }
};

// ---- Builders: every DAG here is new and unsimplified unless it is a name or a small integer ----
inline Dag nm(const char* text) { return intern_name(text); }
inline Dag str(const char* text) { return intern_string(text); }
inline Dag num(std::int32_t v) { return make_integer(v); }
inline Dag rat(std::int32_t p, std::int32_t q) {
  return number_multiply(num(p), number_power_int(num(q), -1));
}

inline Dag node(Word tag, std::initializer_list<Dag> operands) {
  Dag d = new_dag_zeroed(static_cast<std::uint32_t>(operands.size()) + 1, tag);
  std::uint32_t i = 1;
  for (Dag op : operands) d.set_op(i++, op);
  return d;
}
// Sums and products take (term, coefficient) or (base, exponent) pairs.
inline Dag sum(std::initializer_list<Dag> pairs) { return node(TAG_SUM, pairs); }
inline Dag prod(std::initializer_list<Dag> pairs) { return node(TAG_PROD, pairs); }
inline Dag power(Dag b, Dag x) { return node(TAG_POWER, {b, x}); }
inline Dag seq(std::initializer_list<Dag> elements) { return node(TAG_EXPSEQ, elements); }
inline Dag list(std::initializer_list<Dag> elements) { return node(TAG_LIST, {seq(elements)}); }
inline Dag list_with(Dag attributes, std::initializer_list<Dag> elements) {
  return node(TAG_LIST, {seq(elements), attributes});
}
inline Dag set_of(std::initializer_list<Dag> elements) { return node(TAG_SET, {seq(elements)}); }
inline Dag equation(Dag a, Dag b) { return node(TAG_EQUATION, {a, b}); }

// The simplified form of a structure built from simplified parts, for comparing results.
inline Dag S(Dag d) { return simpl_simplify(d); }

// ---- Errors ----
inline std::string& last_error_text() {
  static std::string text;
  return text;
}
inline void record_error(const char* message) { last_error_text() = message; }

// The message of the kernel error that f raised, or "<none>".
template <class F>
std::string error_of(F&& f) {
  FrameScope scope;
  push_error_hook(record_error);
  std::string result = "<none>";
  try {
    f();
  } catch (const KernelUnwind&) {
    result = last_error_text();
  }
  pop_error_hook();
  error_state = ERRSTATE_ORDINARY;
  return result;
}

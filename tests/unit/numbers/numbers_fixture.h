// Shared set-up for the number tests: an initialised kernel core and shared integers, a walkable
// heap after each test, helpers between integer DAGs and decimal text, and a catcher that reports
// the message a piece of code raised.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/numbers/numbers.h"
#include "tests/unit/numbers/decimal_oracle.h"

class NumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
  }
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    error_state = ERRSTATE_ORDINARY;
  }
};

inline Dag Z(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  const char* digits = text.c_str() + (negative ? 1 : 0);
  return integer_from_decimal(digits, text.size() - (negative ? 1 : 0), negative);
}
inline Dag Z(const Decimal& d) { return Z(d.text()); }
inline std::string text_of(Dag x) { return integer_to_decimal(x); }

// An integer's words as written in the DAG, for layout checks.
inline std::vector<std::uint32_t> words_of(Dag x) {
  return std::vector<std::uint32_t>(x.words() + 1, x.words() + x.length());
}

// True when x is a well-formed integer: digits 0..9999, no leading zero word, zero is INTPOS.
inline bool well_formed(Dag x) {
  if (!dag_is_integer(x) || x.length() < 2) return false;
  std::uint32_t n = x.length() - 1;
  for (std::uint32_t i = 1; i <= n; ++i)
    if (x[i] > 9999) return false;
  if (n > 1 && x[n] == 0) return false;
  if (n == 1 && x[1] == 0 && x.tag() != TAG_INTPOS) return false;
  return true;
}

// The message a piece of code raised, or "<none>".
template <class F>
std::string raised_message(F&& f) {
  FrameScope scope;
  try {
    f();
  } catch (const KernelUnwind&) {
    Dag value = error_lasterror_name.op(1);
    error_state = ERRSTATE_ORDINARY;
    return value ? names_symbol_text(value) : "";
  }
  return "<none>";
}

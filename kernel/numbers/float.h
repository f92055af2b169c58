// Software floats: decimal mantissa times a power of ten, kept to `Digits` significant digits,
// rounded half away from zero; and evalf, which turns any expression into its float form.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/roots.h"

constexpr std::int32_t FLOAT_DIGITS_MAX = 524280;
constexpr std::int32_t FLOAT_DIGITS_DEFAULT = 10;

// The current `Digits` (the current activation's environment word).
std::int32_t float_digits();

// Sets `Digits` in the current activation for its lifetime and restores the old value on every
// exit, errors included; the old value stays a collector root meanwhile.
class DigitsScope {
 public:
  explicit DigitsScope(std::int32_t digits);
  ~DigitsScope();
  DigitsScope(const DigitsScope&) = delete;
  DigitsScope& operator=(const DigitsScope&) = delete;

 private:
  Word activation_;
  GcRoot saved_;
  std::int32_t saved_without_activation_ = 0;
};

// ---- Float arithmetic (results never longer than Digits) ----
Dag float_add(Dag x, Dag y);                  // numbers, at least one a FLOAT
Dag float_multiply(Dag x, Dag y);             // x a FLOAT, y a number
Dag float_divide(Dag x, Dag y);               // numbers, y non-zero
Dag float_power_int(Dag x, std::int32_t n);   // a number to a machine-int power, in floats
Dag float_power_guarded(Dag x, std::int64_t n, std::int32_t depth);
Dag float_sqrt(Dag x);                        // of a non-negative FLOAT
bool float_is_zero_value(Dag x);              // a FLOAT with a zero mantissa

// ---- evalf ----
// The float form of a number (integer, rational or float) at the current Digits.
Dag evalf_number(Dag x);
// The float form of any expression at the current Digits.
Dag evalf(Dag x);
// x (unevaluated) evaluated, simplified and put through evalf with Digits bound to n.
Dag evalf_digits(Dag x, Dag n);

// ---- The hypergeometric series ----
// F(a; b; z) for the LISTs a and b, summed to Digits: a FLOAT, FAIL when the terms outgrow the
// sum's room, or the answer of the library's "evalf/hypergeom/converg" for slowly converging
// cases. `terms` (null: none) bounds the number of terms; g adds guard digits.
Dag hypergeom_kernel(Dag a, Dag b, Dag z, Dag terms, std::int32_t g);

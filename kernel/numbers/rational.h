// Rationals and generic arithmetic on numbers (integers, rationals, and floats through hooks).
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

bool number_is_negative(Dag x);
int number_compare(Dag x, Dag y);          // -1, 0, 1
Dag number_negate(Dag x);
Dag number_abs(Dag x);
Dag number_add(Dag x, Dag y);
Dag number_multiply(Dag x, Dag y);
Dag number_power_int(Dag x, std::int32_t n);
Dag number_trunc(Dag x);

// The software-float arithmetic joins through these hooks; a FLOAT operand with no hook set
// raises "floating-point arithmetic is not available".
struct FloatArithmetic {
  Dag (*add)(Dag x, Dag y);            // either operand a FLOAT
  Dag (*multiply)(Dag f, Dag y);       // f the FLOAT
  Dag (*power_int)(Dag f, std::int32_t n);
};
extern FloatArithmetic float_arithmetic;

// Storage-manager constructors that need number arithmetic.
Dag new_float(Dag mantissa, Dag exponent);  // "integer too large in context"
Dag prod_merge(Dag a, Dag b);               // product built without the simplifier

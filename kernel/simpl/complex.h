// Complex numbers: the SUM (re, 1, I, im), the pure imaginary (I, im) and I itself, with exact or
// float parts; float work runs at raised Digits so that the parts come out right to Digits.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

bool simpl_is_complex_number(Dag z);      // the two SUM forms with numeric parts
bool simpl_is_complex_value(Dag z);       // the two SUM forms or I
bool simpl_is_complex_float(Dag z);       // a complex number whose real part (or coefficient) is a FLOAT

struct ComplexParts {
  Dag re;
  Dag im;
};
// The parts of a real number, I, or a complex number in simplified or built form (the pairs in
// either order, the real part as the coefficient of 1); false for anything else.
bool complex_split(Dag z, ComplexParts* out);
Dag complex_make(Dag re, Dag im);   // simplified: a real, I, (I, im) or (re, 1, I, im)

Dag complex_multiply(Dag a, Dag b);
// The quotient: exact for exact parts ("division by zero"), else in floats.
Dag complex_divide(Dag a, Dag b);
Dag complex_power_int(Dag z, std::int64_t n);
// The modulus of a complex number with float parts, as a float.
Dag complex_abs(Dag z);
Dag complex_modulus(Dag re, Dag im);  // FLOAT parts

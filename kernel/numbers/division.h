// The two ways of long division behind integer_divide_inplace, with its contract: s becomes the
// remainder (the dividend's sign, zero INTPOS), q (optional) the normalised quotient.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Trial quotients from the top words, one subtraction step after another.
Dag classic_divide_inplace(Dag s, Dag d, Dag q);

// Division by a Newton reciprocal over the fast products, for long divisors and quotients.
bool reciprocal_division_applies(std::uint32_t dividend_words, std::uint32_t divisor_words);
Dag reciprocal_divide_inplace(Dag s, Dag d, Dag q);

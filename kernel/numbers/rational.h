// Rationals and generic arithmetic on numbers (integers and rationals here, floats in float.h).
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"  // new_float

bool number_is_negative(Dag x);
int number_compare(Dag x, Dag y);          // -1, 0, 1
Dag number_negate(Dag x);
Dag number_abs(Dag x);
Dag number_add(Dag x, Dag y);
Dag number_multiply(Dag x, Dag y);
Dag number_power_int(Dag x, std::int32_t n);
Dag number_trunc(Dag x);

// Storage-manager constructors that need number arithmetic.
Dag prod_merge(Dag a, Dag b);               // product built without the simplifier

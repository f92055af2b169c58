// Integer content and max-norm of polynomials.
#pragma once

#include "kernel/core/dag.h"

// gcd of the numerators over lcm of the denominators of the coefficients: a positive integer or
// rational ("invalid argument to icontent" for floats' containers, series, relations, ...).
Dag poly_icontent(Dag x);
// The largest coefficient in absolute value ("unable to compute maxnorm").
Dag poly_maxnorm(Dag x);
// Every coefficient of the SUM (and every numeric term) multiplied by the number c, simplified.
Dag poly_scale_sum(Dag sum, Dag c);

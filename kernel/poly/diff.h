// Differentiation on the canonical DAGs, and the term-by-term integral of a series; the
// built-ins diff and int/series.
#pragma once

#include "kernel/core/dag.h"

// The derivative of e by x (a NAME or indexed name); name heads the unevaluated derivatives.
Dag poly_diff(Dag e, Dag x, Dag name);
// The integral of the SERIES s in x.
Dag int_series(Dag s, Dag x);


// expand: products distributed over sums, positive integer powers of sums multiplied out; the
// kernel's own polynomial normaliser. Large cases go to "expand/bigpow" and "expand/bigprod".
#pragma once

#include "kernel/core/dag.h"

// The expanded form of e, simplified; remembered in the remember table of `expand` unless the
// current frame's float flag is set.
Dag poly_expand(Dag e);
// a times b multiplied out term by term (a non-SUM counts as a one-term SUM), simplified.
Dag expand_product(Dag a, Dag b);
// A LIST times an expression, or two LISTs merged, simplified.
Dag expand_list_product(Dag a, Dag b);

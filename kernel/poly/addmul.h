// The loop engines of add and mul: the expression evaluated once per value of a variable.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// add or mul of f for v = a..b (numbers or infinities); unsimplified.
Dag add_mul_range(Dag v, Dag a, Dag b, Dag f, bool is_add);
// add or mul of f for v running over the operands of e; unsimplified.
Dag add_mul_over(Dag v, Dag e, Dag f, bool is_add);

// The loop engines of add, mul and seq: the expression evaluated once per value of a variable.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// seq(f, v = e) for e not a range: v runs over the characters of a STRING, else over the operands
// of e; the EXPSEQ of the simplified values. v must be a NAME or TABLEREF ("unable to execute seq").
Dag seq_over(Dag v, Dag e, Dag f);
// add or mul of f for v = a..b (numbers or infinities); unsimplified.
Dag add_mul_range(Dag v, Dag a, Dag b, Dag f, bool is_add);
// add or mul of f for v running over the operands of e; unsimplified.
Dag add_mul_over(Dag v, Dag e, Dag f, bool is_add);

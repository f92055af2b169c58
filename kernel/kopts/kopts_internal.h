// What the kernel-options files share among themselves.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// A non-negative INTPOS as a machine value, held at `cap` when it is larger.
std::uint64_t kopts_intpos_saturating(Dag value, std::uint64_t cap);
// CPU seconds as the language sees them: the integer 0 for exactly no time, else a FLOAT of
// the thousandths (rounded, or truncated) with exponent -3.
Dag kopts_cpu_seconds_value(double seconds, bool round);


// The display form of kernel expressions: quotients as a numerator times the denominator to the
// power -1, square roots as sqrt calls and other powers as POWER nodes, as the formatter shows
// them.
#pragma once

#include "kernel/core/dag.h"

// The display form of expression, built with the kernel-support constructors in the current DAG
// arena; the input is never changed, and is answered itself when nothing needed changing. Shared
// subexpressions are converted once and stay shared. A product the kernel could not have made
// (a denominator exponent that is no negative number) is reported with its message and answered
// as null; the caller then shows the expression's linear text.
Dag denormal(Dag expression);

// The message of the last null answer of denormal, or null.
const char* denormal_failure();

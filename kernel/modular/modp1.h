// modp1: dense univariate polynomials modulo p, as packed INTPOS words (p <= 46327) or as LISTs
// of integers (larger p).
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// The largest modulus of the packed word form: p*p stays below 2^31.
constexpr std::int32_t MODP1_WORD_MODULUS_MAX = 46327;

// modp1(f, p): the operation call f evaluated modulo p (null p: the operations without modulus).
Dag modp1(Dag f, Dag p);

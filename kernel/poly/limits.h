// Limits and thresholds of the polynomial code.
#pragma once

#include <cstdint>

// Powers of sums are multiplied out in the kernel while (SUM words - 1)(n - 2) stays within this.
constexpr std::int64_t EXPAND_POWER_WORDS = 32;
// Products of sums go to "expand/bigprod" when (la - 5)(lb - 5) exceeds the first and la lb the
// second (la, lb: the SUMs' words).
constexpr std::int64_t EXPAND_PRODUCT_EXCESS = 400;
constexpr std::int64_t EXPAND_PRODUCT_WORDS = 2500;
// Exact division goes to "expand/bigdiv" when (words of a - 3)(words of b - 3) exceeds this
// times the length of the divisor's indeterminate sequence.
constexpr std::int64_t DIVIDE_LARGE_FACTOR = 12000;
// The univariate coefficient bound maxnorm(a) 2^da is not formed beyond this degree.
constexpr std::int32_t DIVIDE_BOUND_DEGREE = 19999;
// The largest block of terms or factors that add and mul fill before folding, in words.
constexpr std::uint32_t ADD_MUL_BLOCK_WORDS = 32767;

// Operand sizes, in digit words, from which the faster integer algorithms take over. The
// defaults are measured (bench/numbers_bench.cpp); tests lower them to run the fast paths on
// small operands and raise them to run the classic ones, which must give the same values.
#pragma once

#include <cstdint>

struct IntegerThresholds {
  std::uint32_t ntt_words;             // products: both factors at least this long, where it pays
  std::uint32_t ntt_long_words;        // ... and from this length on whatever the fit
  std::uint32_t newton_words;          // division by a reciprocal: divisor and quotient this long
  std::uint32_t lehmer_words;          // gcd: the smaller operand at least this long
  std::uint32_t half_gcd_words;        // gcd: both operands longer: the recursive half-gcd
  std::int32_t product_tree_factorial;  // factorials from this argument on
};

extern IntegerThresholds integer_thresholds;
IntegerThresholds integer_default_thresholds();

// Series DAGs: [x, c1, e1, c2, e2, ...] with machine-integer exponents in increasing order and an
// optional last order term, whose coefficient is the shared O(1).
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

constexpr std::uint32_t SERIES_FIRST_PAIR = 2;  // word of the first coefficient

inline std::uint32_t series_pair_count(Dag s) { return (s.length() - SERIES_FIRST_PAIR) / 2; }
inline Dag series_coefficient(Dag s, std::uint32_t k) { return s.op(SERIES_FIRST_PAIR + 2 * k); }
inline std::int32_t series_exponent(Dag s, std::uint32_t k) {
  return static_cast<std::int32_t>(s[SERIES_FIRST_PAIR + 2 * k + 1]);
}
// Whether a coefficient is the order term O(1).
bool series_is_order_term(Dag c);

// The sum of a series: one term per pair, the order term at k as O(x^k) (O(x) for k = 1);
// simplified.
Dag series_to_sum(Dag s);

// Truncated power series: the engine that expands sums, products and integer powers itself and
// hands functions and general powers to the "series/" library procedures; the built-ins series,
// taylor and order.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// The order parameter of `Order` infinity.
constexpr std::int32_t SERIES_ORDER_INFINITE = 99999998;

// The truncation order n of the current environment: `Order` - 1, or SERIES_ORDER_INFINITE.
std::int32_t series_order();

// The series of e in x about a (a simplified point; 0 for none), through "series/fracpower"
// when the engine gives FAIL.
Dag series_driver(Dag e, Dag x, Dag a);
// The SERIES of e in x truncated beyond n, or FAIL.
Dag series_expand(Dag e, Dag x, std::int32_t n);
// Products and quotients of SERIES in the same expression, truncated beyond n.
Dag series_multiply(Dag s, Dag t, std::int32_t n);
Dag series_divide(Dag s, Dag t, std::int32_t n);
// s^k (s the series of base), or FAIL from "series/power".
Dag series_power(Dag s, Dag k, std::int32_t n, Dag base);
// The pairs of s sorted by exponent, equal exponents added, zeros dropped, ended by the order
// term beyond n.
Dag series_normalize(Dag s, std::int32_t n);
// The position of the factor x^k of a PROD t whose other factors are free of x; 0 when there is
// none; -1 when t is no PROD or a structured factor holds x.
std::int32_t x_factor_position(Dag t, Dag x);
bool series_testzero(Dag c);
Dag series_normalizer(Dag c);


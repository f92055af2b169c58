// The roots of a polynomial with complex double coefficients: Newton's iteration from points on
// a circle enclosing every root, with Horner's rounding-error bound deciding convergence and
// merging repeated finds of one root.
#pragma once

#include <cstdint>
#include <vector>

// coefficients: 2n + 2 doubles, coefficient k (of z^k) as (real, imaginary) at 2k, 2k + 1.
// roots: 2n doubles, root j as (real, imaginary) at 2j, 2j + 1; radii: n doubles, the error
// radius of root j at j. Positions beyond the roots found keep what they held. `tick` runs
// before each start point (the interrupt test). Answers the number of roots stored: for a real
// polynomial a complex root stands for itself and its conjugate and is stored once.
// Raises "0 leading coefficient" and "evalhf_polynom: values too extreme, normalize
// coefficients".
std::int32_t polynom_roots(const std::vector<double>& coefficients, std::int32_t n,
                           std::vector<double>& roots, std::vector<double>& radii, void (*tick)());

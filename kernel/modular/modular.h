// Modular arithmetic: modp and mods, powers and inverses modulo m, and the dense polynomial
// kernels modulo p that modp1 is built from.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// x reduced modulo m (a positive integer): residues 0..m-1, or (-m/2, m/2] when symmetric.
Dag modp_mods(Dag x, Dag m, bool symmetric);
// modp_mods with the environment name `mod` bound to modp or mods (by the built-in number) while
// it runs; `mod` comes back on errors too.
Dag eval_mod(Dag x, Dag m, std::uint32_t builtin_number);
// base^e reduced by truncating remainders modulo m, without forming the power: may be negative.
Dag mod_power(Dag base, Dag e, Dag m);
// y with x*y = 1 modulo m, not reduced into a range; "the modular inverse does not exist".
Dag mod_inverse(Dag x, Dag m);


// ---- Dense polynomials modulo p ----
// An array of coefficients indexed by degree and a degree; the zero polynomial has degree -1.
// The caller provides arrays large enough for the result.

// Word-size moduli (p*p fits in 31 bits): machine coefficients in 0..p-1.
// a := a + b, a := a - b; return the result degree.
std::int32_t dense_add(std::int32_t* a, std::int32_t da, const std::int32_t* b, std::int32_t db,
                       std::int32_t p);
std::int32_t dense_subtract(std::int32_t* a, std::int32_t da, const std::int32_t* b,
                            std::int32_t db, std::int32_t p);
// Every coefficient := s*c mod p.
void dense_scale(std::int32_t s, std::int32_t* a, std::int32_t da, std::int32_t p);
// r := a*b; returns its degree. r must not overlap a or b; a == b squares.
std::int32_t dense_multiply(const std::int32_t* a, std::int32_t da, const std::int32_t* b,
                            std::int32_t db, std::int32_t* r, std::int32_t p);
// Divides a by b (leading coefficient's inverse given): q gets da - db + 1 coefficients (when
// da >= db), a becomes the remainder; returns the remainder degree. "division by zero" for b
// of negative degree.
std::int32_t dense_divide(std::int32_t* a, std::int32_t da, const std::int32_t* b,
                          std::int32_t db, std::int32_t* q, std::int32_t inverse_lead,
                          std::int32_t p);
// Inverse of a modulo p by extended Euclid in machine integers; 0 when there is none.
std::int32_t modular_small_mod_inverse(std::int32_t a, std::int32_t p);

// Large moduli: integer DAGs in 0..m-1.
// r := a*b mod m; r has room for da + db + 1 coefficients; returns the degree.
std::int32_t dense_multiply_large(const Dag* a, std::int32_t da, const Dag* b, std::int32_t db,
                                  Dag* r, Dag m);
// In place over a (degree da) by b (degree db): positions db..da become the quotient, positions
// below db the remainder, whose degree is returned. inverse_lead is the inverse of b's leading
// coefficient modulo m.
std::int32_t dense_divide_large(Dag* a, std::int32_t da, const Dag* b, std::int32_t db,
                                Dag inverse_lead, Dag m);

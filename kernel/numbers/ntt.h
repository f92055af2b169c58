// Products of long digit vectors by number-theoretic transforms modulo two 62-bit primes.
#pragma once

#include <cstdint>

// Products up to the longest integer (a column of four-word coefficients stays below the product
// of the two primes, so the transforms give every column exactly).
constexpr std::uint32_t NTT_MAX_LENGTH = 1u << 17;  // covers every product that fits an integer

// True when a product of m by n words fits one transform.
bool ntt_fits(std::uint32_t m, std::uint32_t n);

// d[0 .. m+n-1) = p * q: every word in base 10000 except the top one, which may hold up to
// 10^8 - 1 and is left for integer_normalize. d may be the storage of p or q. The transform's
// work memory comes from the storage manager and is freed before the return.
void ntt_multiply(const std::int32_t* p, std::uint32_t m, const std::int32_t* q, std::uint32_t n,
                  std::int32_t* d);

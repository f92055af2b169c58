// Dense polynomial kernels modulo p: machine coefficients for word-size p, integer DAGs above.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/modular/modular.h"
#include "kernel/numbers/messages.h"
#include "kernel/numbers/numbers.h"

namespace {

constexpr std::int64_t INT32_LIMIT = 2147483647;

// Whether k products below p*p, added to one value below p*p, stay below 2^31 - 1.
bool delayed_reduction_fits(std::int32_t p, std::int64_t k) {
  return static_cast<std::int64_t>(p) * p * k < INT32_LIMIT;
}

std::int32_t top_degree(const std::int32_t* a, std::int32_t d) {
  while (d >= 0 && a[d] == 0) --d;
  return d;
}

std::int32_t top_degree(const Dag* a, std::int32_t d) {
  while (d >= 0 && integer_is_zero(a[d])) --d;
  return d;
}

// Moduli below 2^31 (the list form's usual primes) run the large-coefficient kernels in machine
// arithmetic: products below 2^62, their sums in 128 bits; the results are the same integers.
constexpr std::int64_t MACHINE_MODULUS_LIMIT = std::int64_t{1} << 31;
using Wide = unsigned __int128;

bool machine_modulus(Dag m, std::uint64_t* value) {
  std::int64_t v;
  if (!integer_to_i64(m, &v) || v <= 0 || v >= MACHINE_MODULUS_LIMIT) return false;
  *value = static_cast<std::uint64_t>(v);
  return true;
}

std::vector<std::uint64_t> machine_coefficients(const Dag* a, std::int32_t d) {
  std::vector<std::uint64_t> r(static_cast<std::size_t>(d + 1));
  for (std::int32_t i = 0; i <= d; ++i) {
    std::int64_t v = 0;
    integer_to_i64(a[i], &v);
    r[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(v);
  }
  return r;
}

Dag machine_residue(Wide v, std::uint64_t m) {
  return integer_from_i64(static_cast<std::int64_t>(v % m));
}

// ---- Karatsuba products of residues ----
// Above KARATSUBA_MIN coefficients in the shorter operand, products split in halves (three
// half-size products instead of four); below it the schoolbook rows sum in 128 bits and reduce
// once. Every coefficient is a residue below m < 2^31, so the results are the schoolbook's.
constexpr std::size_t KARATSUBA_MIN = 48;
using Residues = std::vector<std::uint64_t>;

// Sums in Sum: 64 bits while p*p times the shorter length fits them, else 128.
template <class Sum>
void schoolbook_sums(const std::uint64_t* a, std::size_t na, const std::uint64_t* b,
                     std::size_t nb, std::uint64_t* r, std::uint64_t m) {
  Sum sums[2 * KARATSUBA_MIN];
  std::vector<Sum> large;
  Sum* sum = sums;
  if (na + nb > 2 * KARATSUBA_MIN) {
    large.assign(na + nb, 0);
    sum = large.data();
  } else {
    std::fill(sums, sums + na + nb, 0);
  }
  for (std::size_t i = 0; i < na; ++i) {
    std::uint64_t ai = a[i];
    if (ai == 0) continue;
    for (std::size_t j = 0; j < nb; ++j) sum[i + j] += ai * b[j];
  }
  for (std::size_t k = 0; k + 1 < na + nb; ++k) r[k] = static_cast<std::uint64_t>(sum[k] % m);
}

void schoolbook_residues(const std::uint64_t* a, std::size_t na, const std::uint64_t* b,
                         std::size_t nb, std::uint64_t* r, std::uint64_t m) {
  // nb < KARATSUBA_MIN is the shorter length here; m < 2^31.
  if (m < (std::uint64_t{1} << 26)) return schoolbook_sums<std::uint64_t>(a, na, b, nb, r, m);
  schoolbook_sums<Wide>(a, na, b, nb, r, m);
}

void add_residues(std::uint64_t* a, const std::uint64_t* b, std::size_t n, std::uint64_t m) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t c = a[i] + b[i];
    a[i] = c >= m ? c - m : c;
  }
}

void subtract_residues(std::uint64_t* a, const std::uint64_t* b, std::size_t n, std::uint64_t m) {
  for (std::size_t i = 0; i < n; ++i) a[i] = a[i] >= b[i] ? a[i] - b[i] : a[i] + m - b[i];
}

// r[0 .. na+nb-1) = a*b mod m.
void product_residues(const std::uint64_t* a, std::size_t na, const std::uint64_t* b,
                      std::size_t nb, std::uint64_t* r, std::uint64_t m) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb < KARATSUBA_MIN) return schoolbook_residues(a, na, b, nb, r, m);
  if (na > nb) {
    // Pieces of the longer operand as long as the shorter, each product added in place.
    std::fill(r, r + na + nb - 1, 0);
    Residues piece(2 * nb - 1);
    for (std::size_t at = 0; at < na; at += nb) {
      std::size_t len = std::min(nb, na - at);
      product_residues(a + at, len, b, nb, piece.data(), m);
      add_residues(r + at, piece.data(), len + nb - 1, m);
    }
    return;
  }
  std::size_t n = na, h = (n + 1) / 2, l = n - h;  // low halves of h, high halves of l <= h
  Residues sa(a, a + h), sb(b, b + h), middle(2 * h - 1);
  add_residues(sa.data(), a + h, l, m);
  add_residues(sb.data(), b + h, l, m);
  product_residues(sa.data(), h, sb.data(), h, middle.data(), m);
  // r holds a0*b0 in its low 2h - 1 words and a1*b1 from 2h; the word between is 0.
  product_residues(a, h, b, h, r, m);
  r[2 * h - 1] = 0;
  product_residues(a + h, l, b + h, l, r + 2 * h, m);
  subtract_residues(middle.data(), r, 2 * h - 1, m);
  subtract_residues(middle.data(), r + 2 * h, 2 * l - 1, m);
  add_residues(r + h, middle.data(), 2 * h - 1, m);
}

}  // namespace

std::int32_t dense_add(std::int32_t* a, std::int32_t da, const std::int32_t* b, std::int32_t db,
                       std::int32_t p) {
  std::int32_t common = std::min(da, db);
  for (std::int32_t i = 0; i <= common; ++i) {
    std::int32_t c = a[i] + b[i];
    a[i] = c >= p ? c - p : c;
  }
  for (std::int32_t i = da + 1; i <= db; ++i) a[i] = b[i];
  return top_degree(a, std::max(da, db));
}

std::int32_t dense_subtract(std::int32_t* a, std::int32_t da, const std::int32_t* b,
                            std::int32_t db, std::int32_t p) {
  std::int32_t common = std::min(da, db);
  for (std::int32_t i = 0; i <= common; ++i) {
    std::int32_t c = a[i] - b[i];
    a[i] = c < 0 ? c + p : c;
  }
  for (std::int32_t i = da + 1; i <= db; ++i) a[i] = b[i] == 0 ? 0 : p - b[i];
  return top_degree(a, std::max(da, db));
}

void dense_scale(std::int32_t s, std::int32_t* a, std::int32_t da, std::int32_t p) {
  for (std::int32_t i = 0; i <= da; ++i)
    a[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(s) * a[i] % p);
}

std::int32_t dense_multiply(const std::int32_t* a, std::int32_t da, const std::int32_t* b,
                            std::int32_t db, std::int32_t* r, std::int32_t p) {
  if (da < 0 || db < 0) return -1;
  std::int32_t dr = da + db;
  std::memset(r, 0, static_cast<std::size_t>(dr + 1) * sizeof(std::int32_t));
  if (p == 2) {
    if (a == b) {  // a square over GF(2) has no cross terms
      for (std::int32_t i = 0; i <= da; ++i) r[2 * i] = a[i];
    } else {
      for (std::int32_t i = 0; i <= da; ++i)
        if (a[i])
          for (std::int32_t j = 0; j <= db; ++j) r[i + j] ^= b[j];
    }
    return top_degree(r, dr);
  }
  if (static_cast<std::size_t>(std::min(da, db)) + 1 >= KARATSUBA_MIN) {
    Residues x(a, a + da + 1), y(b, b + db + 1), z(static_cast<std::size_t>(dr + 1));
    product_residues(x.data(), x.size(), y.data(), y.size(), z.data(), static_cast<std::uint64_t>(p));
    for (std::int32_t k = 0; k <= dr; ++k) r[k] = static_cast<std::int32_t>(z[static_cast<std::size_t>(k)]);
  } else if (delayed_reduction_fits(p, std::min(da, db) + 1)) {
    for (std::int32_t i = 0; i <= da; ++i) {
      std::int32_t ai = a[i];
      if (ai == 0) continue;
      for (std::int32_t j = 0; j <= db; ++j) r[i + j] += ai * b[j];
    }
    for (std::int32_t k = 0; k <= dr; ++k) r[k] %= p;
  } else {
    // Products stay below 2^31, so a 64-bit sum holds 2^33 of them: one reduction per
    // coefficient, as in the delayed case, gives the same residues.
    std::vector<std::uint64_t> sum(static_cast<std::size_t>(dr + 1), 0);
    for (std::int32_t i = 0; i <= da; ++i) {
      std::uint64_t ai = static_cast<std::uint64_t>(a[i]);
      if (ai == 0) continue;
      std::uint64_t* row = sum.data() + i;
      for (std::int32_t j = 0; j <= db; ++j) row[j] += ai * static_cast<std::uint64_t>(b[j]);
    }
    for (std::int32_t k = 0; k <= dr; ++k)
      r[k] = static_cast<std::int32_t>(sum[static_cast<std::size_t>(k)] % static_cast<std::uint64_t>(p));
  }
  return top_degree(r, dr);
}

std::int32_t dense_divide(std::int32_t* a, std::int32_t da, const std::int32_t* b,
                          std::int32_t db, std::int32_t* q, std::int32_t inverse_lead,
                          std::int32_t p) {
  if (db < 0) kernel_error(number_messages::division_by_zero);
  if (da < db) return da;
  std::int32_t quotient_length = da - db + 1;
  if (p == 2) {
    for (std::int32_t k = da; k >= db; --k) {
      std::int32_t c = a[k];
      q[k - db] = c;
      if (c)
        for (std::int32_t j = 0; j < db; ++j) a[k - db + j] ^= b[j];
      a[k] = 0;
    }
    return top_degree(a, db - 1);
  }
  if (delayed_reduction_fits(p, quotient_length)) {
    // Subtractions of products below p*p: every coefficient stays above -(2^31 - 1), and a
    // leading one is reduced only when the quotient reaches it.
    for (std::int32_t k = da; k >= db; --k) {
      std::int32_t c = a[k] % p;
      if (c < 0) c += p;
      std::int32_t qk = static_cast<std::int32_t>(static_cast<std::int64_t>(inverse_lead) * c % p);
      q[k - db] = qk;
      if (qk)
        for (std::int32_t j = 0; j < db; ++j) a[k - db + j] -= qk * b[j];
      a[k] = 0;
    }
    for (std::int32_t j = 0; j < db; ++j) {
      std::int32_t c = a[j] % p;
      a[j] = c < 0 ? c + p : c;
    }
  } else {
    for (std::int32_t k = da; k >= db; --k) {
      std::int32_t qk =
          static_cast<std::int32_t>(static_cast<std::int64_t>(inverse_lead) * a[k] % p);
      q[k - db] = qk;
      if (qk)
        for (std::int32_t j = 0; j < db; ++j) {
          std::int32_t c = (a[k - db + j] - qk * b[j]) % p;
          a[k - db + j] = c < 0 ? c + p : c;
        }
      a[k] = 0;
    }
  }
  return top_degree(a, db - 1);
}

std::int32_t modular_small_mod_inverse(std::int32_t a, std::int32_t p) {
  std::int64_t r0 = a % p, r1 = p, t0 = 1, t1 = 0;
  if (r0 < 0) r0 += p;
  while (r1 != 0) {
    std::int64_t q = r0 / r1, r = r0 - q * r1, t = t0 - q * t1;
    r0 = r1;
    r1 = r;
    t0 = t1;
    t1 = t;
  }
  if (r0 != 1) return 0;
  t0 %= p;
  return static_cast<std::int32_t>(t0 < 0 ? t0 + p : t0);
}

std::int32_t dense_multiply_large(const Dag* a, std::int32_t da, const Dag* b, std::int32_t db,
                                  Dag* r, Dag m) {
  if (da < 0 || db < 0) return -1;
  std::uint64_t mm;
  if (machine_modulus(m, &mm)) {
    std::vector<std::uint64_t> x = machine_coefficients(a, da), y = machine_coefficients(b, db);
    if (static_cast<std::size_t>(std::min(da, db)) + 1 >= KARATSUBA_MIN) {
      Residues z(static_cast<std::size_t>(da + db + 1));
      product_residues(x.data(), x.size(), y.data(), y.size(), z.data(), mm);
      for (std::int32_t j = 0; j <= da + db; ++j)
        r[j] = integer_from_i64(static_cast<std::int64_t>(z[static_cast<std::size_t>(j)]));
      return top_degree(r, da + db);
    }
    std::vector<Wide> sums(static_cast<std::size_t>(da + db + 1), 0);
    for (std::size_t i = 0; i < x.size(); ++i)
      for (std::size_t j = 0; j < y.size(); ++j) sums[i + j] += static_cast<Wide>(x[i] * y[j]);
    for (std::int32_t j = 0; j <= da + db; ++j) r[j] = machine_residue(sums[static_cast<std::size_t>(j)], mm);
    return top_degree(r, da + db);
  }
  bool square = a == b && da == db;
  for (std::int32_t j = da + db; j >= 0; --j) {
    std::int32_t low = std::max(0, j - db), high = std::min(j, da);
    Dag sum = make_integer(0);
    if (square) {
      // Each symmetric pair once, doubled, then the middle square.
      Dag pairs = make_integer(0);
      for (std::int32_t k = low; 2 * k < j; ++k)
        pairs = integer_add(pairs, integer_multiply(a[k], a[j - k]));
      sum = integer_add(pairs, pairs);
      if (j % 2 == 0) sum = integer_add(sum, integer_multiply(a[j / 2], a[j / 2]));
    } else {
      for (std::int32_t k = low; k <= high; ++k)
        sum = integer_add(sum, integer_multiply(a[k], b[j - k]));
    }
    r[j] = integer_mod(sum, m, false);
  }
  return top_degree(r, da + db);
}

std::int32_t dense_divide_large(Dag* a, std::int32_t da, const Dag* b, std::int32_t db,
                                Dag inverse_lead, Dag m) {
  if (db < 0) kernel_error(number_messages::division_by_zero);
  if (da < db) return da;
  bool monic = integer_is_one(b[db]);
  std::uint64_t mm;
  if (machine_modulus(m, &mm)) {
    std::vector<std::uint64_t> c = machine_coefficients(a, da), d = machine_coefficients(b, db);
    std::uint64_t inverse = machine_coefficients(&inverse_lead, 0)[0];
    for (std::int32_t j = da; j >= 0; --j) {
      Wide products = 0;
      for (std::int32_t k = std::max(db, j + 1); k <= std::min(da, j + db); ++k)
        products += static_cast<Wide>(d[static_cast<std::size_t>(j - k + db)] * c[static_cast<std::size_t>(k)]);
      std::uint64_t v = (c[static_cast<std::size_t>(j)] + mm - static_cast<std::uint64_t>(products % mm)) % mm;
      if (j >= db && !monic) v = static_cast<std::uint64_t>(static_cast<Wide>(v) * inverse % mm);
      c[static_cast<std::size_t>(j)] = v;
    }
    for (std::int32_t j = 0; j <= da; ++j) a[j] = integer_from_i64(static_cast<std::int64_t>(c[static_cast<std::size_t>(j)]));
    return top_degree(a, db - 1);
  }
  // Position j takes its coefficient minus the products of the divisor's lower coefficients
  // with the quotient coefficients already found above it.
  for (std::int32_t j = da; j >= 0; --j) {
    Dag c = a[j];
    std::int32_t first = std::max(db, j + 1), last = std::min(da, j + db);
    for (std::int32_t k = first; k <= last; ++k)
      if (j - k + db < db) c = integer_subtract(c, integer_multiply(b[j - k + db], a[k]));
    c = integer_mod(c, m, false);
    if (j >= db && !monic) c = integer_mod(integer_multiply(c, inverse_lead), m, false);
    a[j] = c;
  }
  return top_degree(a, db - 1);
}

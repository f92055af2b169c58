// Number-theoretic transform products. A coefficient packs four base-10000 words (a value below
// 10^16), so a column of a product stays below 2^14 * 10^32; two transforms, modulo
// P1 = 29 * 2^57 + 1 and P2 = 4398046511083 * 2^20 + 1 (primitive root 3 for both), give every
// column exactly through the Chinese remainder theorem, at half the work of one transform over
// single words. Arithmetic is in Montgomery form with values kept lazily below 2P; the forward
// transform runs by decimation in frequency and the inverse by decimation in time, so neither
// needs a bit-reversal pass, and each stage reads its twiddles in a row from a table. A
// transform array lives in chunks of 2^15 entries, each one block of the storage manager: only
// the top stages pair entries of different chunks.
#include "kernel/numbers/ntt.h"

#include <cstring>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 inverse_mod_word(u64 p) {
  u64 inv = p;  // correct to 3 bits for odd p; each step doubles the bits
  for (int i = 0; i < 6; ++i) inv *= 2 - p * inv;
  return inv;
}

constexpr u64 power_mod(u64 base, u64 e, u64 p) {
  u64 r = 1;
  while (e) {
    if (e & 1) r = static_cast<u64>(u128{r} * base % p);
    base = static_cast<u64>(u128{base} * base % p);
    e >>= 1;
  }
  return r;
}

template <u64 Prime>
struct Field {
  static constexpr u64 P = Prime;
  static constexpr u64 TWO_P = 2 * P;
  static_assert(P < (u64{1} << 62), "lazy values below 4P fit 64 bits");
  static constexpr u64 NEG_P_INV = 0 - inverse_mod_word(P);
  static constexpr u64 R = static_cast<u64>((u128{1} << 64) % P);
  static constexpr u64 R2 = static_cast<u64>(u128{R} * R % P);

  // a * b / 2^64 modulo P, below 2P, for a * b < P * 2^64 (a below 4P and b below P, or both
  // below 2P).
  static u64 mont(u64 a, u64 b) {
    u128 t = u128{a} * b;
    u64 m = static_cast<u64>(t) * NEG_P_INV;
    return static_cast<u64>((t + u128{m} * P) >> 64);
  }
  static u64 below_p(u64 x) { return x >= P ? x - P : x; }
  static u64 below_2p(u64 x) { return x >= TWO_P ? x - TWO_P : x; }
  static u64 to_mont(u64 x) { return below_p(mont(x, R2)); }
  static u64 power(u64 base, u64 e) {  // in Montgomery form
    u64 r = R;
    while (e) {
      if (e & 1) r = below_p(mont(r, base));
      base = below_p(mont(base, base));
      e >>= 1;
    }
    return r;
  }
  // A primitive len-th root of unity (len a power of two), or its inverse, in Montgomery form.
  static u64 root_of_unity(u64 len, bool inverse) {
    u64 w = power(to_mont(3), (P - 1) / len);
    return inverse ? power(w, len - 1) : w;
  }
};

using F1 = Field<4179340454199820289ull>;
using F2 = Field<4611686018405367809ull>;
static_assert((F2::P - 1) % (u64{1} << 20) == 0 && (F1::P - 1) % (u64{1} << 20) == 0,
              "both fields hold the roots of every transform length");

constexpr std::uint32_t WORDS_PER_COEFFICIENT = 4;
constexpr u64 COEFFICIENT_BASE = 10000000000000000ull;  // 10^16

constexpr std::uint32_t CHUNK_LOG = 15;
constexpr std::uint32_t CHUNK = 1u << CHUNK_LOG;
constexpr std::uint32_t MAX_ENTRIES = 1u << 16;  // coefficients of the longest product, rounded up
constexpr std::uint32_t MAX_CHUNKS = MAX_ENTRIES / CHUNK;
constexpr std::uint32_t MIN_LENGTH = 32;
// Stages of at most LEAF entries run in place one after another.
constexpr std::uint32_t LEAF = 1u << 10;

// An array of len entries in chunks of storage-manager blocks.
struct Transform {
  std::uint32_t len = 0;
  std::uint32_t chunks = 0;
  Dag block[MAX_CHUNKS];
  u64* part[MAX_CHUNKS];
  std::uint32_t block_words[MAX_CHUNKS];

  u64* at(std::uint32_t i) { return part[i >> CHUNK_LOG] + (i & (CHUNK - 1)); }
};

void transform_alloc(Transform* t, std::uint32_t len) {
  t->len = len;
  std::uint32_t per_chunk = len < CHUNK ? len : CHUNK;
  for (std::uint32_t c = 0; c < len / per_chunk; ++c) {
    // A header, two words for each entry, and one to reach an 8-byte boundary.
    std::uint32_t words = 2 * per_chunk + 2;
    Dag b = dag_alloc_raw(words);
    b.header() = dag_fresh_header(TAG_INTPOS, words);
    Word* first = b.words() + 1;
    if (reinterpret_cast<std::uintptr_t>(first) % alignof(u64) != 0) ++first;
    t->block[c] = b;
    t->block_words[c] = words;
    t->part[c] = reinterpret_cast<u64*>(first);
    t->chunks = c + 1;
  }
}

void transform_free(Transform* t) {
  for (std::uint32_t c = t->chunks; c-- > 0;)
    dag_free(t->block[c], static_cast<std::int32_t>(t->block_words[c]));
  t->chunks = 0;
}

// Frees its arrays also when an error unwinds through.
struct Arrays {
  Transform t[5];
  std::uint32_t count = 0;
  Transform* add(std::uint32_t len) {
    Transform* next = &t[count++];  // counted first: a refusal halfway frees the chunks it got
    transform_alloc(next, len);
    return next;
  }
  ~Arrays() {
    while (count > 0) transform_free(&t[--count]);
  }
};

// Loads the n words of x, four to an entry.
void transform_load(Transform* t, const std::int32_t* x, std::uint32_t n) {
  for (std::uint32_t i = 0; i < t->len; i += CHUNK) {
    std::uint32_t span = t->len - i < CHUNK ? t->len - i : CHUNK;
    u64* out = t->at(i);
    for (std::uint32_t k = 0; k < span; ++k) {
      std::uint64_t first = static_cast<std::uint64_t>(i + k) * WORDS_PER_COEFFICIENT;
      u64 v = 0;
      if (first + WORDS_PER_COEFFICIENT <= n) {
        const std::int32_t* w = x + first;
        constexpr u64 B = INTEGER_BASE;
        v = static_cast<u64>(w[0]) + B * (static_cast<u64>(w[1]) +
            B * (static_cast<u64>(w[2]) + B * static_cast<u64>(w[3])));
      } else {
        for (std::uint64_t j = n > first ? n : first; j-- > first;) v = v * INTEGER_BASE + x[j];
      }
      out[k] = v;
    }
  }
}

// Twiddles of every stage: entry h + j holds w^j for the primitive 2h-th root w, j < h.
template <class F>
void twiddles_build(Transform* table, bool inverse) {
  std::uint32_t len = table->len;
  std::uint32_t h = len / 2;
  u64 w = F::root_of_unity(len, inverse), x = F::R;
  u64* top = table->at(h);
  for (std::uint32_t j = 0; j < h; ++j) {
    top[j] = x;
    x = F::below_p(F::mont(x, w));
  }
  for (h /= 2; h >= 1; h /= 2) {
    u64* level = table->at(h);
    const u64* above = table->at(2 * h);
    for (std::uint32_t j = 0; j < h; ++j) level[j] = above[2 * j];
  }
}

template <class F>
void dif_butterflies(u64* __restrict u, u64* __restrict v, const u64* __restrict tw,
                     std::uint32_t count) {
  for (std::uint32_t j = 0; j < count; ++j) {
    u64 x = u[j], y = v[j];
    u[j] = F::below_2p(x + y);
    v[j] = F::mont(x + F::TWO_P - y, tw[j]);
  }
}

template <class F>
void dit_butterflies(u64* __restrict u, u64* __restrict v, const u64* __restrict tw,
                     std::uint32_t count) {
  for (std::uint32_t j = 0; j < count; ++j) {
    u64 x = u[j], y = F::mont(v[j], tw[j]);
    u[j] = F::below_2p(x + y);
    v[j] = F::below_2p(x + F::TWO_P - y);
  }
}

// Two stages on a group of four: the first pairs (a, c) with twiddle 1 and (b, d) with w4, the
// second (a, b) and (c, d) with twiddle 1. These are the forward leaf's last stages, and the
// inverse leaf's first ones with b and c swapped.
template <class F>
void two_stages(u64* a, u64* b, u64* c, u64* d, u64 w4) {
  u64 p = F::below_2p(*a + *c), q = F::below_2p(*a + F::TWO_P - *c);
  u64 r = F::below_2p(*b + *d), s = F::mont(*b + F::TWO_P - *d, w4);
  *a = F::below_2p(p + r);
  *b = F::below_2p(p + F::TWO_P - r);
  *c = F::below_2p(q + s);
  *d = F::below_2p(q + F::TWO_P - s);
}

// Forward transform of entries [offset, offset + len).
template <class F>
void forward(Transform* t, Transform* tw, std::uint32_t offset, std::uint32_t len) {
  if (len <= LEAF) {
    u64* a = t->at(offset);
    for (std::uint32_t h = len / 2; h >= 4; h /= 2) {
      const u64* roots = tw->at(h);
      for (std::uint32_t g = 0; g < len; g += 2 * h) dif_butterflies<F>(a + g, a + g + h, roots, h);
    }
    // The last two stages by groups of four: their twiddles are 1 and one fourth root.
    u64 w4 = *tw->at(3);
    for (std::uint32_t g = 0; g < len; g += 4) two_stages<F>(&a[g], &a[g + 1], &a[g + 2], &a[g + 3], w4);
    return;
  }
  std::uint32_t h = len / 2;
  const u64* roots = tw->at(h);
  for (std::uint32_t j = 0; j < h; j += CHUNK) {
    std::uint32_t span = h - j < CHUNK ? h - j : CHUNK;
    dif_butterflies<F>(t->at(offset + j), t->at(offset + j + h), roots + j, span);
  }
  forward<F>(t, tw, offset, h);
  forward<F>(t, tw, offset + h, h);
}

template <class F>
void inverse(Transform* t, Transform* tw, std::uint32_t offset, std::uint32_t len) {
  if (len <= LEAF) {
    u64* a = t->at(offset);
    // The first two stages by groups of four, as in the forward leaf.
    u64 w4 = *tw->at(3);
    for (std::uint32_t g = 0; g < len; g += 4) two_stages<F>(&a[g], &a[g + 2], &a[g + 1], &a[g + 3], w4);
    for (std::uint32_t h = 4; h < len; h *= 2) {
      const u64* roots = tw->at(h);
      for (std::uint32_t g = 0; g < len; g += 2 * h) dit_butterflies<F>(a + g, a + g + h, roots, h);
    }
    return;
  }
  std::uint32_t h = len / 2;
  inverse<F>(t, tw, offset, h);
  inverse<F>(t, tw, offset + h, h);
  const u64* roots = tw->at(h);
  for (std::uint32_t j = 0; j < h; j += CHUNK) {
    std::uint32_t span = h - j < CHUNK ? h - j : CHUNK;
    dit_butterflies<F>(t->at(offset + j), t->at(offset + j + h), roots + j, span);
  }
}

// x = p * q modulo F, each entry fully reduced; y holds q (or is x, for a square) and is
// overwritten.
template <class F>
void residues(Transform* x, Transform* y, Transform* tw, const std::int32_t* p, std::uint32_t m,
              const std::int32_t* q, std::uint32_t n) {
  std::uint32_t len = x->len;
  transform_load(x, p, m);
  twiddles_build<F>(tw, false);
  forward<F>(x, tw, 0, len);
  if (y != x) {
    transform_load(y, q, n);
    forward<F>(y, tw, 0, len);
  }
  for (std::uint32_t i = 0; i < len; i += CHUNK) {
    std::uint32_t span = len - i < CHUNK ? len - i : CHUNK;
    u64* a = x->at(i);
    const u64* b = y->at(i);
    for (std::uint32_t k = 0; k < span; ++k) a[k] = F::mont(a[k], b[k]);
  }
  twiddles_build<F>(tw, true);
  inverse<F>(x, tw, 0, len);
  // The inverse leaves len * c / 2^64 in each entry: one more product by 2^128 / len gives c.
  u64 scale = F::below_p(F::mont(F::power(F::to_mont(len), F::P - 2), F::R2));
  for (std::uint32_t i = 0; i < len; i += CHUNK) {
    std::uint32_t span = len - i < CHUNK ? len - i : CHUNK;
    u64* a = x->at(i);
    for (std::uint32_t k = 0; k < span; ++k) a[k] = F::below_p(F::mont(a[k], scale));
  }
}

// 1 / P1 modulo P2, in Montgomery form.
constexpr u64 P1_INVERSE = static_cast<u64>(
    u128{power_mod(F1::P % F2::P, F2::P - 2, F2::P)} * F2::R % F2::P);

// v / 10^16 and v % 10^16 for v < 2^124.
inline u64 split_coefficient(u128 v, u128* quotient) {
  u64 high = static_cast<u64>(v >> 64), low = static_cast<u64>(v);
  u64 qh = high / COEFFICIENT_BASE, rh = high % COEFFICIENT_BASE;
#if defined(__x86_64__)
  u64 ql, r;
  __asm__("divq %4" : "=a"(ql), "=d"(r) : "a"(low), "d"(rh), "r"(COEFFICIENT_BASE));
#else
  u128 rest = (u128{rh} << 64) | low;
  u64 ql = static_cast<u64>(rest / COEFFICIENT_BASE);
  u64 r = static_cast<u64>(rest - u128{ql} * COEFFICIENT_BASE);
#endif
  *quotient = (u128{qh} << 64) | ql;
  return r;
}

}  // namespace

bool ntt_fits(std::uint32_t m, std::uint32_t n) {
  return static_cast<std::uint64_t>(m) + n - 1 <= NTT_MAX_LENGTH;
}

void ntt_multiply(const std::int32_t* p, std::uint32_t m, const std::int32_t* q, std::uint32_t n,
                  std::int32_t* d) {
  std::uint32_t pc = (m + WORDS_PER_COEFFICIENT - 1) / WORDS_PER_COEFFICIENT;
  std::uint32_t qc = (n + WORDS_PER_COEFFICIENT - 1) / WORDS_PER_COEFFICIENT;
  std::uint32_t count = pc + qc - 1;
  std::uint32_t len = MIN_LENGTH;
  while (len < count) len *= 2;
  bool square = p == q && m == n;
  Arrays arrays;
  Transform* tw = arrays.add(len);
  Transform* r1 = arrays.add(len);
  Transform* o1 = square ? r1 : arrays.add(len);
  residues<F1>(r1, o1, tw, p, m, q, n);
  Transform* r2 = square ? arrays.add(len) : o1;
  Transform* o2 = square ? r2 : arrays.add(len);
  residues<F2>(r2, o2, tw, p, m, q, n);

  // Every word goes out in base 10000 up to the last of d, which also takes the word above it
  // (the product has at most m + n words, so its top two make less than 10^8).
  std::uint32_t last = m + n - 2;
  u128 carry = 0;
  u64 digit = 0;
  for (std::uint32_t i = 0; i <= last + 1; ++i) {
    if (i % WORDS_PER_COEFFICIENT == 0) {
      std::uint32_t c = i / WORDS_PER_COEFFICIENT;
      u128 column = carry;
      if (c < count) {
        u64 a = *r1->at(c), b = *r2->at(c);
        u64 t = F2::below_p(F2::mont(F2::below_p(b + F2::P - a), P1_INVERSE));
        column += a + u128{F1::P} * t;
      }
      digit = split_coefficient(column, &carry);
    }
    std::int32_t word = static_cast<std::int32_t>(digit % INTEGER_BASE);
    digit /= INTEGER_BASE;
    if (i <= last) d[i] = word;
    else d[last] += INTEGER_BASE * word;
  }
}

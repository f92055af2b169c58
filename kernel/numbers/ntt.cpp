// Number-theoretic transform products. Arithmetic is in Montgomery form modulo
// P = 29 * 2^57 + 1 (primitive root 3), with values kept lazily below 2P; the forward transform
// runs by decimation in frequency and the inverse by decimation in time, so neither needs a
// bit-reversal pass. A transform array lives in chunks of 2^15 entries, each one block of the
// storage manager: only the top stages pair entries of different chunks.
#include "kernel/numbers/ntt.h"

#include <cstring>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 P = 4179340454199820289ull;
constexpr u64 TWO_P = 2 * P;
static_assert(P < (u64{1} << 62), "lazy values below 4P fit 64 bits");

constexpr u64 inverse_mod_word(u64 p) {
  u64 inv = p;  // correct to 3 bits for odd p; each step doubles the bits
  for (int i = 0; i < 6; ++i) inv *= 2 - p * inv;
  return inv;
}
constexpr u64 NEG_P_INV = 0 - inverse_mod_word(P);
constexpr u64 R_MOD_P = static_cast<u64>((u128{1} << 64) % P);
constexpr u64 R2_MOD_P = static_cast<u64>(u128{R_MOD_P} * R_MOD_P % P);

// a * b / 2^64 modulo P, below 2P, for a * b < P * 2^64 (a below 4P and b below P, or both
// below 2P).
inline u64 mont(u64 a, u64 b) {
  u128 t = u128{a} * b;
  u64 m = static_cast<u64>(t) * NEG_P_INV;
  return static_cast<u64>((t + u128{m} * P) >> 64);
}
inline u64 below_p(u64 x) { return x >= P ? x - P : x; }
inline u64 below_2p(u64 x) { return x >= TWO_P ? x - TWO_P : x; }
inline u64 to_mont(u64 x) { return below_p(mont(x, R2_MOD_P)); }

u64 power_mont(u64 base, u64 e) {
  u64 r = R_MOD_P;
  while (e) {
    if (e & 1) r = below_p(mont(r, base));
    base = below_p(mont(base, base));
    e >>= 1;
  }
  return r;
}

// A primitive len-th root of unity (len a power of two), or its inverse, in Montgomery form.
u64 root_of_unity(u64 len, bool inverse) {
  u64 w = power_mont(to_mont(3), (P - 1) / len);
  return inverse ? power_mont(w, len - 1) : w;
}

// Stages of at most LEAF entries run in place from a table of the LEAF-th roots.
constexpr std::uint32_t LEAF_LOG = 10;
constexpr std::uint32_t LEAF = 1u << LEAF_LOG;
struct LeafRoots {
  u64 forward[LEAF / 2];
  u64 inverse[LEAF / 2];
  LeafRoots() {
    u64 w = root_of_unity(LEAF, false), wi = root_of_unity(LEAF, true);
    u64 x = R_MOD_P, xi = R_MOD_P;
    for (std::uint32_t j = 0; j < LEAF / 2; ++j) {
      forward[j] = x;
      inverse[j] = xi;
      x = below_p(mont(x, w));
      xi = below_p(mont(xi, wi));
    }
  }
};
const LeafRoots& leaf_roots() {
  static const LeafRoots roots;
  return roots;
}

// One stage's butterflies between u[0..count) and v[0..count), twiddles w^j from w^first on.
// Twiddles go in groups of TWIDDLE_GROUP from a small table, so that no chain of dependent
// products runs through the loop.
constexpr std::uint32_t TWIDDLE_GROUP = 16;
struct StageTwiddles {
  u64 low[TWIDDLE_GROUP];  // w^0 .. w^(TWIDDLE_GROUP-1)
  u64 step;                // w^TWIDDLE_GROUP
  explicit StageTwiddles(u64 w) {
    u64 x = R_MOD_P;
    for (std::uint32_t k = 0; k < TWIDDLE_GROUP; ++k) {
      low[k] = x;
      x = below_p(mont(x, w));
    }
    step = x;
  }
};

// count is a multiple of TWIDDLE_GROUP; *base is w^j of the first pair and moves on.
void dif_butterflies(u64* u, u64* v, std::uint32_t count, const StageTwiddles& tw, u64* base) {
  u64 b = *base;
  for (std::uint32_t j = 0; j < count; j += TWIDDLE_GROUP) {
    for (std::uint32_t k = 0; k < TWIDDLE_GROUP; ++k) {
      u64 x = u[j + k], y = v[j + k];
      u64 t = below_p(mont(b, tw.low[k]));
      u[j + k] = below_2p(x + y);
      v[j + k] = mont(x + TWO_P - y, t);
    }
    b = below_p(mont(b, tw.step));
  }
  *base = b;
}

void dit_butterflies(u64* u, u64* v, std::uint32_t count, const StageTwiddles& tw, u64* base) {
  u64 b = *base;
  for (std::uint32_t j = 0; j < count; j += TWIDDLE_GROUP) {
    for (std::uint32_t k = 0; k < TWIDDLE_GROUP; ++k) {
      u64 t = below_p(mont(b, tw.low[k]));
      u64 x = u[j + k], y = mont(v[j + k], t);
      u[j + k] = below_2p(x + y);
      v[j + k] = below_2p(x + TWO_P - y);
    }
    b = below_p(mont(b, tw.step));
  }
  *base = b;
}

void leaf_dif(u64* a, std::uint32_t len) {
  const u64* roots = leaf_roots().forward;
  for (std::uint32_t h = len / 2; h >= 1; h /= 2) {
    std::uint32_t stride = LEAF / (2 * h);
    for (std::uint32_t g = 0; g < len; g += 2 * h) {
      for (std::uint32_t j = 0; j < h; ++j) {
        u64 x = a[g + j], y = a[g + j + h];
        a[g + j] = below_2p(x + y);
        a[g + j + h] = mont(x + TWO_P - y, roots[j * stride]);
      }
    }
  }
}

void leaf_dit(u64* a, std::uint32_t len) {
  const u64* roots = leaf_roots().inverse;
  for (std::uint32_t h = 1; h < len; h *= 2) {
    std::uint32_t stride = LEAF / (2 * h);
    for (std::uint32_t g = 0; g < len; g += 2 * h) {
      for (std::uint32_t j = 0; j < h; ++j) {
        u64 x = a[g + j], y = mont(a[g + j + h], roots[j * stride]);
        a[g + j] = below_2p(x + y);
        a[g + j + h] = below_2p(x + TWO_P - y);
      }
    }
  }
}

constexpr std::uint32_t CHUNK_LOG = 15;
constexpr std::uint32_t CHUNK = 1u << CHUNK_LOG;
constexpr std::uint32_t MAX_CHUNKS = NTT_MAX_LENGTH / CHUNK;

// A transform array of len entries in chunks of storage-manager blocks.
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

void transform_load(Transform* t, const std::int32_t* x, std::uint32_t n) {
  for (std::uint32_t i = 0; i < t->len; i += CHUNK) {
    std::uint32_t span = t->len - i < CHUNK ? t->len - i : CHUNK;
    u64* out = t->at(i);
    for (std::uint32_t k = 0; k < span; ++k)
      out[k] = i + k < n ? static_cast<u64>(x[i + k]) : 0;
  }
}

// Forward transform of entries [offset, offset + len) with w a primitive len-th root.
void forward(Transform* t, std::uint32_t offset, std::uint32_t len, u64 w) {
  if (len <= LEAF) {
    leaf_dif(t->at(offset), len);
    return;
  }
  std::uint32_t h = len / 2;
  StageTwiddles tw(w);
  u64 base = R_MOD_P;
  for (std::uint32_t j = 0; j < h; j += CHUNK) {
    std::uint32_t span = h - j < CHUNK ? h - j : CHUNK;
    dif_butterflies(t->at(offset + j), t->at(offset + j + h), span, tw, &base);
  }
  u64 w2 = below_p(mont(w, w));
  forward(t, offset, h, w2);
  forward(t, offset + h, h, w2);
}

void inverse(Transform* t, std::uint32_t offset, std::uint32_t len, u64 w) {
  if (len <= LEAF) {
    leaf_dit(t->at(offset), len);
    return;
  }
  std::uint32_t h = len / 2;
  u64 w2 = below_p(mont(w, w));
  inverse(t, offset, h, w2);
  inverse(t, offset + h, h, w2);
  StageTwiddles tw(w);
  u64 base = R_MOD_P;
  for (std::uint32_t j = 0; j < h; j += CHUNK) {
    std::uint32_t span = h - j < CHUNK ? h - j : CHUNK;
    dit_butterflies(t->at(offset + j), t->at(offset + j + h), span, tw, &base);
  }
}

}  // namespace

bool ntt_fits(std::uint32_t m, std::uint32_t n) {
  return static_cast<std::uint64_t>(m) + n - 1 <= NTT_MAX_LENGTH;
}

void ntt_multiply(const std::int32_t* p, std::uint32_t m, const std::int32_t* q, std::uint32_t n,
                  std::int32_t* d) {
  std::uint32_t count = m + n - 1;
  std::uint32_t len = 2 * TWIDDLE_GROUP;
  while (len < count) len *= 2;
  bool square = p == q && m == n;
  Transform a, b;
  transform_alloc(&a, len);
  if (!square) transform_alloc(&b, len);
  transform_load(&a, p, m);
  u64 w = root_of_unity(len, false);
  forward(&a, 0, len, w);
  Transform* other = &a;
  if (!square) {
    transform_load(&b, q, n);
    forward(&b, 0, len, w);
    other = &b;
  }
  for (std::uint32_t i = 0; i < len; i += CHUNK) {
    std::uint32_t span = len - i < CHUNK ? len - i : CHUNK;
    u64* x = a.at(i);
    const u64* y = other->at(i);
    for (std::uint32_t k = 0; k < span; ++k) x[k] = mont(x[k], y[k]);
  }
  inverse(&a, 0, len, root_of_unity(len, true));
  // The inverse leaves len * c / 2^64 in each entry: one more product by 2^128 / len gives c.
  u64 scale = below_p(mont(power_mont(to_mont(len), P - 2), R2_MOD_P));
  u64 carry = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    u64 v = below_p(mont(*a.at(i), scale)) + carry;
    if (i + 1 == count) {
      d[i] = static_cast<std::int32_t>(v);  // below 10^8: the product has at most m + n words
      break;
    }
    carry = v / 10000;
    d[i] = static_cast<std::int32_t>(v - carry * 10000);
  }
  if (!square) transform_free(&b);
  transform_free(&a);
}

// Long multiplication: the entry points, the choice of vector width, the cached scratch integer,
// and integer_multiply_into, which picks schoolbook or Karatsuba and cuts products too large for
// one scratch.
#include "kernel/numbers/longmul.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/core/errors.h"
#include "kernel/numbers/digits.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/longmul_kernels.h"
#include "kernel/numbers/ntt.h"
#include "kernel/numbers/thresholds.h"

using namespace numbers_detail;

namespace {

Dag scratch_dag;
std::uint32_t scratch_words = 0;  // the scratch's digit words

inline std::uint32_t half_up(std::uint32_t a) { return (a + 1) / 2; }

// Integer results are the same on every path; the widest vectors the processor has are taken.
enum class Vectors { base, wide, masked };

Vectors best_vectors() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2")) return Vectors::masked;
  if (__builtin_cpu_supports("avx2")) return Vectors::wide;
#endif
  return Vectors::base;
}
Vectors vectors = best_vectors();

void multiply_any(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                  std::uint32_t n, std::int32_t* d, bool store) {
  switch (vectors) {
    case Vectors::masked: return longmul_masked::multiply_any(p, count, q, n, d, store);
    case Vectors::wide: return longmul_wide::multiply_any(p, count, q, n, d, store);
    case Vectors::base: return longmul_base::multiply_any(p, count, q, n, d, store);
  }
}

void karatsuba(const std::int32_t* p, const std::int32_t* q, std::int32_t* d, std::uint32_t m,
               std::uint32_t n, std::int32_t* scratch, std::int32_t* scratch_end, MulMode mode,
               std::int32_t* end) {
  switch (vectors) {
    case Vectors::masked:
      return longmul_masked::karatsuba_run(p, q, d, m, n, scratch, scratch_end, mode, end);
    case Vectors::wide:
      return longmul_wide::karatsuba_run(p, q, d, m, n, scratch, scratch_end, mode, end);
    case Vectors::base:
      return longmul_base::karatsuba_run(p, q, d, m, n, scratch, scratch_end, mode, end);
  }
}

// Costs of the two products in about nanoseconds, fitted to the bench rows
// karatsuba_vs_ntt_words_* and ntt_words_* (out of cache Karatsuba grows faster than n^1.585).
// The transform's cost is set by its length, a power of two above a quarter of the product's
// words: just past one, Karatsuba may win again until the factors grow into the longer transform.
double karatsuba_cost(std::uint32_t longer, std::uint32_t shorter) {
  return 0.203 * longer / shorter * std::pow(static_cast<double>(shorter), 1.7);
}
double transform_cost(std::uint32_t k, std::uint32_t l) {
  std::uint32_t len = 32, log_len = 5;
  while (len < (k + l + 3) / 4) len *= 2, ++log_len;
  return 12.5 * len * log_len;
}

bool transform_pays(std::uint32_t k, std::uint32_t l) {
  std::uint32_t shorter = k < l ? k : l, longer = k < l ? l : k;
  if (shorter < integer_thresholds.ntt_words || !ntt_fits(k, l)) return false;
  return shorter >= integer_thresholds.ntt_long_words ||
         transform_cost(k, l) < karatsuba_cost(longer, shorter);
}

}  // namespace

void integer_mul_use_vectors(MulVectors which) {
  Vectors best = best_vectors();
  switch (which) {
    case MulVectors::best: vectors = best; break;
    case MulVectors::baseline: vectors = Vectors::base; break;
    case MulVectors::wide: vectors = best == Vectors::base ? Vectors::base : Vectors::wide; break;
  }
}

void schoolbook_multiply(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d) {
  multiply_any(p, count, q, n, d, true);
}

void integer_multiply_accumulate(const std::int32_t* p, std::uint32_t count, const std::int32_t* q,
                         std::uint32_t n, std::int32_t* d) {
  multiply_any(p, count, q, n, d, false);
}

std::uint32_t integer_karatsuba_scratch_estimate(std::uint32_t m, std::uint32_t n) {
  if (m < n) std::swap(m, n);
  if (n < SCHOOLBOOK_BELOW_WORDS) return 0;
  std::uint32_t a = m, h = half_up(m);
  if (h + 3 >= n) {
    a = n;
    h = half_up(n);
  }
  std::uint32_t total = 0;
  while (a >= SCHOOLBOOK_BELOW_WORDS) {
    total += 2 * h + 2;
    a = h + 1;
    h = half_up(a);
  }
  return total;
}

void karatsuba_multiply(const std::int32_t* p, const std::int32_t* q, std::int32_t* d,
                        std::uint32_t m, std::uint32_t n, std::int32_t* scratch, MulMode mode) {
  std::uint32_t need = integer_karatsuba_scratch_estimate(m, n);
  karatsuba(p, q, d, m, n, scratch, scratch + need, mode, d + m + n - 1);
}

Dag mul_scratch(std::uint32_t words) {
  if (scratch_dag && scratch_words + 1 >= words) return scratch_dag;
  if (scratch_dag) dag_free(scratch_dag, static_cast<std::int32_t>(scratch_words + 1));
  std::uint32_t length = words + MUL_SCRATCH_SLACK;
  if (length > DAG_MAX_LENGTH) length = DAG_MAX_LENGTH;
  scratch_dag = Dag();
  scratch_words = 0;
  Dag s = dag_alloc_raw(length);
  set_header(s, TAG_INTPOS, length);
  std::memset(s.words() + 1, 0, (length - 1) * sizeof(Word));
  scratch_dag = s;
  scratch_words = length - 1;
  return s;
}

Dag integer_mul_scratch_object() { return scratch_dag; }

void integer_mul_scratch_reserve(std::uint32_t k, std::uint32_t l, bool in_place) {
  if (k <= KARATSUBA_MIN_WORDS || l <= KARATSUBA_MIN_WORDS) return;
  std::uint32_t need = integer_karatsuba_scratch_estimate(k, l) + (in_place ? l : 0);
  // A product cut into pieces needs at most the largest scratch.
  mul_scratch((need > MUL_SCRATCH_MAX_NEED ? MUL_SCRATCH_MAX_NEED : need) + 1);
}

Dag integer_multiply_into(Dag a, Dag b, Dag r) {
  std::uint32_t k = digit_count(a), l = digit_count(b);
  Word tag = a.tag() == b.tag() ? TAG_INTPOS : TAG_INTNEG;
  const std::int32_t* pa = digits(a);
  const std::int32_t* pb = digits(b);
  std::int32_t* pr = digits(r);
  // Below the recursion's base size Karatsuba would only hand the rows to the schoolbook loops
  // (which zero the destination first, so a product in place still goes through the scratch).
  bool below_recursion = (k < SCHOOLBOOK_BELOW_WORDS || l < SCHOOLBOOK_BELOW_WORDS) && r != b;
  if (k <= KARATSUBA_MIN_WORDS || l <= KARATSUBA_MIN_WORDS || below_recursion) {
    schoolbook_multiply(pa, k, pb, l, pr);
  } else if (transform_pays(k, l)) {
    // The transform allocates: meanwhile the destination reads as whole blocks.
    if (r == b) cover_buffer_tail(r, k + l + 1);
    else if (r.length() < k + l + 1) set_header(r, TAG_INTPOS, k + l + 1);
    ntt_multiply(pa, k, pb, l, pr);
  } else {
    bool in_place = r == b;
    std::uint32_t need = integer_karatsuba_scratch_estimate(k, l) + (in_place ? l : 0);
    if (need > MUL_SCRATCH_MAX_NEED) {
      Dag copy;
      if (in_place) {
        copy = integer_copy_into_buffer(b, b.length());
        pb = digits(copy);
      }
      std::uint32_t pieces = 2, piece = half_up(k);
      while (integer_karatsuba_scratch_estimate(piece, l) > MUL_SCRATCH_MAX_NEED) {
        ++pieces;
        piece = (k + pieces - 1) / pieces;
      }
      std::uint32_t piece_need = integer_karatsuba_scratch_estimate(piece, l);
      std::int32_t* scratch = digits(mul_scratch(piece_need + 1));
      std::memset(pr, 0, (k + l - 1) * sizeof(std::int32_t));
      std::int32_t* end = pr + k + l - 1;
      for (std::uint32_t offset = 0; offset < k; offset += piece) {
        std::uint32_t len = k - offset < piece ? k - offset : piece;
        karatsuba(pa + offset, pb, pr + offset, len, l, scratch, scratch + piece_need, MulMode::add,
                  end);
      }
      if (copy) dag_free(copy, static_cast<std::int32_t>(copy.length()));
    } else {
      std::int32_t* scratch = digits(mul_scratch(need + 1));
      std::int32_t* scratch_end = scratch + need;
      if (in_place) {
        std::memcpy(scratch, pb, l * sizeof(std::int32_t));
        pb = scratch;
        scratch += l;
      }
      karatsuba(pa, pb, pr, k, l, scratch, scratch_end, MulMode::store, pr + k + l - 1);
    }
  }
  set_header(r, tag, k + l);
  integer_normalize(r);
  return r;
}

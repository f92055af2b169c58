// Measures simplifying large sums: distinct terms, and terms with many repeats.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"

namespace {

// Builds large SUM dags, times simpl_simplify on each and prints milliseconds and nanoseconds per
// term. The inputs are sums of distinct names, sums drawing on 100 names in scrambled order, and
// sums nested in an outer SUM. Each case passes a build callback to best_seconds, which calls it
// anew for every repetition, so that construction stays outside the timed span. The kernel is
// initialised before the first name is interned, and a KernelUnwind ends the run with status 1.
constexpr std::uint32_t MAX_PAIRS = (DAG_MAX_LENGTH - 1) / 2;  // the most terms one SUM holds
constexpr std::uint32_t DISTINCT_NAMES_REPEATED = 100;
constexpr std::uint32_t INNER_TERMS = 10000;
constexpr int REPETITIONS = 3;

std::vector<Dag> make_names(const char* prefix, std::uint32_t count) {
  std::vector<Dag> names;
  names.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::string text = prefix + std::to_string(k);
    names.push_back(simpl_simplify(intern_name(text.c_str())));
  }
  return names;
}

// A flat SUM of n pairs; term k is names[pick(k)] with a small coefficient.
template <class Pick>
Dag build_sum(const std::vector<Dag>& names, std::uint32_t n, std::int32_t offset, Pick pick) {
  // Word 0 is the header; term k sits at 2k + 1 and its coefficient at 2k + 2, so 10000 terms need
  // 20001 words.
  Dag s = new_dag_zeroed(2 * n + 1, TAG_SUM);
  for (std::uint32_t k = 0; k < n; ++k) {
    s.set_op(2 * k + 1, names[pick(k)]);
    // Coefficients run from 1 to 7, never 0. The repetition number goes into offset, so the same
    // term gets another coefficient in the next repetition and the sums differ.
    s.set_op(2 * k + 2, make_integer(static_cast<std::int32_t>(1 + (k + offset) % 7)));
  }
  return s;
}

// Unsigned multiplication wraps modulo 2^32, so k = 2 gives 1013904226; the odd factor keeps
// distinct k distinct until the caller reduces the result.
std::uint32_t lcg(std::uint32_t k) { return k * 2654435761u; }

template <class Build>
double best_seconds(Build build) {
  double best = 1e30;
  for (int rep = 0; rep < REPETITIONS; ++rep) {
    Dag input = build(rep);
    auto start = std::chrono::steady_clock::now();
    Dag result = simpl_simplify(input);
    auto stop = std::chrono::steady_clock::now();
    if (!result) std::puts("no result");
    double seconds = std::chrono::duration<double>(stop - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

void report(const char* what, std::uint32_t n, double seconds) {
  std::printf("%-44s n = %8u  %9.3f ms  %7.1f ns/term\n", what, n, seconds * 1e3,
              seconds * 1e9 / n);
}

}  // namespace

int main() {
  kernel_core_init();
  numbers_init();
  simpl_init();
  FrameScope scope;
  try {
    std::vector<Dag> distinct = make_names("x", 4 * MAX_PAIRS);
    std::vector<Dag> repeated = make_names("r", DISTINCT_NAMES_REPEATED);

    std::puts("distinct terms, one SUM (a SUM holds at most 65535 terms):");
    std::uint32_t block = 0;
    for (std::uint32_t n : {10000u, 20000u, 40000u, MAX_PAIRS}) {
      double s = best_seconds([&](int rep) {
        // Each repetition moves on to another of the four blocks of names, so neighbouring
        // repetitions share none. With n at most MAX_PAIRS, base + k stays below the 4 * MAX_PAIRS
        // names made above.
        std::uint32_t base = (block++ % 4) * MAX_PAIRS;
        return build_sum(distinct, n, rep, [&](std::uint32_t k) { return base + k; });
      });
      report("  x1 + 2*x2 + ... (all distinct)", n, s);
    }

    std::puts("terms from 100 names in scrambled order, one SUM:");
    for (std::uint32_t n : {10000u, 20000u, 40000u, MAX_PAIRS}) {
      double s = best_seconds([&](int rep) {
        return build_sum(repeated, n, rep,
                         [&](std::uint32_t k) { return lcg(k) % DISTINCT_NAMES_REPEATED; });
      });
      report("  r0 + r57 + r3 + ... (100 distinct)", n, s);
    }

    std::puts("terms from 100 names, a SUM of n/10000 sums of 10000 terms each:");
    for (std::uint32_t n : {10000u, 100000u, 1000000u}) {
      std::uint32_t parts = n / INNER_TERMS;
      double s = best_seconds([&](int rep) {
        Dag outer = new_dag_zeroed(2 * parts + 1, TAG_SUM);
        for (std::uint32_t p = 0; p < parts; ++p) {
          Dag inner = build_sum(repeated, INNER_TERMS, rep + static_cast<std::int32_t>(p),
                                [&](std::uint32_t k) {
                                  // Adding p * INNER_TERMS continues the index from part to part:
                                  // part 1 starts at 10000, and together the parts pick the names
                                  // that one flat sum of n terms would.
                                  return lcg(k + p * INNER_TERMS) % DISTINCT_NAMES_REPEATED;
                                });
          outer.set_op(2 * p + 1, inner);
          outer.set_op(2 * p + 2, make_integer(1));
        }
        return outer;
      });
      report("  nested, 100 distinct", n, s);
    }
  } catch (const KernelUnwind& unwind) {
    std::printf("kernel error (code %d)\n", unwind.code);
    return 1;
  }
  return 0;
}

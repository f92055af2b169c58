// Measures simplifying sets of distinct names: in creation order, reversed, scrambled, and an
// already canonical set again; beside the former rule (std::sort of the addresses, then unique).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simpl_internal.h"
#include "kernel/simpl/simplify.h"

namespace {

constexpr std::uint32_t MAX_ELEMENTS = DAG_MAX_LENGTH - 1;  // the most one EXPSEQ holds
constexpr int REPETITIONS = 5;

std::vector<Word> make_names(std::uint32_t count) {
  std::vector<Word> names;
  names.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::string text = "s" + std::to_string(k);
    names.push_back(simpl_simplify(intern_name(text.c_str())).ref);
  }
  return names;
}

Dag unsimplified_set(const std::vector<Word>& elements) {
  Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(elements.size()) + 1, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < elements.size(); ++i) seq[i + 1] = elements[i];
  return new_dag2(TAG_SET, seq.ref);
}

// The rule this one replaced: every set copied out, std::sort, unique, a new sequence.
Dag former_rule(Dag set) {
  Dag elements = simpl_simplify(set.op(1));
  std::vector<Word> refs(elements.words() + 1, elements.words() + elements.length());
  std::sort(refs.begin(), refs.end());
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  Dag ordered = new_dag_zeroed(static_cast<std::uint32_t>(refs.size()) + 1, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < refs.size(); ++i) ordered[i + 1] = refs[i];
  set.set_op(1, simpl_simplify(ordered));
  return simpl_enter(set);
}

template <class Simplify>
double best_seconds(const std::vector<Word>& elements, Simplify simplify_set) {
  double best = 1e30;
  for (int rep = 0; rep < REPETITIONS; ++rep) {
    Dag input = unsimplified_set(elements);
    double start = cpu_seconds();
    Dag result = simplify_set(input);
    double seconds = cpu_seconds() - start;
    if (!result) std::puts("no result");
    best = std::min(best, seconds);
  }
  return best;
}

void report(const char* what, std::uint32_t n, double ours, double former) {
  std::printf("set_%s_%u %.9f %.9f\n", what, n, ours, former);
}

}  // namespace

int main() {
  kernel_core_init();
  numbers_init();
  simpl_init();
  FrameScope scope;
  try {
    std::vector<Word> names = make_names(MAX_ELEMENTS);
    // Output: one line per case, name, seconds with this rule, seconds with the former rule.
    for (std::uint32_t n : {10000u, 100000u, MAX_ELEMENTS}) {
      std::vector<Word> created(names.begin(), names.begin() + n);
      std::vector<Word> reversed(created.rbegin(), created.rend());
      std::vector<Word> scrambled = created;
      for (std::uint32_t i = n; i-- > 1;) std::swap(scrambled[i], scrambled[(i * 2654435761u) % (i + 1)]);
      // Both rules are called directly, past the table, so that each does its whole work.
      auto ours = [](Dag s) { return simpl::simplify_set(s); };
      report("created", n, best_seconds(created, ours), best_seconds(created, former_rule));
      report("reversed", n, best_seconds(reversed, ours), best_seconds(reversed, former_rule));
      report("scrambled", n, best_seconds(scrambled, ours), best_seconds(scrambled, former_rule));
      // A canonical set again: its element sequence is the stored, simplified one.
      Dag canonical = simpl_simplify(unsimplified_set(scrambled));
      std::vector<Word> sorted(canonical.op(1).words() + 1,
                               canonical.op(1).words() + canonical.op(1).length());
      auto again = [&](Dag s) {
        s.set_op(1, canonical.op(1));
        return simpl::simplify_set(s);
      };
      auto again_former = [&](Dag s) {
        s.set_op(1, canonical.op(1));
        return former_rule(s);
      };
      report("canonical", n, best_seconds(sorted, again), best_seconds(sorted, again_former));
    }
  } catch (const KernelUnwind& unwind) {
    std::printf("kernel error (code %d)\n", unwind.code);
    return 1;
  }
  return 0;
}

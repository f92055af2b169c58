// Sets in canonical form: the elements in ascending address order without repeats.
#include <cstdint>
#include <cstring>

#include "kernel/simpl/simpl_internal.h"

namespace {

// Addresses compare as signed machine words, so the order is the same for every caller.
inline std::int32_t address_key(Word w) { return static_cast<std::int32_t>(w); }

bool strictly_ascending(const Word* w, std::uint32_t n) {
  for (std::uint32_t i = 1; i < n; ++i)
    if (address_key(w[i - 1]) >= address_key(w[i])) return false;
  return true;
}

// Shell sort over the gaps 1, 4, 13, 40, ...: in place, no scratch memory beside the copy.
void shell_sort_addresses(Word* w, std::uint32_t n) {
  std::uint32_t h = 1;
  while (h < n) h = 3 * h + 1;
  do {
    h /= 3;
    for (std::uint32_t i = h; i < n; ++i) {
      Word v = w[i];
      std::uint32_t j = i;
      for (; j >= h && address_key(w[j - h]) > address_key(v); j -= h) w[j] = w[j - h];
      w[j] = v;
    }
  } while (h > 1);
}

std::uint32_t drop_adjacent_repeats(Word* w, std::uint32_t n) {
  if (n == 0) return 0;
  std::uint32_t kept = 1;
  for (std::uint32_t i = 1; i < n; ++i)
    if (w[i] != w[kept - 1]) w[kept++] = w[i];
  return kept;
}

Dag sort_unique_sequence(Dag seq) {
  seq = simpl_simplify(seq);
  if (seq.type() != EXPSEQ) return seq;
  std::uint32_t len = seq.length();
  if (len < 3 || strictly_ascending(seq.words() + 1, len - 1)) return seq;
  // The simplified sequence may be shared: sort a copy.
  Dag copy = new_dag_zeroed(len, TAG_EXPSEQ);
  std::memcpy(copy.words() + 1, seq.words() + 1, (len - 1) * sizeof(Word));
  shell_sort_addresses(copy.words() + 1, len - 1);
  std::uint32_t kept = drop_adjacent_repeats(copy.words() + 1, len - 1);
  if (kept + 1 < len) dag_shrink(copy, len, kept + 1);
  // Its elements are canonical and none is a sequence: only the table entry is missing.
  return simpl_enter(copy);
}

}  // namespace

Dag set_sort_unique(Dag e) {
  if (e.type() != SET) return sort_unique_sequence(e);
  if (e.length() < 2 || e[1] == 0) return e;
  Dag elements = sort_unique_sequence(e.op(1));
  if (elements.ref != e[1]) e.set_op(1, elements);
  return e;
}

Dag simpl::simplify_set(Dag e) {
  std::uint32_t len = e.length();
  // Words after the element sequence (none today) are simplified like any operand.
  for (std::uint32_t i = 2; i < len; ++i)
    if (e[i] != 0) e.set_op(i, simpl_simplify(e.op(i)));
  return simpl_enter(set_sort_unique(e));
}

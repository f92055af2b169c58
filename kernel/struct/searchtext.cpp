// searchtext and SearchText: the first occurrence of a pattern in a text or a range of it, by
// Horspool's skip-table search; searchtext folds upper-case letters, SearchText does not.
#include <cstdint>
#include <cstring>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/numbers/integer.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct_internal.h"

namespace {

using namespace struct_messages;

constexpr int SKIP_ENTRIES = 128;  // indexed by the character code modulo 128
// Range ends beyond any text stand for this one.
constexpr std::int64_t END_MAX = std::int64_t{1} << 61;

unsigned char fold(unsigned char c, bool fold_case) {
  return fold_case && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Position (from 1) of the first p in t[0..n), 0 when none; m <= n is not required.
std::int64_t horspool(const unsigned char* p, std::int64_t m, const unsigned char* t, std::int64_t n,
                      bool fold_case) {
  if (m > n) return 0;
  std::int64_t skip[SKIP_ENTRIES];
  for (std::int64_t& s : skip) s = m;
  for (std::int64_t i = 0; i + 1 < m; ++i) skip[fold(p[i], fold_case) % SKIP_ENTRIES] = m - 1 - i;
  for (std::int64_t end = m - 1; end < n; end += skip[fold(t[end], fold_case) % SKIP_ENTRIES]) {
    std::int64_t k = 0;
    while (k < m && fold(t[end - k], fold_case) == fold(p[m - 1 - k], fold_case)) ++k;
    if (k == m) return end - m + 2;
  }
  return 0;
}

bool is_text(Dag d) { return d.type() == NAME || d.type() == STRING; }

Dag search(BuiltinCall& call, bool fold_case) {
  std::uint32_t count = eval_seq_count(call.args);
  if (count < 2 || count > 3) kernel_error(search_arguments);
  Dag pattern = call.args.op(1), text = call.args.op(2);
  if (!is_text(pattern) || !is_text(text)) kernel_error(search_arguments);
  const auto* p = reinterpret_cast<const unsigned char*>(names_symbol_text(pattern));
  const auto* t = reinterpret_cast<const unsigned char*>(names_symbol_text(text));
  std::int64_t m = static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(p)));
  std::int64_t n = static_cast<std::int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
  std::int64_t a = 1, b = n;
  if (count == 3) {
    Dag range = call.args.op(3);
    if (range.type() != RANGE || !dag_is_integer(range.op(1)) || !dag_is_integer(range.op(2)))
      kernel_error(search_range_argument);
    a = integer_to_i64_saturating(range.op(1), END_MAX);
    b = integer_to_i64_saturating(range.op(2), END_MAX);
    if (a < 0) a += n + 1;
    if (b < 0) b += n + 1;
  }
  if (m == 0) return make_integer(1);
  if (m > n) return make_integer(0);
  if (a <= 0 || b < a || b > n) kernel_error(search_range);
  return integer_from_i64(horspool(p, m, t + (a - 1), b - a + 1, fold_case));
}

}  // namespace

Dag builtin_searchtext(BuiltinCall& call) { return search(call, true); }

Dag builtin_SearchText(BuiltinCall& call) { return search(call, false); }


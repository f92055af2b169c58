// evalhf_polynom: the polynomial root finder called from evalhf, over the run's copies of the
// caller's arrays.
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/hfloat_internal.h"
#include "kernel/hfloat/messages.h"
#include "kernel/numbers/polynom_roots.h"

using namespace hfloat_messages;

namespace {

// Operand of a TABLE that var_array compares with the name false; a table holding false there is
// refused as not being an array.
constexpr std::uint32_t TABLE_BOUNDS = 2;

// The caller's table paired with the hfarray that stands for it during the run. Computation reads
// and writes the copy; the table is changed once, at the end.
struct VarArray {
  Dag table;
  Dag copy;
};

// var(A) with A naming an array: the array and the run's copy of it.
VarArray var_array(Dag a, const char* refusal) {
  if (!(a.type() == FUNCTION && is_name_text(a.op(1), "var") && eval_seq_count(a.op(2)) == 1)) kernel_error(refusal);
  // Evaluation must stop at a name, because the results are later written into the table that name
  // holds.
  Dag name = eval_dag(a.op(2).op(1));
  if (name.type() != NAME) kernel_error(refusal);
  Dag table = name_value(name, false, nullptr);
  if (table.type() != TABLE || table.op(TABLE_BOUNDS) == eval_predefined(PN_false_name)) kernel_error(refusal);
  return {table, evalhf_hfarray_of(evalhf_array_copy(table))};
}

// The rank is tested first, so bounds are read for dimension 0 of a one-dimensional array only.
bool has_bounds(Dag h, std::int64_t lower, std::int64_t upper) {
  return hfarray_rank(h) == 1 && hfarray_lower(h, 0) == lower && hfarray_upper(h, 0) == upper;
}

std::vector<double> elements(Dag h) {
  std::vector<double> v(hfarray_count(h));
  const Word* data = hfarray_data(h);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = hfarray_get(data, i);
  return v;
}

void store(Dag h, const std::vector<double>& v) {
  Word* data = hfarray_data(h);
  for (std::size_t i = 0; i < v.size(); ++i) hfarray_put(data, i, v[i]);
}

}  // namespace

double evalhf_polynom(Dag args) {
  // The coefficients are input only, so this argument needs no var(...) and nothing is written
  // back to it.
  Dag c = evalhf_hfarray_of(evalhf_array_copy(eval_dag(args.op(1))));
  double degree = std::trunc(evalhf_eval(args.op(2)));
  VarArray r = var_array(args.op(3), polynom_third_argument);
  VarArray e = var_array(args.op(4), polynom_fourth_argument);
  // A degree outside the arrays' range cannot match their bounds: refused before any arithmetic
  // on it.
  if (!(degree >= 0 && degree <= INT32_MAX / 2 - 1)) kernel_error(polynom_dimensions);
  auto n = static_cast<std::int32_t>(degree);
  // For degree 2 the bounds must be 0..5 for the coefficients, 1..4 for the roots and 1..2 for the
  // radii. The sums are done in 64 bits.
  if (!has_bounds(c, 0, 2 * std::int64_t{n} + 1) || !has_bounds(r.copy, 1, 2 * std::int64_t{n}) ||
      !has_bounds(e.copy, 1, n))
    kernel_error(polynom_dimensions);
  // Both vectors start with the arrays' present contents, and polynom_roots updates them in place.
  std::vector<double> roots = elements(r.copy), radii = elements(e.copy);
  std::int32_t found = polynom_roots(elements(c), n, roots, radii, hf_tick);
  // The copies are filled first because the tables are then loaded from them. This happens
  // whatever count was found.
  store(r.copy, roots);
  store(e.copy, radii);
  hfarray_to_array(r.table, r.copy);
  hfarray_to_array(e.table, e.copy);
  return found;
}

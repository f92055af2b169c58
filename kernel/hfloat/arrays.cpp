// Arrays inside evalhf: new arrays, element addresses and the per-run copies of array tables.
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/hfloat/hfloat_internal.h"
#include "kernel/hfloat/messages.h"

using namespace hfloat_messages;

namespace {

// Builds the arrays a hardware-float run works on and finds elements in them. An array travels
// through the evaluator as a double that stands for it: evalhf_run_array yields that double and
// evalhf_hfarray_of gets the array back. evalhf_array_copy turns an interpreter table into such an
// array by creating it with evalhf_new_array, placing each stored entry through evalhf_element,
// and caching the reference, so a later use of the same table finds the same copy.
enum TableWord : std::uint32_t { TABLE_INDEXING = 1, TABLE_BOUNDS, TABLE_ENTRIES };

// One end of a dimension: a finite double holding an integer of the 32-bit range.
std::int32_t dimension_end(Dag e) {
  double x = evalhf_eval(e);
  if (!std::isfinite(x)) kernel_error(evalhf_dimensions_undefined);
  if (x != std::trunc(x) || x < INT32_MIN || x > INT32_MAX) kernel_error(evalhf_dimensions_non_integer);
  return static_cast<std::int32_t>(x);
}

// A lone dimension or index comes without an EXPSEQ around it, so item and items treat any other
// DAG as a sequence of one.
Dag item(Dag seq, std::uint32_t i) { return seq.type() == EXPSEQ ? seq.op(i) : seq; }
std::uint32_t items(Dag seq) { return seq.type() == EXPSEQ ? eval_seq_count(seq) : 1; }

}  // namespace

double evalhf_new_array(Dag args, double fill) {
  std::uint32_t n = items(args);
  if (n == 0) kernel_error(evalhf_invalid_array);
  Dag first = item(args, 1);
  if (first.type() == PARAM || first.type() == LOCAL)
    return evalhf_run_array(hfarray_copy(evalhf_expect_hfarray(evalhf_eval(first))));
  if (first.type() == HFARRAY) return evalhf_run_array(hfarray_copy(first));
  if (n > HFARRAY_RANK_MAX) kernel_error(hfarray_rank_limit);
  std::vector<std::int32_t> lowers(n), uppers(n);
  std::int64_t count = 1;
  for (std::uint32_t d = 0; d < n; ++d) {
    Dag range = item(args, d + 1);
    if (range.type() != RANGE) kernel_error(evalhf_invalid_array);
    lowers[d] = dimension_end(range.op(1));
    uppers[d] = dimension_end(range.op(2));
    // Taken in 64 bits because the ends may span the whole 32-bit range. 0..2 gives 3, 1..0 gives
    // an allowed empty dimension, and 3..1 gives -1 and is refused.
    std::int64_t size = std::int64_t{uppers[d]} - lowers[d] + 1;
    if (size < 0) kernel_error(evalhf_negative_size);
    if (__builtin_mul_overflow(count, size, &count) || count > INT32_MAX) kernel_error(evalhf_too_large);
  }
  Dag h = hfarray_new(static_cast<std::uint32_t>(count), n);
  for (std::uint32_t d = 0; d < n; ++d) hfarray_set_bounds(h, d, lowers[d], uppers[d]);
  Word* data = hfarray_data(h);
  for (std::int64_t i = 0; i < count; ++i) hfarray_put(data, static_cast<std::uint64_t>(i), fill);
  return evalhf_run_array(h);
}

Word* evalhf_element(Dag h, Dag indices) {
  std::uint32_t n = items(indices), rank = hfarray_rank(h);
  if (n < rank) kernel_error(evalhf_sub_arrays);
  if (n > rank) kernel_error(evalhf_too_many_indices);
  std::uint64_t offset = 0;
  for (std::uint32_t d = 0; d < rank; ++d) {
    Dag index = item(indices, d + 1);
    double x = index.type() == LOCAL && hf_frame ? hf_frame_local(index[1]) : evalhf_eval(index);
    x = std::trunc(x);
    // A NaN fails both tests.
    if (!(x >= hfarray_lower(h, d) && x <= hfarray_upper(h, d))) kernel_error(evalhf_out_of_bounds);
    // Row-major position, last index fastest. With bounds 1..2 and 1..3, indices 2,3 give 0*2+1 =
    // 1, then 1*3+2 = 5; an element takes two words, so the address is data + 10.
    offset = offset * static_cast<std::uint64_t>(hfarray_size(h, d)) +
             static_cast<std::uint64_t>(static_cast<std::int64_t>(x) - hfarray_lower(h, d));
  }
  return hfarray_data(h) + 2 * offset;
}

double evalhf_array_copy(Dag table) {
  if (table.type() == NAME) table = name_value(table, false, nullptr);
  // A table whose bounds word is the name false has no dimensions to build an array from.
  if (table.type() != TABLE || table.op(TABLE_BOUNDS) == eval_predefined(PN_false_name)) kernel_error(tables);
  Dag indexing = table.op(TABLE_INDEXING);
  if (indexing && !dag_is_null_value(indexing)) kernel_error(evalhf_indexing_function);
  double known;
  if (hf_array_cached(table, &known)) return known;
  // Filled with zeros first, so positions without a table entry read as 0.
  double reference = evalhf_new_array(table.op(TABLE_BOUNDS), 0.0);
  Dag h = evalhf_hfarray_of(reference);
  Dag entries = table.op(TABLE_ENTRIES);
  for (std::uint32_t b = 1; b < entries.length(); ++b) {
    Dag bucket = entries.op(b);
    if (!bucket) continue;
    // A bucket holds key and value pairs from word 1; a zero key or the end of the bucket stops
    // the walk.
    for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2) {
      Word* element = evalhf_element(h, bucket.op(i));
      hfarray_put(element, 0, evalhf_eval(bucket.op(i + 1)));
    }
  }
  hf_array_cache_put(table, reference);
  return reference;
}

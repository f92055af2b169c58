// inner and kernel/transpose: products and transposes of vectors and matrices held as lists
// (with the attributes row, column and matrix), as arrays or as hfarrays, for the library's
// linear algebra. Products of other shapes go to "linalg/matmult".
#include <cstdint>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/util.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

namespace {

using namespace struct_messages;

// Multiplies chains of vectors and matrices and swaps the axes of arrays. For a product, both
// operands are first classified into a record of shape, index ranges and row or column marking;
// the multiplication picks its rule from the two classes and reads elements through one accessor
// that hides how they are stored. A product formed here is a list or a plain sum, so a list result
// can be classified again as an operand of the next step. Transposes of tables and HFARRAYs work
// directly on the stored entries, while lists go through the same classification.
constexpr std::uint32_t TABLE_BOUNDS_WORD = 2;
constexpr std::uint32_t TABLE_ENTRIES_WORD = 3;
constexpr std::uint32_t TRANSPOSE_BUCKETS = 256;

struct Range {
  std::int64_t lo = 1, hi = 0;
  bool operator==(const Range&) const = default;
  std::int64_t size() const { return hi - lo + 1; }
};

enum class Orientation { plain, row, column };

// An operand as the product sees it: its class (0 not an array, 1 vector, 2 matrix, 3 more),
// its ranges, and how its elements are reached.
struct Operand {
  Dag value;        // the LIST, the HFARRAY, or the name holding the array
  bool list = false;
  bool hfarray = false;
  int klass = 0;
  Range rows, columns;
  Orientation orientation = Orientation::plain;
};

// The bounds operand of a table without bounds is the name false, which is what tells it from an
// array.
bool is_array_table(Dag t) { return t.type() == TABLE && t.op(TABLE_BOUNDS_WORD) != eval_predefined(PN_false_name); }

// Both bounds must be integers that fit in 64 bits; a symbolic or larger bound raises the
// dimensions error.
Range range_of(Dag r) {
  std::int64_t lo, hi;
  if (r.type() != RANGE || !integer_to_i64(r.op(1), &lo) || !integer_to_i64(r.op(2), &hi))
    kernel_error(linalg_table_dimensions);
  return {lo, hi};
}

// The temporary name `?` that holds a table value passed directly.
Dag holder_of(Dag table) {
  // The symbol is copied so that the table is assigned to a private object and the shared `?`
  // keeps its own value. Element access can then index the holder like a named array.
  Dag name = dag_copy(intern_symbol("?", TAG_NAME));
  name.set_op(1, table);
  name.set_op(2, DAG_NULLREF);
  return name;
}

// The text alone is not enough: a name the user wrote as `?` is the interned symbol, whereas a
// holder is a copy with the same text at another address.
bool is_holder(Dag name) { return name.type() == NAME && std::string(names_symbol_text(name)) == "?" && name != intern_symbol("?", TAG_NAME); }

// The array table behind an operand, or null.
Dag array_behind(Dag x) {
  // Follows one level of assignment only. A bare TABLE gives null here, which is why the product
  // wraps such an operand in a holder first.
  if (x.type() == NAME && x.op(1) && is_array_table(x.op(1))) return x.op(1);
  return Dag();
}

// The HFARRAY an operand is or names, or null.
Dag hfarray_behind(Dag x) {
  if (x.type() == HFARRAY) return x;
  if (x.type() == NAME && x.op(1) && x.op(1).type() == HFARRAY) return x.op(1);
  return Dag();
}

Operand classify_hfarray(Dag h) {
  std::uint32_t rank = hfarray_rank(h);
  if (rank != 1 && rank != 2) kernel_error(linalg_hfarray_dimensions);
  Operand o;
  o.value = h;
  o.hfarray = true;
  o.klass = static_cast<int>(rank);
  // For rank 1 the columns keep their empty default range.
  o.rows = {hfarray_lower(h, 0), hfarray_upper(h, 0)};
  if (rank == 2) o.columns = {hfarray_lower(h, 1), hfarray_upper(h, 1)};
  return o;
}

// Element (i) or (i, j) of an HFARRAY, row-major, as a DAG number.
Dag hfarray_element(Dag h, std::int64_t i, std::int64_t j, bool matrix) {
  std::uint32_t rank = matrix ? 2 : 1;
  if (hfarray_rank(h) != rank) kernel_error(matrix ? linalg_hfarray_not_matrix : linalg_hfarray_not_vector);
  std::int64_t index[2] = {i, j};
  std::uint64_t offset = 0;
  for (std::uint32_t d = 0; d < rank; ++d) {
    if (index[d] < hfarray_lower(h, d) || index[d] > hfarray_upper(h, d))
      kernel_error(matrix ? linalg_hfarray_matrix_index : linalg_hfarray_vector_index);
    // Horner's scheme over the dimensions. With bounds 0..1 and 1..3, element (1, 2) gives 1 after
    // the first dimension and 1 * 3 + (2 - 1) = 4 after the second.
    offset = offset * static_cast<std::uint64_t>(hfarray_size(h, d)) +
             static_cast<std::uint64_t>(index[d] - hfarray_lower(h, d));
  }
  return hfloat_to_dag(hfarray_get(hfarray_data(h), offset));
}

Operand classify(Dag x, int budget);

// The class is one more than the lowest class among the elements, each lowered first if its shape
// differs from the first element's. [[1,2,3],[4,5,6]] has elements of class 1 with range 1..3, so
// it is a matrix with rows 1..2 and columns 1..3.
Operand classify_list(Dag l, int budget) {
  Operand o;
  o.value = l;
  o.list = true;
  Dag elements = l.op(1);
  std::uint32_t n = eval_seq_count(elements);
  o.rows = {1, static_cast<std::int64_t>(n)};
  Dag attribute = attributes_builtin(l);
  if (attribute == eval_predefined(PN_row)) o.orientation = Orientation::row;
  if (attribute == eval_predefined(PN_column)) o.orientation = Orientation::column;
  // At the last level the elements are not looked at, so a list counts as a vector whatever it
  // holds.
  if (budget <= 1) {
    o.klass = 1;
    return o;
  }
  int smallest = budget;  // no elements: a vector
  Operand first;
  for (std::uint32_t i = 1; i <= n; ++i) {
    Operand e = classify(elements.op(i), budget - 1);
    if (i == 1) {
      first = e;
      o.columns = e.rows;
    }
    int k = e.klass;
    // Ragged lists fall back to a vector of lists: in [[1,2],[3]] the second element has range
    // 1..1 instead of 1..2, so its class drops to 0 and the whole becomes class 1.
    if (k > 0 && !(e.rows == first.rows)) k = 0;
    // Elements that agree in rows but not in columns still count as vectors of equal length, so
    // the class drops to 1 and not to 0.
    if (k >= 2 && !(e.columns == first.columns)) k = 1;
    if (k < smallest) smallest = k;
    // Nothing can go below 0, so the remaining elements need no look.
    if (k == 0) break;
  }
  if (n == 0) smallest = 0;
  o.klass = 1 + smallest;
  if (o.klass > 3) o.klass = 3;
  return o;
}

// budget bounds the depth looked at: a class of budget or more reads as budget.
Operand classify(Dag x, int budget) {
  if (budget <= 0) return {};
  if (x.type() == LIST) return classify_list(x, budget);
  if (Dag h = hfarray_behind(x)) return classify_hfarray(h);
  Dag t = array_behind(x);
  if (!t) return {};
  Operand o;
  // The name is kept, not the table behind it, because elements are later read by evaluating an
  // indexed reference to that name.
  o.value = x;
  Dag bounds = t.op(TABLE_BOUNDS_WORD);
  // A one-dimensional array holds its range directly, without an EXPSEQ around it.
  std::uint32_t rank = bounds.type() == EXPSEQ ? eval_seq_count(bounds) : 1;
  Dag first = bounds.type() == EXPSEQ ? bounds.op(1) : bounds;
  o.rows = range_of(first);
  if (rank >= 2) o.columns = range_of(bounds.op(2));
  o.klass = rank >= 3 ? 3 : static_cast<int>(rank);
  return o;
}

Dag element(const Operand& o, std::int64_t i, std::int64_t j, bool matrix) {
  if (o.list) {
    // Operands of a sequence count from 1, hence the offset from the lower bound.
    Dag row = o.value.op(1).op(static_cast<std::uint32_t>(i - o.rows.lo + 1));
    if (!matrix) return row;
    return row.op(1).op(static_cast<std::uint32_t>(j - o.columns.lo + 1));
  }
  if (o.hfarray) return hfarray_element(o.value, i, j, matrix);
  std::vector<Word> index{integer_from_i64(i).ref};
  if (matrix) index.push_back(integer_from_i64(j).ref);
  // Evaluating a table reference leaves an unassigned entry of a named array as a symbolic
  // reference, which may stand in the product. Under a holder such a reference would expose the
  // temporary name, so it is an error instead.
  Dag r = eval_dag(new_dag3(TAG_TABLEREF, o.value.ref, struct_expseq_of(index).ref));
  if (r.type() == TABLEREF && is_holder(r.op(1)))
    kernel_error(matrix ? linalg_undefined_matrix : linalg_undefined_vector);
  return r;
}

// sum over k of f(k), each product unsimplified, the sum built as a SUM with coefficients 1.
template <class Term>
Dag dot(const Range& ks, Term term) {
  // A SUM stores its terms as (term, coefficient) pairs. An empty range never reaches the
  // simplifier and gives 0.
  std::vector<Word> pairs;
  for (std::int64_t k = ks.lo; k <= ks.hi; ++k) {
    pairs.push_back(term(k).ref);
    pairs.push_back(make_integer(1).ref);
  }
  if (pairs.empty()) return make_integer(0);
  return simpl_simplify(dag_of_words(TAG_SUM, pairs));
}

Dag product(Dag a, Dag b) { return prod_merge(a, b); }

// A null attribute makes a LIST without an attribute operand, which differs from one carrying an
// attribute.
Dag list_of(const std::vector<Word>& elements, Dag attribute) {
  Dag seq = simpl_simplify(struct_expseq_of(elements));
  Dag l = attribute ? new_dag3(TAG_LIST, seq.ref, attribute.ref) : new_dag2(TAG_LIST, seq.ref);
  return simpl_simplify(l);
}

// One row (or element) computed one evaluation level deeper, with the collector's check on the
// way out, so that long products can collect what they made.
template <class Work>
Dag deeper(Work work) {
  DepthScope level(1);
  Dag r = work();
  // The result is rooted before the bookkeeping, since a collection there could otherwise reclaim
  // it.
  GcRoot held(r);
  eval_collector_bookkeeping();
  return r;
}

// The product of two operands, or null when it cannot be formed here.
Dag multiply(Dag a, Dag b) {
  // A budget of 3 is just enough to tell matrices from deeper nestings, which the library handles.
  Operand x = classify(a, 3), y = classify(b, 3);
  if (x.klass == 0 || y.klass == 0) return Dag();
  if (x.klass > 2 || y.klass > 2) return call_system_function("linalg/", "matmult", struct_expseq_of({a.ref, b.ref}));
  Dag matrix = eval_predefined(PN_matrix);
  if (x.klass == 1 && y.klass == 1) {
    // A column on the left is valid only before a row, where it forms the outer product: a column
    // of 2 by a row of 3 gives 2 rows of 3 entries. The two lengths need not agree.
    if (x.orientation == Orientation::column && y.orientation != Orientation::row)
      kernel_error(linalg_vector_types);
    if (x.orientation == Orientation::column) {  // outer product
      std::vector<Word> rows;
      for (std::int64_t i = x.rows.lo; i <= x.rows.hi; ++i) {
        rows.push_back(deeper([&] {
          std::vector<Word> row;
          for (std::int64_t j = y.rows.lo; j <= y.rows.hi; ++j)
            row.push_back(simpl_simplify(product(element(x, i, 0, false), element(y, j, 0, false))).ref);
          return list_of(row, Dag());
        }).ref);
      }
      return list_of(rows, matrix);
    }
    if (!(x.rows.size() == y.rows.size() && x.rows == y.rows)) kernel_error(linalg_dimensions);
    Dag s = deeper([&] {
      return dot(x.rows, [&](std::int64_t k) { return product(element(x, k, 0, false), element(y, k, 0, false)); });
    });
    // The markings decide how the scalar is wrapped: row times column gives the 1 by 1 matrix
    // [[s]], a row on the left or a column on the right alone gives [s], and otherwise s is
    // returned bare.
    if (x.orientation == Orientation::row && y.orientation == Orientation::column)
      return list_of({list_of({s.ref}, Dag()).ref}, matrix);
    if (x.orientation == Orientation::row || y.orientation == Orientation::column) return list_of({s.ref}, Dag());
    return s;
  }
  if (x.klass == 1) {  // vector times matrix
    if (x.orientation == Orientation::column) kernel_error(linalg_column_vector);
    if (!(x.rows == y.rows)) kernel_error(linalg_dimensions);
    std::vector<Word> out;
    for (std::int64_t j = y.columns.lo; j <= y.columns.hi; ++j)
      out.push_back(deeper([&] {
        return dot(x.rows, [&](std::int64_t k) { return product(element(x, k, 0, false), element(y, k, j, true)); });
      }).ref);
    // A row times a matrix stays a row; an unmarked vector gives an unmarked one. The result is a
    // list, so it is indexed from 1 whatever the matrix's column bounds were.
    return list_of(out, x.orientation == Orientation::row ? eval_predefined(PN_row) : Dag());
  }
  if (y.klass == 1) {  // matrix times vector
    if (y.orientation == Orientation::row) kernel_error(linalg_row_vector);
    if (!(x.columns == y.rows)) kernel_error(linalg_dimensions);
    std::vector<Word> out;
    for (std::int64_t i = x.rows.lo; i <= x.rows.hi; ++i)
      out.push_back(deeper([&] {
        return dot(x.columns, [&](std::int64_t k) { return product(element(x, i, k, true), element(y, k, 0, false)); });
      }).ref);
    return list_of(out, y.orientation == Orientation::column ? eval_predefined(PN_column) : Dag());
  }
  // The inner ranges must match bound for bound, not only in size. Each entry is then the dot
  // product of a row of x and a column of y, computed in its own deeper level.
  if (!(x.columns == y.rows)) kernel_error(linalg_dimensions);
  std::vector<Word> rows;
  for (std::int64_t i = x.rows.lo; i <= x.rows.hi; ++i) {
    std::vector<Word> row;
    for (std::int64_t j = y.columns.lo; j <= y.columns.hi; ++j)
      row.push_back(deeper([&] {
        return dot(x.columns, [&](std::int64_t k) { return product(element(x, i, k, true), element(y, k, j, true)); });
      }).ref);
    rows.push_back(list_of(row, Dag()).ref);
  }
  return list_of(rows, matrix);
}

// A table without bounds passes here too, but its holder then classifies as 0, so no product is
// formed with it.
bool acceptable(Dag x) { return x.type() == LIST || hfarray_behind(x) || array_behind(x) || x.type() == TABLE; }

}  // namespace

Dag builtin_inner(BuiltinCall& call) {
  std::vector<Word> operands;
  for (std::uint32_t i = 1; i <= eval_seq_count(call.args); ++i) {
    Dag x = call.args.op(i);
    if (x.type() == TABLEREF) x = eval_dag(x);
    // One unsuitable argument, such as an unassigned name, leaves the whole call as it was, even
    // if other pairs could be multiplied.
    if (!acceptable(x)) return builtin_unevaluated_call(call);
    if (x.type() == TABLE) x = holder_of(x);
    operands.push_back(x.ref);
  }
  if (operands.empty()) return builtin_unevaluated_call(call);
  // The first adjacent pair that can be multiplied is replaced by its product, until one
  // operand is left or no pair can be.
  bool any_formed = false;
  while (operands.size() > 1) {
    bool formed = false;
    // The scan restarts at the left after each product, so A, B, C is formed as (A B) C when both
    // steps are possible.
    for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
      Dag p = multiply(Dag(operands[i]), Dag(operands[i + 1]));
      if (!p) continue;
      operands[i] = p.ref;
      operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      formed = any_formed = true;
      break;
    }
    if (!formed) {
      // With nothing formed the original call is returned. Otherwise the partial result is kept:
      // for unmarked vectors u, v, w the first product is a scalar, which cannot multiply w, so a
      // call with the two operands u.v and w remains.
      if (!any_formed) return builtin_unevaluated_call(call);
      Dag call_again = new_dag3(TAG_FUNCTION, call.name.ref, struct_expseq_of(operands).ref);
      return simpl_simplify(call_again);
    }
  }
  return Dag(operands[0]);
}

namespace {

// Reverses the bounds and each entry's index, so the entry at (1, 2) moves to (2, 1). Entries must
// be stored afresh under their new keys; the values are shared with the old table, and unassigned
// entries stay unassigned.
Dag transpose_table(Dag t) {
  Dag bounds = t.op(TABLE_BOUNDS_WORD);
  std::vector<Word> reversed;
  for (std::uint32_t i = eval_seq_count(bounds); i >= 1; --i) reversed.push_back(bounds.op(i).ref);
  Dag entries = hashtab_new(TRANSPOSE_BUCKETS);
  Dag old_entries = t.op(TABLE_ENTRIES_WORD);
  for (std::uint32_t b = 1; b < old_entries.length(); ++b) {
    Dag bucket = old_entries.op(b);
    // A bucket holds (key, value) pairs and may be only partly filled; a zero key marks the end of
    // those in use.
    for (std::uint32_t k = 1; bucket && k + 1 < bucket.length() && bucket[k] != 0; k += 2) {
      Dag key = bucket.op(k);
      std::vector<Word> index;
      if (key.type() == EXPSEQ) {
        for (std::uint32_t i = eval_seq_count(key); i >= 1; --i) index.push_back(key.op(i).ref);
      } else {
        index.push_back(key.ref);
      }
      Dag new_key = index.size() == 1 ? Dag(index[0]) : simpl_simplify(struct_expseq_of(index));
      hashtab_set(new_key.ref, bucket[k + 1], entries);
    }
  }
  return simpl_simplify(new_dag4(TAG_TABLE, t.op(1).ref, simpl_simplify(struct_expseq_of(reversed)).ref, entries.ref));
}

Dag transpose_hfarray(Dag h) {
  if (hfarray_rank(h) != 2) kernel_error(linalg_hfarray_transpose);
  std::uint32_t rows = static_cast<std::uint32_t>(hfarray_size(h, 0));
  std::uint32_t columns = static_cast<std::uint32_t>(hfarray_size(h, 1));
  Dag t = hfarray_new(hfarray_count(h), 2);
  hfarray_set_bounds(t, 0, hfarray_lower(h, 1), hfarray_upper(h, 1));
  hfarray_set_bounds(t, 1, hfarray_lower(h, 0), hfarray_upper(h, 0));
  const Word* from = hfarray_data(h);
  Word* to = hfarray_data(t);
  for (std::uint64_t i = 0; i < rows; ++i)
    for (std::uint64_t j = 0; j < columns; ++j) hfarray_put(to, j * rows + i, hfarray_get(from, i * columns + j));
  return t;
}

}  // namespace

Dag builtin_kernel_transpose(BuiltinCall& call) {
  Dag x = call.args.op(1);
  if (dag_is_number(x)) return x;
  if (x.type() == NAME) {
    if (Dag h = hfarray_behind(x)) return transpose_hfarray(h);
    Dag t = array_behind(x);
    return t ? transpose_table(t) : builtin_unevaluated_call(call);
  }
  if (x.type() == TABLEREF) {
    Dag v = eval_dag(x);
    return v.type() == TABLE && is_array_table(v) ? transpose_table(v) : builtin_unevaluated_call(call);
  }
  if (x.type() == LIST) {
    // With a budget of 2, inner lists are not examined further, so a list of equally long lists is
    // transposed as a matrix even if its entries are lists themselves.
    Operand o = classify(x, 2);
    Dag attribute = attributes_builtin(x);
    if (o.klass == 2 && o.rows.size() >= 1) {
      std::vector<Word> columns;
      for (std::int64_t j = o.columns.lo; j <= o.columns.hi; ++j) {
        std::vector<Word> column;
        for (std::int64_t i = o.rows.lo; i <= o.rows.hi; ++i) column.push_back(element(o, i, j, true).ref);
        columns.push_back(list_of(column, Dag()).ref);
      }
      return list_of(columns, eval_predefined(PN_matrix));
    }
    // A vector without an attribute has no direction to swap and is returned unchanged.
    if (!attribute || attribute == NULL_DAG) return x;
    // A row becomes a column and a column a row; other attributes are dropped.
    Dag flipped = attribute == eval_predefined(PN_row)      ? eval_predefined(PN_column)
                  : attribute == eval_predefined(PN_column) ? eval_predefined(PN_row)
                                                       : Dag();
    std::vector<Word> elements;
    for (std::uint32_t i = 1; i <= eval_seq_count(x.op(1)); ++i) elements.push_back(x.op(1).op(i).ref);
    return list_of(elements, flipped);
  }
  if (x.type() == TABLE) {
    if (!is_array_table(x)) kernel_error(linalg_transpose_table);
    return transpose_table(x);
  }
  if (x.type() == HFARRAY) return transpose_hfarray(x);
  // Depends on the numeric order of the type tags: those up to UNEVAL, strings excepted, stay as
  // an unevaluated call, and the rest are an error.
  if (x.type() != STRING && x.type() <= UNEVAL) return builtin_unevaluated_call(call);
  kernel_error(linalg_transpose_invalid);
}


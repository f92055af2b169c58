// add and mul over ranges and operands, and seq over operands or the characters of a string:
// numeric values are accumulated exactly, symbolic ones copied into preallocated blocks that are
// simplified once per block.
#include "kernel/poly/addmul.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/poly/limits.h"
#include "kernel/poly/messages.h"
#include "kernel/poly/poly_internal.h"
#include "kernel/simpl/complex.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

using namespace poly_messages;

namespace {

void require_loop_variable(Dag v, const char* message) {
  if (v.type() != NAME && v.type() != TABLEREF) kernel_error(message);
}

// The complex constants that go into the numeric accumulator: I, c*I, and re + im*I.
bool is_complex_constant(Dag z) {
  if (z == simpl_imaginary_unit) return true;
  if (z.type() != SUM) return false;
  if (z.length() == 3) return z.op(1) == simpl_imaginary_unit;
  return z.length() == 5 && z.op(3) == simpl_imaginary_unit && dag_is_number(z.op(1));
}

Dag complex_add(Dag a, Dag b) {
  ComplexParts x{}, y{};
  if (!complex_split(a, &x) || !complex_split(b, &y)) system_error("complex_add");
  return complex_make(number_add(x.re, y.re), number_add(x.im, y.im));
}

// The numeric accumulator and the blocks of symbolic values of one add or mul.
class Accumulator {
 public:
  explicit Accumulator(bool is_add) : is_add_(is_add), number_(make_integer(is_add ? 0 : 1)), folded_(make_integer(is_add ? 0 : 1)) {}

  // remaining: values still to come after this one.
  void take(Dag value, std::uint64_t remaining) {
    if (!dag_is_number(value)) value = simpl_simplify(value);
    bool complex = is_complex_constant(value);
    if (dag_is_number(value) || complex) {
      if (complex || complex_) {
        complex_ = true;
        number_ = is_add_ ? complex_add(number_, value) : complex_multiply(number_, value);
      } else {
        number_ = is_add_ ? number_add(number_, value) : number_multiply(number_, value);
      }
      return;
    }
    if (block_.get() && filled_ + 2 > block_.get().length()) {
      Dag pair = new_dag5(tag(), folded_.get().ref, poly_one().ref, block_.get().ref, poly_one().ref);
      folded_ = simpl_simplify(pair);
      block_ = Dag();
    }
    if (!block_.get()) {
      std::uint64_t words = std::min<std::uint64_t>(2 * remaining + 3, ADD_MUL_BLOCK_WORDS);
      block_ = new_dag_zeroed(static_cast<std::uint32_t>(words), tag());
      filled_ = 1;
    }
    block_.get()[filled_] = value.ref;
    block_.get()[filled_ + 1] = poly_one().ref;
    filled_ += 2;
  }

  // [folded, 1, number, 1, block, 1] (or the number alone); unsimplified. A neutral folded
  // part or number is left out, so that a sum of the most terms a SUM holds still fits.
  Dag result() {
    if (!block_.get()) return number_;
    Dag block = block_;
    if (filled_ < block.length()) dag_shrink(block, block.length(), filled_);
    std::vector<Word> parts;
    for (Dag part : {folded_.get(), number_.get()}) {
      if (dag_is_integer(part) && (is_add_ ? integer_is_zero(part) : integer_is_one(part))) continue;
      parts.push_back(part.ref);
      parts.push_back(poly_one().ref);
    }
    if (parts.empty()) return block;
    parts.push_back(block.ref);
    parts.push_back(poly_one().ref);
    return dag_of_words(tag(), parts);
  }

 private:
  Word tag() const { return is_add_ ? TAG_SUM : TAG_PROD; }

  bool is_add_;
  bool complex_ = false;
  GcRoot number_;
  GcRoot folded_;
  GcRoot block_;
  std::uint32_t filled_ = 0;
};

// The value word of a NAME loop variable, put back when the loop ends normally.
class SavedValue {
 public:
  SavedValue(Dag written, Dag v) : v_(written.type() == NAME ? v : Dag()), value_(v_ ? v_.op(1) : Dag()) {}
  void restore() {
    if (v_) v_[1] = value_.get().ref;
  }

 private:
  Dag v_;
  GcRoot value_;
};

Dag add_mul_builtin(BuiltinCall& c, bool is_add) {
  Dag f = c.args.op(1), eq = c.args.op(2);
  if (eq.type() != EQUATION) return simpl_simplify(new_dag3(TAG_FUNCTION, c.name.ref, eval_simplified(c.args).ref));
  GcRoot range(eval_simplified(eq.op(2)));
  GcRoot v(simpl_simplify(eval_to_name(eq.op(1))));
  SavedValue saved(eq.op(1), v);
  GcRoot r(range.get().type() == RANGE
               ? add_mul_range(v, range.get().op(1), range.get().op(2), f, is_add)
               : add_mul_over(v, range, f, is_add));
  saved.restore();
  return r;
}

}  // namespace

Dag builtin_add(BuiltinCall& c) { return add_mul_builtin(c, true); }

Dag builtin_mul(BuiltinCall& c) { return add_mul_builtin(c, false); }

Dag add_mul_range(Dag v, Dag a, Dag b, Dag f, bool is_add) {
  Dag empty = make_integer(is_add ? 0 : 1);
  if ((a == simpl_name_infinity && b != simpl_name_infinity) || (eval_is_minus_infinity(b) && !eval_is_minus_infinity(a)))
    return empty;
  const char* unable = is_add ? unable_add : unable_mul;
  if (!dag_is_number(a) || !dag_is_number(b)) kernel_error(unable);
  require_loop_variable(v, unable);
  GcRoot hb(b), hf(f), current(a);
  Dag span = number_add(b, number_negate(a));
  if (number_is_negative(span)) {
    eval_assign(v, a);
    return empty;
  }
  std::int32_t count = integer_to_int(number_trunc(span));
  Accumulator acc(is_add);
  for (std::int64_t i = 0; i <= count; ++i) {
    Dag value = eval_loop_step(v, current, f);
    acc.take(value, static_cast<std::uint64_t>(count - i));
    if (i < count) current = number_add(current, poly_one());
  }
  return acc.result();
}

Dag add_mul_over(Dag v, Dag e, Dag f, bool is_add) {
  require_loop_variable(v, is_add ? unable_add : unable_mul);
  GcRoot he(e), hf(f);
  std::uint32_t n = expr_nops(e);
  Accumulator acc(is_add);
  for (std::uint32_t j = 1; j <= n; ++j) acc.take(eval_loop_step(v, op_builtin(j, j, e), f), n - j);
  return acc.result();
}


// op and its operand lists, substring, and the small sequence helpers of this layer.
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

using namespace struct_messages;

// Word 0 is left to the header, so the operands start at 1 and the length is one more than their
// number. The node comes back unsimplified; callers that need the simplified form pass it through
// simpl_simplify themselves.
Dag dag_of_words(Word tag, const std::vector<Word>& words) {
  Dag d = new_dag_zeroed(dag_checked_length(words.size() + 1), tag);
  for (std::uint32_t k = 0; k < words.size(); ++k) d[k + 1] = words[k];
  return d;
}

Dag struct_expseq_of(const std::vector<Word>& words) { return dag_of_words(TAG_EXPSEQ, words); }

std::uint32_t struct_seq_size(Dag s) { return s.type() == EXPSEQ ? eval_seq_count(s) : 1; }

// i counts from 1 and is ignored when s is not a sequence, so callers must keep it within
// struct_seq_size.
Dag struct_seq_at(Dag s, std::uint32_t i) { return s.type() == EXPSEQ ? s.op(i) : s; }

Dag op_builtin(std::int64_t i, std::int64_t j, Dag e) {
  std::int64_t n = expr_nops(e);
  // Negative positions count from the end: with n = 4, -1 becomes 4 and -4 becomes 1.
  if (i < 0) i += n + 1;
  if (j < 0) j += n + 1;
  if (j > n || i < 0 || i > j + 1) kernel_error(improper_op);
  // A range one short of its start is the empty sequence. Asking for all operands of an object
  // with none arrives here as 1..0.
  if (i == j + 1) return NULL_DAG;
  // Comes before the whole-range shortcut, so an object with one operand yields that operand
  // itself. Position 0 also goes this way.
  if (i == j) return op_select(static_cast<std::uint32_t>(i), e);
  std::uint32_t t = e.type();
  // All operands are wanted, so the sequence already stored in the object is handed out instead of
  // being rebuilt.
  if (i == 1 && j == n) {
    if (t == FUNCTION || t == TABLEREF) return e.op(2).type() == EXPSEQ ? e.op(2) : new_dag2(TAG_EXPSEQ, e[2]);
    if (t == LIST || t == SET) return e.op(1);
    if (t == EXPSEQ) return e;
  }
  std::vector<Word> words;
  for (std::int64_t k = i; k <= j; ++k) words.push_back(op_select(static_cast<std::uint32_t>(k), e).ref);
  return struct_expseq_of(words);
}

// The positions form a path, not a selection: [2, 1] takes operand 2 of e and then operand 1 of
// that result. An empty list returns e unchanged.
Dag op_list(Dag positions, Dag e) {
  Dag elements = positions.op(1);
  for (std::uint32_t k = 1; k <= eval_seq_count(elements); ++k) {
    Dag p = elements.op(k);
    if (!dag_is_integer(p)) kernel_error(integer_in_op_list);
    std::int64_t i = integer_to_int(p);
    e = simpl_simplify(op_builtin(i, i, e));
  }
  return e;
}

namespace {

// How a string selector reads: an integer end, a constant that cannot be one, or symbolic.
enum class EndKind { integer, bad, symbolic };

EndKind end_kind(Dag x) {
  if (dag_is_integer(x)) return EndKind::integer;
  if (dag_is_number(x) || x.type() == STRING) return EndKind::bad;
  return EndKind::symbolic;
}

}  // namespace

Dag builtin_op(BuiltinCall& c) {
  if (eval_seq_count(c.args) == 1) return simpl_simplify(op_builtin(1, -1, c.args.op(1)));
  Dag sel = c.args.op(1), e = c.args.op(2);
  if (dag_is_integer(sel)) {
    std::int64_t i = integer_to_int(sel);
    return simpl_simplify(op_builtin(i, i, e));
  }
  if (sel.type() == RANGE) {
    EndKind a = end_kind(sel.op(1)), b = end_kind(sel.op(2));
    // A bad end outranks a symbolic one, so a range with one of each is an error.
    if (a == EndKind::bad || b == EndKind::bad) builtin_argument_error(c);
    if (a == EndKind::symbolic || b == EndKind::symbolic) return builtin_unevaluated_call(c);
    return simpl_simplify(op_builtin(integer_to_int(sel.op(1)), integer_to_int(sel.op(2)), e));
  }
  if (sel.type() == LIST) return op_list(sel, e);
  if (end_kind(sel) == EndKind::bad) builtin_argument_error(c);
  return builtin_unevaluated_call(c);
}

Dag builtin_substring(BuiltinCall& c) {
  Dag r = struct_substring(c.args.op(1), c.args.op(2));
  // A null result means that an end is still symbolic.
  return r ? r : builtin_unevaluated_call(c);
}

Dag struct_substring(Dag s, Dag sel) {
  if (s.type() != STRING && s.type() != NAME) kernel_error(string_expected);
  Dag lo = sel, hi = sel;
  if (sel.type() == RANGE) {
    lo = sel.op(1);
    hi = sel.op(2);
  }
  for (Dag end : {lo, hi}) {
    EndKind k = end_kind(end);
    if (k == EndKind::bad) kernel_error(string_selector);
    if (k == EndKind::symbolic) return DAG_NULLREF;
  }
  const char* text = names_symbol_text(s);
  std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
  std::int64_t a = integer_to_int(lo), b = integer_to_int(hi);
  // Both ends become inclusive offsets from 0, clipped when past the end. For 5 characters, 2..9
  // gives 1..4 and -2..-1 gives 3..4; position 0 gives a = -1, which the range check refuses.
  a = a < 0 ? a + length : (a > length ? length : a - 1);
  b = b < 0 ? b + length : (b > length ? length - 1 : b - 1);
  if (a == 0 && b == length - 1) return s;
  if (a < 0 || b < a - 1) kernel_error(string_range);
  std::string part(text + a, static_cast<std::size_t>(b - a + 1));
  // Reusing the tag of s makes a part of a name a name and a part of a string a string.
  return simpl_simplify(intern_symbol(part.c_str(), s.tag()));
}


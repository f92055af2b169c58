// Substitution: subs by identity of simplified subexpressions, subsop by operand position, and
// the memoised substitution behind aliases and macros.
#include "kernel/core/dag_refs.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/limits.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"

using namespace struct_messages;

namespace {

// Word positions of the parts of a PROC, counted from 1, so PROC_BODY is word 5 and PROC_LEXICALS
// word 8. The walkers and subsop_proc index nodes with them directly, so the order must match the
// node layout.
enum ProcWord : std::uint32_t {
  PROC_PARAMS = 1, PROC_LOCALS, PROC_OPTIONS, PROC_REMEMBER, PROC_BODY, PROC_DESCRIPTION,
  PROC_GLOBALS, PROC_LEXICALS
};

// Entries hold for one set of equations only, so subs_memo clears the table around each walk.
// memo_roots marks it for the collector.
Dag memo;  // node address -> node after substitution
// Whether each new node is simplified as it is made: a memoised node may be referenced from
// several places, and the simplifier rewrites an unsimplified node in place.
bool memo_simplifies = false;

Dag one() { return make_integer(1); }

// The right side that replaces e, when e is a left side: a sequence stays a sequence.
Dag replacement(Dag eqs, Dag e) {
  // The first matching equation wins, and callers return its right side without walking it again.
  // The equations of one call therefore act at once: x=y, y=x swaps the two names.
  for (std::uint32_t i = 1; i <= eval_seq_count(eqs); ++i) {
    Dag eq = eqs.op(i);
    if (eq.type() != EQUATION || eq.op(1) != e) continue;
    Dag r = eq.op(2);
    // A parent that holds a sequence in this word, such as a FUNCTION with its arguments, must
    // still find an EXPSEQ there.
    if (e.type() == EXPSEQ && r.type() != EXPSEQ) r = new_dag2(TAG_EXPSEQ, r.ref);
    return r;
  }
  return DAG_NULLREF;
}

// The right side of an equation whose left side is the one-pair node (term, c) of kind tag.
Dag pair_replacement(Dag eqs, Word tag, Dag term, Dag c) {
  // Length 3 is the header and one pair. With a left side stored as PROD(x, 2), the pair (x, 2)
  // inside a longer product matches, but (x, 4) does not: both term and number must be identical.
  for (std::uint32_t i = 1; i <= eval_seq_count(eqs); ++i) {
    Dag eq = eqs.op(i);
    if (eq.type() != EQUATION) continue;
    Dag l = eq.op(1);
    if (l.tag() == tag && l.length() == 3 && l.op(1) == term && l.op(2) == c) return eq.op(2);
  }
  return DAG_NULLREF;
}

// Replaces word i of the result, copying e once at the first change.
void set_word(Dag e, Dag& result, std::uint32_t i, Dag value) {
  // While result is still e, an equal value costs nothing. An unchanged walk thus hands back e
  // itself, which callers use to detect that nothing changed.
  if (result == e) {
    if (value == e.op(i)) return;
    result = dag_copy(e);
  }
  result.set_op(i, value);
}

// Applies f to every step-th word from first, skipping null words. Operands are read from e, not
// from result, so an earlier replacement never feeds a later one.
template <typename F>
Dag each_word(Dag e, std::uint32_t first, std::uint32_t step, F f) {
  Dag result = e;
  for (std::uint32_t i = first; i < e.length(); i += step)
    if (e[i] != 0) set_word(e, result, i, f(e.op(i)));
  return result;
}

// The pairs of a SUM or PROD: a pair equal to a one-pair left side becomes (right side, 1);
// otherwise the term is substituted, and the coefficient when with_coefficients is set.
template <typename F>
Dag substitute_pairs(Dag eqs, Dag e, bool with_coefficients, F f) {
  Dag result = e;
  for (std::uint32_t i = 1; i < e.length(); i += 2) {
    Dag term = e.op(i), c = e.op(i + 1);
    Dag whole = pair_replacement(eqs, e.tag(), term, c);
    if (whole) {
      set_word(e, result, i, whole);
      result.set_op(i + 1, one());
      continue;
    }
    Dag new_term = f(term);
    Dag new_c = with_coefficients ? f(c) : c;
    // The second word of a pair has to stay a number. With 2=n, the pair (x, 2) of a SUM becomes
    // (x*n, 1) and that of a PROD becomes (POWER(x, n), 1).
    if (!dag_is_number(new_c)) {
      new_term = e.type() == SUM ? prod_merge(new_term, new_c) : new_dag3(TAG_POWER, new_term.ref, new_c.ref);
      new_c = one();
    }
    set_word(e, result, i, new_term);
    set_word(e, result, i + 1, new_c);
  }
  return result;
}

// Accepts a bare name or a typed declaration, a DCOLON whose first operand is x. A null list
// declares nothing, and a lone declaration counts as a list of one.
bool declares(Dag decls, Dag x) {
  if (!decls) return false;
  for (std::uint32_t i = 1; i <= struct_seq_size(decls); ++i) {
    Dag d = struct_seq_at(decls, i);
    if (d == x || (d.type() == DCOLON && d.op(1) == x)) return true;
  }
  return false;
}

// Renaming a parameter or local to a name or typed name is allowed. Any other right side must be a
// sequence, and then the body may hold no PARAM (or LOCAL) node at all, not just none for this
// one. Relies on struct_subs having checked that each entry is an EQUATION.
void check_proc_substitution(Dag eqs, Dag p) {
  Dag body = p.op(PROC_BODY);
  for (std::uint32_t i = 1; i <= eval_seq_count(eqs); ++i) {
    Dag l = eqs.op(i).op(1), r = eqs.op(i).op(2);
    if (r.type() == NAME || r.type() == DCOLON) continue;
    bool param = declares(p.op(PROC_PARAMS), l), local = declares(p.op(PROC_LOCALS), l);
    if (!param && !local) continue;
    if (r.type() != EXPSEQ || (param && has_dag_type(body, PARAM)) || (local && has_dag_type(body, LOCAL)))
      kernel_error(invalid_proc_subs);
  }
}

Dag memo_walk(Dag eqs, Dag e);

Dag memo_walk_uncached(Dag eqs, Dag e) {
  auto walk = [eqs](Dag x) { return memo_walk(eqs, x); };
  switch (e.type()) {
    case SUM: case PROD: return substitute_pairs(eqs, e, false, walk);
    // Coefficients sit at words 2, 4, ... and are walked first, then word 1. The exponents at
    // words 3, 5, ... stay untouched.
    case SERIES: {
      Dag result = each_word(e, 2, 2, walk);
      set_word(e, result, 1, walk(e.op(1)));
      return result;
    }
    case PROC: {
      // Unlike subs_apply, this leaves the declared names alone: only parameter types, the body
      // and the globals are walked. In x::t just t can change, and the parameter list is copied
      // only if some type did.
      Dag result = e;
      Dag params = e.op(PROC_PARAMS);
      if (params && params.type() == EXPSEQ) {
        Dag new_params = params;
        for (std::uint32_t i = 1; i < params.length(); ++i) {
          Dag d = params.op(i);
          if (d.type() != DCOLON) continue;
          Dag u = memo_walk(eqs, d.op(2));
          if (u != d.op(2)) set_word(params, new_params, i, new_dag3(TAG_DCOLON, d[1], u.ref));
        }
        set_word(e, result, PROC_PARAMS, new_params);
      }
      if (e[PROC_BODY]) set_word(e, result, PROC_BODY, walk(e.op(PROC_BODY)));
      if (e[PROC_GLOBALS]) set_word(e, result, PROC_GLOBALS, walk(e.op(PROC_GLOBALS)));
      return result;
    }
    default:
      // Nodes whose words are not all operands are returned whole, since their words cannot be
      // walked as expressions.
      if (dag_refs_of(e.type()) != DagRefs::operands) return e;
      return each_word(e, 1, 1, walk);
  }
}

// Replacement is tried before the memo, and leaves and tables return early without an entry. Every
// other node is stored even when unchanged, so a shared subexpression is walked once per call.
Dag memo_walk(Dag eqs, Dag e) {
  error_check_recursion_depth();
  if (Dag r = replacement(eqs, e)) return r;
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case LOCAL:
    case PARAM: case LEXICAL: case TABLE: case HFARRAY: case HASH: case HASHTAB:
      return e;
    default:
      break;
  }
  HashPair found = hashtab_find(e.ref, memo);
  if (found != HASH_ABSENT) return Dag(hashpair_value(found));
  Dag r = memo_walk_uncached(eqs, e);
  // Procedures and statements are kept out of the simplifier. The range test depends on the
  // statement types lying consecutively from ASSIGN to STOP in the type numbering.
  bool statement = r.type() == PROC || (r.type() >= ASSIGN && r.type() <= STOP);
  if (memo_simplifies && r != e && !statement) r = simpl_simplify(r);
  hashtab_set(e.ref, r.ref, memo);
  return r;
}

void memo_roots() {
  if (memo) gc_mark(memo);
}

}  // namespace

// The walk without a memo: a shared node is visited once per occurrence. Unlike memo_walk it
// enters tables and also substitutes in coefficients and exponents.
Dag subs_apply(Dag eqs, bool names_only, Dag e) {
  error_check_recursion_depth();
  if (Dag r = replacement(eqs, e)) return r;
  auto walk = [eqs, names_only](Dag x) { return subs_apply(eqs, names_only, x); };
  switch (e.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case LOCAL:
    case PARAM: case LEXICAL: case HFARRAY:
      return e;
    case SUM: case PROD:
      // A name can equal neither a number nor a one-pair node, so only the terms at words 1, 3, 5,
      // ... need a visit.
      if (names_only) return each_word(e, 1, 2, walk);
      return substitute_pairs(eqs, e, true, walk);
    case SERIES: {
      Dag result = each_word(e, 2, 2, walk);
      set_word(e, result, 1, walk(e.op(1)));
      return result;
    }
    // The copy is made even when nothing matches, so the result is a new procedure. Every non-null
    // word is walked, including the declarations and the remember table.
    case PROC: {
      check_proc_substitution(eqs, e);
      Dag copy = dag_copy(e);
      for (std::uint32_t i = 1; i < e.length(); ++i)
        if (e[i] != 0) copy.set_op(i, walk(e.op(i)));
      return copy;
    }
    case TABLE: {
      // A table is copied only if some left side occurs in its word 3; otherwise the same table
      // object is returned, keeping its identity.
      bool occurs = false;
      for (std::uint32_t i = 1; i <= eval_seq_count(eqs) && !occurs; ++i)
        occurs = has_subexpr(e.op(3), eqs.op(i).op(1));
      if (!occurs) return e;
      Dag copy = dag_copy(e);
      copy.set_op(3, walk(e.op(3)));
      return copy;
    }
    case HASH: {
      // Only the values, one word after each key, are substituted; the keys stay, and with them
      // their places in the buckets. The visitor answers false so that no pair is skipped.
      Dag copy = dag_copy(e);
      struct_any_hash_pair(e, [&](std::uint32_t i) {
        copy.set_op(i + 1, simpl_simplify(walk(e.op(i + 1))));
        return false;
      });
      return copy;
    }
    case HASHTAB: {
      Dag copy = dag_copy(e);
      for (std::uint32_t i = 1; i < e.length(); ++i)
        if (e[i] != 0) copy.set_op(i, walk(e.op(i)));
      return copy;
    }
    default:
      if (dag_refs_of(e.type()) != DagRefs::operands) return e;
      return each_word(e, 1, 1, walk);
  }
}

// Wraps a lone equation, returns e untouched for an empty sequence, and rejects anything but
// equations, which the walkers then rely on. names_only holds only if every left side is a name.
Dag struct_subs(Dag eqs, Dag e) {
  if (eqs.type() != EXPSEQ) eqs = new_dag2(TAG_EXPSEQ, eqs.ref);
  if (eval_seq_count(eqs) == 0) return e;
  bool names_only = true;
  for (std::uint32_t i = 1; i <= eval_seq_count(eqs); ++i) {
    if (eqs.op(i).type() != EQUATION) kernel_error(equations_expected);
    names_only = names_only && is_name(eqs.op(i).op(1));
  }
  return subs_apply(eqs, names_only, e);
}

// Clearing first removes entries left by a call that ended in an error; clearing last lets go of
// the nodes the table kept alive.
Dag subs_memo(Dag eqs, Dag e, bool simplified) {
  if (!memo) struct_subs_memo_reset();
  hashtab_clear(memo, true);
  memo_simplifies = simplified;
  Dag r = memo_walk(eqs, e);
  hashtab_clear(memo, true);
  return r;
}

void struct_subs_memo_reset() {
  memo = hashtab_new(SUBS_MEMO_BUCKETS);
  gc_add_root_source(memo_roots);
}

// ---- subsop ----

namespace {

// Negative positions count from the end: with three operands -1 gives 3 and -4 gives 0. The range
// is not checked here, so callers must do it.
std::int64_t operand_position(Dag k, Dag e) {
  std::int64_t i = integer_to_int(k);
  std::int64_t n = expr_nops(e);
  if (i < 0) i += n + 1;
  return i;
}

// A new sequence from an old one (or one element) with the right length check.
Dag as_sequence(Dag x) { return x.type() == EXPSEQ ? x : new_dag2(TAG_EXPSEQ, x.ref); }

Dag subsop_proc(std::int64_t i, Dag x, Dag e) {
  // Operand 4 is the remember table, which can only be removed, by assigning NULL.
  if (i == 4) {
    if (!dag_is_null_value(x)) kernel_error(invalid_proc_subsop);
    e.set_op(PROC_REMEMBER, NULL_DAG);
    return e;
  }
  // The body is not an operand, so positions above 4 skip its word: 5 is the description (word 6),
  // 6 the globals (word 7), 7 the lexicals (word 8).
  std::uint32_t word = static_cast<std::uint32_t>(i <= 4 ? i : i + 1);
  Dag seq = as_sequence(x);
  // Options and globals may change length; the other lists must keep their number of elements.
  if (i != 3 && i != 6) {
    Dag old = e[word] ? e.op(word) : NULL_DAG;
    if (struct_seq_size(old) != eval_seq_count(seq) && !(dag_is_null_value(old) && eval_seq_count(seq) == 0))
      kernel_error(sequence_length);
  }
  e.set_op(word, seq);
  return e;
}

// Replaces a copy's argument or element i in place (the copy was made by the caller).
Dag replace_in_sequence(Dag container, std::uint32_t word, std::int64_t i, Dag x) {
  // A single argument is stored without a sequence, so x takes the whole word. The caller has
  // already checked that i is in range.
  Dag seq = container.op(word);
  if (seq.type() != EXPSEQ) {
    container.set_op(word, x);
    return container;
  }
  Dag copy = dag_copy(seq);
  copy.set_op(static_cast<std::uint32_t>(i), x);
  container.set_op(word, copy);
  return container;
}

}  // namespace

// Writes into e where it can, so e must be a private copy from subsop_copy or a fresh node. Some
// cases return another node, so callers must use the result, which is unsimplified.
Dag subsop_builtin(Dag k, Dag x, Dag e) {
  std::int64_t i = operand_position(k, e);
  std::uint32_t t = e.type();
  // Operand 0 is word 1 of these three types and has to be handled before the range check, which
  // rejects 0.
  if (i == 0 && (t == TABLEREF || t == SERIES || t == FUNCTION)) {
    e.set_op(1, x);
    return e;
  }
  std::int64_t n = expr_nops(e);
  if (i < 1 || i > n) kernel_error(improper_op);
  std::uint32_t w = static_cast<std::uint32_t>(i);
  switch (t) {
    case INTNEG: case INTPOS: case STRING: case NAME: return x;
    case TABLEREF: case FUNCTION: return replace_in_sequence(e, 2, i, x);
    case SUM:
      // With several pairs, operand w is the pair at words 2w-1 and 2w, and x replaces it with
      // coefficient 1.
      if (e.length() > 3) {
        e.set_op(2 * w - 1, x);
        e.set_op(2 * w, one());
        return e;
      }
      // A one-pair sum is a number times a term, the number being operand 1. In 3*x*y, stored as
      // SUM(PROD(x,1, y,1), 3), operand 3 is y, at words 3 and 4 of the inner product; the
      // coefficient 3 stays.
      if (w == 1) return prod_merge(x, e.op(1));
      if (e.op(1).type() == PROD && e.op(1).length() > 3) {
        Dag p = e.op(1);
        p.set_op(2 * (w - 1) - 1, x);
        p.set_op(2 * (w - 1), one());
        return e;
      }
      e.set_op(1, x);
      return e;
    case PROD:
      if (e.length() > 3) {
        e.set_op(2 * w - 1, x);
        e.set_op(2 * w, one());
        return e;
      }
      if (w == 1) {
        e.set_op(1, x);
        return e;
      }
      // A one-pair product has base and exponent as operands. The new exponent need not be a
      // number, so a POWER is built instead of a pair.
      return new_dag3(TAG_POWER, e[1], x.ref);
    case SERIES:
      // Even operands are exponents. An odd one is a coefficient one word further on: operand 3 is
      // word 4.
      if (w % 2 == 0) kernel_error(series_exponents);
      e.set_op(w + 1, x);
      return e;
    case LIST: case SET: return replace_in_sequence(e, 1, i, x);
    case PROC: return subsop_proc(i, x, e);
    case HFARRAY: kernel_error(hfarray_subsop);
    default:
      e.set_op(w, x);
      return e;
  }
}

namespace {

// A private copy of e with the parts subsop changes in place: the element or argument
// sequence and the product inside a one-pair sum.
Dag subsop_copy(Dag e) {
  Dag copy = dag_copy(e);
  std::uint32_t t = e.type();
  if ((t == FUNCTION || t == TABLEREF) && copy.op(2).type() == EXPSEQ) copy.set_op(2, dag_copy(copy.op(2)));
  if (t == LIST || t == SET) copy.set_op(1, dag_copy(copy.op(1)));
  // dag_copy copies just the top node, yet subsop_builtin writes into this inner product; without
  // its own copy the original expression would change too.
  if (t == SUM && e.length() == 3 && e.op(1).type() == PROD) copy.set_op(1, dag_copy(e.op(1)));
  return copy;
}

// A RATIONAL becomes numerator^1 * denominator^-1, so that a replaced part is simplified as a
// product.
Dag fraction_as_product(Dag e) {
  if (e.type() != RATIONAL) return e;
  // For example 2/3 becomes PROD(2,1, 3,-1), whose length 5 takes the several-pair branch of
  // subsop_builtin.
  return new_dag5(TAG_PROD, e[1], one().ref, e[2], make_integer(-1).ref);
}

// Descends along the position list and rebuilds on the way back. For [2, 1] it copies operand 2,
// replaces operand 1 inside it, simplifies that, and puts the result back as operand 2.
Dag subsop_at(Dag positions, std::uint32_t k, Dag x, Dag e) {
  error_check_recursion_depth();
  Dag p = positions.op(k);
  if (!dag_is_integer(p)) kernel_error(integer_in_op_list);
  if (k == eval_seq_count(positions)) return subsop_builtin(p, x, fraction_as_product(e));
  e = fraction_as_product(e);
  std::int64_t i = operand_position(p, e);
  // Position 0 passes here; subsop_builtin refuses it on the way back for types without an operand
  // 0.
  if (i < 0 || i > static_cast<std::int64_t>(expr_nops(e))) kernel_error(improper_op);
  Dag inner = subsop_copy(op_select(static_cast<std::uint32_t>(i), e));
  Dag changed = simpl_simplify(subsop_at(positions, k + 1, x, inner));
  // p is resolved again, but e has not changed since, so a negative position finds the same
  // operand.
  return subsop_builtin(p, changed, e);
}

}  // namespace

// Arguments before the last apply one after another, each to the simplified result of the previous
// one, while equations within one list act together: subs(x=y, y=z, x) gives z, but subs([x=y,
// y=z], x) gives y.
Dag builtin_subs(BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  GcRoot e(c.args.op(n));
  for (std::uint32_t i = 1; i < n; ++i) {
    Dag s = c.args.op(i);
    Dag eqs;
    if (s.type() == EQUATION) {
      eqs = new_dag2(TAG_EXPSEQ, s.ref);
    } else if (s.type() == LIST || s.type() == SET) {
      eqs = s.op(1);
      for (std::uint32_t k = 1; k <= eval_seq_count(eqs); ++k)
        if (eqs.op(k).type() != EQUATION) builtin_argument_error(c);
      if (eval_seq_count(eqs) == 0) continue;
    } else {
      builtin_argument_error(c);
    }
    e = simpl_simplify(struct_subs(eqs, e));
  }
  return e;
}

Dag builtin_subsop(BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  Dag e = c.args.op(n);
  if (n == 1) return e;
  Dag eq = c.args.op(1);
  Dag p = struct_value_behind(e);
  if (n == 2 && p.type() == PROC && eq.type() == EQUATION && integer_equals_int(eq.op(1), 4) &&
      dag_is_null_value(eq.op(2))) {
    // The remember table is cleared in place: the procedure stays the same object.
    p.set_op(PROC_REMEMBER, NULL_DAG);
    return e;
  }
  e = subsop_copy(e);
  for (std::uint32_t i = 1; i < n; ++i) {
    Dag eq = c.args.op(i);
    if (eq.type() != EQUATION) builtin_argument_error(c);
    Dag l = eq.op(1);
    if (dag_is_integer(l)) {
      e = subsop_builtin(l, eq.op(2), fraction_as_product(e));
    } else if (l.type() == LIST) {
      // subsop_at reads the first position without a check, so an empty list has to be refused
      // here.
      if (eval_seq_count(l.op(1)) == 0) builtin_argument_error(c);
      e = subsop_at(l.op(1), 1, eq.op(2), e);
    } else {
      builtin_argument_error(c);
    }
    // Later equations count operands in the simplified result. It is copied again because
    // simplifying may return a shared node, and the next replacement writes in place.
    if (i + 1 < n) e = subsop_copy(simpl_simplify(e));
  }
  return simpl_simplify(fraction_as_product(e));
}


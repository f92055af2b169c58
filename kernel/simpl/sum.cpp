// The sum rule: numeric folding, like terms, infinity, complex numbers and list arithmetic.
#include <cstdint>

#include "kernel/core/errors.h"
#include "kernel/simpl/simpl_internal.h"

using namespace simpl;

namespace {

// Turns a SUM, held as (term, coefficient) pairs after its header word, into canonical form. The
// terms are simplified first, because like terms are later recognised by address alone. One scan
// then folds numbers, splices nested sums and rejects unfit operands; after it come infinity, like
// terms, complex numbers and lists, in that order. A pair is dropped by zeroing it, so the passes
// before compact_pairs must tolerate null terms. The list functions build new sums for their
// elements and so lead back into the same rule.
constexpr std::uint32_t SORT_FROM_LENGTH = 51;  // 25 pairs and more merge after an address sort
constexpr std::uint32_t SHELL_START_GAP = 80;   // in words

void clear_pair(Dag e, std::uint32_t i) {
  e[i] = 0;
  e[i + 1] = 0;
}

// Shell sort of the pairs by term address, gaps 121, 40, 13, 4, 1 pairs (words 242, 80, ...).
void sort_pairs_by_term(Dag e) {
  std::uint32_t len = e.length();
  Word* w = e.words();
  std::uint32_t h = SHELL_START_GAP;
  while (h < len) h = 3 * h + 2;
  for (;;) {
    // Starting from 80 the division gives 26, 8, 2 and then 0, which ends the loop. The gaps are
    // even numbers of words, so i and j stay on term positions and a coefficient moves with its
    // term.
    h /= 3;
    if (h < 2) break;
    for (std::uint32_t i = 1 + h; i + 1 < len; i += 2) {
      Word term = w[i];
      Word coef = w[i + 1];
      std::uint32_t j = i;
      while (j >= 1 + h && w[j - h] > term) {
        w[j] = w[j - h];
        w[j + 1] = w[j - h + 1];
        j -= h;
      }
      w[j] = term;
      w[j + 1] = coef;
    }
  }
}

void merge_sorted(Dag e) {
  std::uint32_t len = e.length();
  for (std::uint32_t i = 1; i + 1 < len;) {
    // Cleared pairs have term 0 and sort to the front; without this skip they would be taken for
    // like terms and their null coefficients added.
    if (e[i] == 0) {
      i += 2;
      continue;
    }
    std::uint32_t j = i + 2;
    bool merged = false;
    for (; j + 1 < len && e[j] == e[i]; j += 2) {
      e.set_op(i + 1, number_add(e.op(i + 1), e.op(j + 1)));
      clear_pair(e, j);
      merged = true;
    }
    // The coefficients are added raw and simplified once after the whole run, not after each
    // addition.
    if (merged) e.set_op(i + 1, simpl_simplify(e.op(i + 1)));
    i = j;
  }
}

void merge_in_order(Dag e) {
  std::uint32_t len = e.length();
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    if (e[i] == 0) continue;
    bool merged = false;
    // The length is odd, so len - 2 is the last term position. The first occurrence of a term
    // keeps its place and takes in the later ones, so short sums keep their written order.
    for (std::uint32_t j = len - 2; j > i; j -= 2) {
      if (e[j] != e[i]) continue;
      e.set_op(i + 1, number_add(e.op(i + 1), e.op(j + 1)));
      clear_pair(e, j);
      merged = true;
    }
    if (merged) e.set_op(i + 1, simpl_simplify(e.op(i + 1)));
  }
}

// Drops cleared pairs and pairs with coefficient 0 (a list becomes its list of zeros), keeping
// the order; shrinks e. Returns the number of pairs kept.
std::uint32_t compact_pairs(Dag e) {
  std::uint32_t len = e.length();
  // w never passes i, so pairs can be moved down within e before they are overwritten. With three
  // pairs and the middle one cleared, w ends at 5 and the result is 2.
  std::uint32_t w = 1;
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    Dag t = e.op(i);
    Dag c = e.op(i + 1);
    if (!t) continue;
    if (integer_is_zero(c)) {
      if (t.type() != LIST) continue;
      t = simpl_list_scale(t, c);
      c = int_one();
    }
    e.set_op(w, t);
    e.set_op(w + 1, c);
    w += 2;
  }
  if (w < len) dag_shrink(e, len, w);
  return (w - 1) / 2;
}

bool term_is_numeric(Dag t) { return dag_is_number(t); }

}  // namespace

Dag simplify_sum(Dag e) {
  using namespace simpl_messages;
  std::uint32_t len = e.length();
  // A header word plus whole pairs makes an odd length; an even one means a term without a
  // coefficient.
  if ((len & 1u) == 0) kernel_error(invalid_types_in_sum);

  // 1. Terms and coefficients.
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    if (e[i] == 0 || e[i + 1] == 0) kernel_error(invalid_types_in_sum);
    e.set_op(i, simpl_simplify(e.op(i)));
    Dag c = simpl_simplify(e.op(i + 1));
    if (!dag_is_number(c)) kernel_error(invalid_types_in_sum);
    e.set_op(i + 1, c);
  }

  // 2. The scan.
  std::uint32_t constant_at = 0;
  bool infinity_seen = false;
  // The length is read again on each round because flatten_pairs may lengthen or move e.
  for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) {
    Dag t = e.op(i);
    if (!t) continue;
    Dag c = e.op(i + 1);
    std::uint32_t type = t.type();
    if (is_non_arithmetic_type(type)) kernel_error(invalid_types_in_sum);
    if (term_is_numeric(t)) {
      Dag value = mul_exact_aware(t, c);
      // The first number becomes the constant pair with coefficient 1, and later ones are added to
      // it. For 2*3 + 5*1 the pair turns into (6, 1), then (11, 1).
      if (constant_at == 0) {
        e.set_op(i, value);
        e.set_op(i + 1, int_one());
        constant_at = i;
      } else {
        e.set_op(constant_at, number_add(e.op(constant_at), value));
        clear_pair(e, i);
      }
      continue;
    }
    if (t == simpl_name_FAIL) return simpl_name_FAIL;
    if (t == simpl_name_infinity) {
      // This must be caught here, since step 4 replaces the coefficient by 1 or -1 and the zero
      // would be lost.
      if (integer_is_zero(c)) kernel_error(zero_times_infinity);
      infinity_seen = true;
      continue;
    }
    if (type == SUM) {
      if (e.length() == 3 && integer_is_one(c)) return t;
      e = flatten_pairs(e, PairKind::sum, i);
      // At i = 1 the unsigned subtraction wraps round, and the loop's += 2 brings it back to 1.
      i -= 2;  // the scan goes on with the first spliced pair
      continue;
    }
    // A numeric coefficient is moved into a leading complex factor, so 2*((1+I)*x) becomes
    // (2+2*I)*x with coefficient 1. That coefficient also keeps the rescan from entering this
    // branch again for the same term.
    if (type == PROD && !integer_is_one(c) && t.length() >= 3 && integer_is_one(t.op(2)) &&
        simpl_is_complex_number(t.op(1))) {
      Dag copy = dag_copy(t);
      copy.set_op(1, complex_multiply(t.op(1), c));
      e.set_op(i, simpl_simplify(copy));
      e.set_op(i + 1, int_one());
      i -= 2;  // the new term is scanned again
      continue;
    }
    if (is_relation_type(type)) return relation_in_pairs(e, "simpl/", "relopsum");
    if (type == SET) kernel_error(sets_in_sum);
  }

  // 3. The constant part.
  if (constant_at != 0) {
    Dag k = simpl_simplify(e.op(constant_at));
    e.set_op(constant_at, k);
    // The value sits in the term, so a zero constant needs coefficient 0 as well for compact_pairs
    // to drop it.
    if (integer_is_zero(k)) e.set_op(constant_at + 1, int_zero());
  }

  // 4. Infinity: one pair with coefficient 1 or -1; opposite signs cannot cancel.
  if (infinity_seen) {
    std::uint32_t first = 0;
    bool negative = false;
    for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) {
      if (e.op(i) != simpl_name_infinity) continue;
      bool neg = number_is_negative(e.op(i + 1));
      if (first == 0) {
        first = i;
        negative = neg;
      } else {
        if (neg != negative) kernel_error(infinity_cancellation);
        clear_pair(e, i);
      }
    }
    e.set_op(first + 1, negative ? int_minus_one() : int_one());
  }

  // 5. Like terms.
  if (e.length() >= SORT_FROM_LENGTH) {
    sort_pairs_by_term(e);
    merge_sorted(e);
  } else {
    merge_in_order(e);
  }
  std::uint32_t pairs = compact_pairs(e);

  // 6. Nothing left; infinity absorbs the finite constant.
  if (pairs == 0) return int_zero();
  // The scan left at most one numeric term, so the loop stops at the first. 5 + infinity becomes
  // infinity, while x + infinity keeps both terms.
  if (infinity_seen && pairs > 1) {
    for (std::uint32_t i = 1; i + 1 < e.length(); i += 2)
      if (dag_is_number(e.op(i))) {
        dag_delete_pair(e, i);
        --pairs;
        break;
      }
  }

  // 7. A complex number: real part first; a float part makes the other part float.
  if (pairs == 2) {
    if (e.op(1) == simpl_imaginary_unit && dag_is_number(e.op(3))) {
      Dag t = e.op(1), c = e.op(2);
      e.set_op(1, e.op(3));
      e.set_op(2, e.op(4));
      e.set_op(3, t);
      e.set_op(4, c);
    }
    if (e.op(3) == simpl_imaginary_unit && dag_is_number(e.op(1))) {
      bool re_float = is_float(e.op(1));
      bool im_float = is_float(e.op(4));
      if (re_float && !im_float) e.set_op(4, simpl_simplify(evalf_number(e.op(4))));
      if (im_float && !re_float) e.set_op(1, simpl_simplify(evalf_number(e.op(1))));
    }
  }

  // 8. Lists: scaled, then added into the first.
  std::uint32_t first_list = 0;
  bool removed = false;
  for (std::uint32_t i = 1; i + 1 < e.length(); i += 2) {
    Dag t = e.op(i);
    if (t.type() != LIST) continue;
    // Equal lists were merged in step 5, so L + L arrives here as L with coefficient 2 and is
    // scaled before it is added.
    if (!integer_is_one(e.op(i + 1))) {
      t = simpl_list_scale(t, e.op(i + 1));
      e.set_op(i, t);
      e.set_op(i + 1, int_one());
    }
    if (first_list == 0) {
      first_list = i;
    } else {
      e.set_op(first_list, simpl_list_add(e.op(first_list), t));
      clear_pair(e, i);
      removed = true;
    }
  }
  if (removed) pairs = compact_pairs(e);

  // 9. A lone term with coefficient 1 is the term itself.
  if (pairs == 1 && integer_is_one(e.op(2))) return e.op(1);
  return simpl_enter(e);
}

Dag simpl_list_scale(Dag list, Dag c) {
  Dag elements = list.op(1);
  // The scaling works on copies of the sequence and of the list, so the given list is unchanged
  // and its attributes carry over. An element that is itself a list is scaled by the sum rule in
  // turn.
  Dag scaled = dag_copy(elements);
  std::uint32_t n = elements.length();
  for (std::uint32_t i = 1; i < n; ++i)
    scaled.set_op(i, simpl_simplify(new_dag3(TAG_SUM, elements[i], c.ref)));
  Dag copy = dag_copy(list);
  copy.set_op(1, simpl_simplify(scaled));
  return simpl_simplify(copy);
}

namespace {

Dag list_attributes(Dag list) { return list.length() >= 3 ? list.op(2) : Dag(); }

bool has_attribute(Dag list, Dag name) {
  Dag a = list_attributes(list);
  if (!a) return false;
  // The attribute word holds either a single attribute or an EXPSEQ of several, so both shapes are
  // tested.
  if (a == name) return true;
  if (a.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i < a.length(); ++i)
    if (a.op(i) == name) return true;
  return false;
}

}  // namespace

Dag simpl_list_add(Dag a, Dag b) {
  using namespace simpl_messages;
  Dag ea = a.op(1);
  Dag eb = b.op(1);
  if (ea.length() != eb.length()) kernel_error(list_lengths_differ);
  if ((has_attribute(a, simpl_name_row) && has_attribute(b, simpl_name_column)) ||
      (has_attribute(a, simpl_name_column) && has_attribute(b, simpl_name_row)))
    kernel_error(row_plus_column);
  std::uint32_t n = ea.length();
  Dag sum = dag_copy(ea);
  for (std::uint32_t i = 1; i < n; ++i) {
    Dag x = ea.op(i);
    Dag y = eb.op(i);
    // Two numbers are added directly; other elements go through a SUM with coefficients 1, where
    // nested lists, infinity and symbols get the full rule.
    Dag s = dag_is_number(x) && dag_is_number(y) ? number_add(x, y)
                                         : new_dag5(TAG_SUM, x.ref, int_one().ref, y.ref,
                                                    int_one().ref);
    sum.set_op(i, simpl_simplify(s));
  }
  Dag attributes = list_attributes(a);
  // The first list's attributes win, and those of b are used only when a has none.
  if (!attributes) attributes = list_attributes(b);
  Dag result = attributes ? new_dag3(TAG_LIST, simpl_simplify(sum).ref, attributes.ref)
                          : new_dag2(TAG_LIST, simpl_simplify(sum).ref);
  return simpl_simplify(result);
}

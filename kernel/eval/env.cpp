// Environment names kept in the current activation, and the alias and macro tables.
#include <cstring>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

// Reads and assigns names whose value can depend on the running activation, and keeps the alias
// and macro tables. A name found in its slot of eval_env_slots has its value in an activation
// word, or for printlevel also in the name itself; a name with the environment prefix uses the
// activation's binding pairs below the top level; other names use their own value word. env_assign
// and name_value must agree on that routing. alias_define rebuilds the two substitution tables,
// which eval_macro_expand applies to statements and reverse_aliases to results.
// eval_env_slots_init must run first, once the predefined names exist.
Dag eval_env_slots[ENV_SLOTS];

namespace {

// Parallel tables: what statements get substituted, and what output gets substituted back.
Dag input_table;
// Entry k here belongs to entry k of input_table, so both tables are edited together and keep
// equal lengths.
Dag output_table;

bool is_toplevel(Word activation) { return eval_activation_word(activation, ACT_CALLER) == 0; }

// A number evaluates to itself: the value most names hold needs no call.
Dag evaluated_if(Dag v, bool evaluate, Dag* slot) {
  // Skipping the call leaves slot as the caller set it.
  if (!evaluate || dag_is_number(v)) return v;
  return eval_dag(v, slot);
}

// A ditto word not yet set is NULL.
Dag ditto_value(Word activation, ActivationWord w, bool evaluate, Dag* slot) {
  Word v = eval_activation_word(activation, w);
  return v == 0 ? NULL_DAG : evaluated_if(Dag(v), evaluate, slot);
}

// INTPOS or INTNEG of at most two digit words as a machine integer.
bool small_integer(Dag v, std::int32_t* out) {
  std::int64_t value;
  // Length counts the header word, so 3 means two digit words. The output is written only on
  // success.
  if (v.length() > 3 || !integer_to_i64(v, &value)) return false;
  *out = static_cast<std::int32_t>(value);
  return true;
}

// Accepts a procedure, or a name whose own value is one; the test looks one step deep and does not
// follow a chain of names.
bool holds_procedure(Dag v) {
  if (v.type() == PROC) return true;
  return v.type() == NAME && v[1] != 0 && v.op(1).type() == PROC;
}

// The _Env bindings of an activation: (NAME, value) pairs; returns the pair's value position.
std::uint32_t env_binding_position(Dag bindings, Dag name) {
  if (!bindings) return 0;
  // Names sit at odd words and values at even ones: with length 5 the loop tests words 3 and 1.
  // The signed index lets an empty sequence of length 1 start at -1 and fall through to 0, which
  // means not bound.
  for (std::int64_t i = static_cast<std::int64_t>(bindings.length()) - 2; i >= 1; i -= 2)
    if (bindings[static_cast<std::uint32_t>(i)] == name.ref) return static_cast<std::uint32_t>(i) + 1;
  return 0;
}

void assign_env_prefixed(Dag n, Dag v, bool unassign) {
  Word act = eval_current_activation();
  Word value = unassign ? 0 : v.ref;
  // At the top level the name's own value word is the binding, and activations without a pair for
  // the name fall back to it.
  if (is_toplevel(act)) {
    n[1] = value;
    dag_write_barrier(n);
    return;
  }
  Dag bindings(eval_activation_word(act, ACT_ENV_BINDINGS));
  if (!bindings) bindings = NULL_DAG;
  std::uint32_t position = env_binding_position(bindings, n);
  Dag copy;
  if (position == 0) {
    // A new pair goes in front: the name at word 1, its value at word 2, and the old pairs from
    // word 3 on.
    copy = new_dag_zeroed(bindings.length() + 2, TAG_EXPSEQ);
    copy[1] = n.ref;
    std::memcpy(copy.words() + 3, bindings.words() + 1, (bindings.length() - 1) * sizeof(Word));
    position = 2;
  } else {
    // The pair is changed in a copy, so whatever else still refers to the old sequence keeps its
    // bindings.
    copy = dag_copy(bindings);
  }
  // An unassigned name keeps its pair with value 0. That hides the top-level value, whereas a
  // missing pair would let it show through.
  copy[position] = value;
  eval_activation_word(act, ACT_ENV_BINDINGS) = copy.ref;
}

bool is_placeholder(Dag equation) { return equation.op(1) == equation.op(2) && dag_is_null_value(equation.op(1)); }

// Fills the side of a table pair that must not substitute anything, keeping the positions of the
// two tables aligned.
Dag placeholder() { return new_dag3(TAG_EQUATION, NULL_DAG.ref, NULL_DAG.ref); }

Dag table_from(const std::vector<Word>& entries) {
  if (entries.empty()) return NULL_DAG;
  Dag t = new_dag_zeroed(static_cast<std::uint32_t>(entries.size()) + 1, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < entries.size(); ++i) t[i + 1] = entries[i];
  return t;
}

// Gives an empty list both for a null reference and for NULL_DAG, the form table_from uses for an
// empty table.
std::vector<Word> entries_of(Dag table) {
  std::vector<Word> out;
  if (!table || dag_is_null_value(table)) return out;
  for (std::uint32_t i = 1; i < table.length(); ++i) out.push_back(table[i]);
  return out;
}

bool is_constant_for_alias(Dag d) { return dag_is_number(d) || d.type() == STRING; }

}  // namespace

bool eval_is_ditto_name(Dag name) { return eval_is_ditto(name); }

bool eval_is_environment_name(Dag name) {
  if (name.type() != NAME) return false;
  // Distinct names may share a slot number, so the slot's content must be compared with the name
  // itself.
  Dag in = eval_env_slots[eval_env_slot_of(name)];
  return in == name || eval_has_env_prefix(name);
}

void eval_env_slots_init() {
  for (Dag& s : eval_env_slots) s = DAG_NULLREF;
  for (PredefinedName n : {PN_PERCENT, PN_PERCENT2, PN_PERCENT3, PN_Digits, PN_Order, PN_mod,
                           PN_Testzero, PN_Normalizer, PN_printlevel, PN_index_newtable}) {
    // Each name needs a slot of its own: a later one landing on the same slot would replace the
    // earlier, which would then be treated as a plain name.
    Dag name = eval_predefined(n);
    eval_env_slots[eval_env_slot_of(name)] = name;
  }
  input_table = NULL_DAG;
  output_table = NULL_DAG;
}

void env_assign(Dag n, Dag v) {
  using namespace eval_messages;
  // Assigning a name to itself is how a caller asks for unassignment.
  bool unassign = v == n;
  Word act = eval_current_activation();
  if (eval_has_env_prefix(n)) return assign_env_prefixed(n, v, unassign);
  Dag slot = eval_env_slots[eval_env_slot_of(n)];
  if (slot != n) {
    n[1] = unassign ? 0 : v.ref;
    dag_write_barrier(n);
    return;
  }
  if (n == eval_predefined(PN_PERCENT)) {
    eval_activation_word(act, ACT_DITTO1) = v.ref;
  } else if (n == eval_predefined(PN_PERCENT2)) {
    eval_activation_word(act, ACT_DITTO2) = v.ref;
  } else if (n == eval_predefined(PN_PERCENT3)) {
    eval_activation_word(act, ACT_DITTO3) = v.ref;
  } else if (n == eval_predefined(PN_Digits)) {
    // The type test also rejects unassigning, since the value is then a NAME; Digits therefore has
    // a number in every activation where it was set here.
    if (v.type() != INTPOS || v.length() > 3 || integer_is_zero(v)) kernel_error(invalid_digits);
    std::int32_t digits = 0;
    small_integer(v, &digits);
    if (digits > FLOAT_DIGITS_MAX) kernel_error_fmt(digits_too_large, static_cast<long>(FLOAT_DIGITS_MAX));
    eval_activation_word(act, ACT_DIGITS) = v.ref;
  } else if (n == eval_predefined(PN_Order)) {
    if (!((v.type() == INTPOS && v.length() <= 3) || v == simpl_name_infinity)) kernel_error(invalid_order);
    eval_activation_word(act, ACT_ORDER) = v.ref;
  } else if (n == eval_predefined(PN_mod)) {
    if (v != eval_predefined(PN_mods) && v != eval_predefined(PN_modp)) kernel_error(invalid_mod);
    eval_activation_word(act, ACT_MOD) = v.ref;
  } else if (n == eval_predefined(PN_printlevel)) {
    std::int32_t level = 0;
    if (!small_integer(v, &level)) kernel_error(printlevel_word);
    // The activation holds a machine integer for quick tests by the evaluator, while the name
    // keeps the DAG that name_value returns.
    eval_activation_word(act, ACT_TRACE_LEVEL) = static_cast<Word>(level);
    n[1] = v.ref;
    dag_write_barrier(n);
  } else {
    ActivationWord w = n == eval_predefined(PN_Testzero)     ? ACT_TESTZERO
                       : n == eval_predefined(PN_Normalizer) ? ACT_NORMALIZER
                                                        : ACT_NEWTABLE;
    if (!unassign && !holds_procedure(v)) {
      kernel_error(w == ACT_TESTZERO     ? invalid_testzero
                   : w == ACT_NORMALIZER ? invalid_normalizer
                                         : invalid_newtable);
    }
    eval_activation_word(act, w) = unassign ? 0 : v.ref;
  }
}

Dag name_value(Dag n, bool evaluate, Dag* slot) {
  Word own = n[1];
  if (eval_has_env_prefix(n)) {
    Word act = eval_current_activation();
    if (is_toplevel(act)) return own == 0 ? n : evaluated_if(Dag(own), evaluate, slot);
    Dag bindings(eval_activation_word(act, ACT_ENV_BINDINGS));
    std::uint32_t position = env_binding_position(bindings, n);
    // Without a pair in this activation the top-level value in the name applies.
    if (position == 0) return own == 0 ? n : evaluated_if(Dag(own), evaluate, slot);
    Word bound = bindings[position];
    return bound == 0 ? n : evaluated_if(Dag(bound), evaluate, slot);
  }
  if (eval_env_slots[eval_env_slot_of(n)] != n || n == eval_predefined(PN_printlevel))
    return own == 0 ? n : evaluated_if(Dag(own), evaluate, slot);
  Word act = eval_current_activation();
  if (n == eval_predefined(PN_PERCENT)) return ditto_value(act, ACT_DITTO1, evaluate, slot);
  if (n == eval_predefined(PN_PERCENT2)) return ditto_value(act, ACT_DITTO2, evaluate, slot);
  if (n == eval_predefined(PN_PERCENT3)) return ditto_value(act, ACT_DITTO3, evaluate, slot);
  // Digits and Order are returned as stored, without evaluation, whatever the evaluate flag says.
  if (n == eval_predefined(PN_Digits)) return Dag(eval_activation_word(act, ACT_DIGITS));
  if (n == eval_predefined(PN_Order)) return Dag(eval_activation_word(act, ACT_ORDER));
  if (n == eval_predefined(PN_mod)) return eval_dag(Dag(eval_activation_word(act, ACT_MOD)), slot);
  ActivationWord w = n == eval_predefined(PN_Testzero)     ? ACT_TESTZERO
                     : n == eval_predefined(PN_Normalizer) ? ACT_NORMALIZER
                                                      : ACT_NEWTABLE;
  Word stored = eval_activation_word(act, w);
  return stored == 0 ? n : eval_dag(Dag(stored), slot);
}

Dag alias_define(Dag eqns, bool store_input, bool alias) {
  using namespace eval_messages;
  if (eqns.type() != EXPSEQ) eqns = new_dag2(TAG_EXPSEQ, eqns.ref);
  std::uint32_t count = eval_seq_count(eqns);
  if (count == 0) return output_table;
  // All equations are checked before either table is touched, so an error in a later one leaves
  // the earlier ones undefined too.
  for (std::uint32_t k = 1; k <= count; ++k) {
    Dag e = eqns.op(k);
    if (e.type() != EQUATION) kernel_error(equations_expected);
    if (alias && (is_constant_for_alias(e.op(1)) || is_constant_for_alias(e.op(2))))
      kernel_error(alias_constant);
  }
  std::vector<Word> in = entries_of(input_table);
  std::vector<Word> out = entries_of(output_table);
  for (std::uint32_t k = 1; k <= count; ++k) {
    Dag e = eqns.op(k);
    Dag l = e.op(1), r = e.op(2);
    std::size_t found = in.size();
    // An entry is identified by its left side in the input table, and the index found serves both
    // tables.
    for (std::size_t j = 0; j < in.size(); ++j)
      if (Dag(in[j]).op(1) == l) found = j;
    Dag in_entry = store_input ? e : placeholder();
    // The output side is reversed: alias a = b stores a = b for input and b = a for output.
    Dag out_entry = alias ? simpl_simplify(new_dag3(TAG_EQUATION, r.ref, l.ref)) : placeholder();
    if (found < in.size()) {
      // An equation such as a = a removes the definition of a from both tables; with no entry
      // present it does nothing.
      if (l == r) {
        in.erase(in.begin() + static_cast<std::ptrdiff_t>(found));
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(found));
      } else {
        in[found] = in_entry.ref;
        out[found] = out_entry.ref;
      }
    } else if (l != r) {
      in.push_back(in_entry.ref);
      out.push_back(out_entry.ref);
    }
  }
  input_table = table_from(in);
  output_table = table_from(out);
  return output_table;
}

Dag alias_list(bool alias) {
  std::vector<Word> in = entries_of(input_table);
  std::vector<Word> out = entries_of(output_table);
  if (in.empty()) return NULL_DAG;
  Dag list = new_dag_zeroed(static_cast<std::uint32_t>(in.size()) + 1, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < in.size(); ++i) {
    Dag o(out[i]);
    bool is_alias = !is_placeholder(o);
    // An alias has its name on the right of the reversed output equation, a macro on the left of
    // the input equation.
    Dag defined = is_alias ? o.op(2) : Dag(in[i]).op(1);
    // Entries of the other kind become NULL_DAG and are not dropped, so the result is as long as
    // the table until it is simplified.
    list[i + 1] = is_alias == alias && !dag_is_null_value(defined) ? defined.ref : NULL_DAG.ref;
  }
  return list;
}

Dag eval_alias_input_table() { return input_table; }
Dag eval_alias_output_table() { return output_table; }

Dag reverse_aliases(Dag d) {
  // No table before the evaluator starts: the parser may warn the front end earlier.
  if (!output_table || dag_is_null_value(output_table)) return d;
  // Macros do not show up in output, because their entries here only replace NULL by NULL.
  return subs_memo(output_table, d, false);
}

Dag eval_macro_expand(Dag s) {
  s = simpl_simplify(s);
  // Returned before substitution, so that existing definitions do not rewrite the names being
  // aliased.
  if (is_call_of(s, "alias")) return s;
  if (is_call_of(s, "macro")) {
    // A macro call is carried out here and the statement becomes NULL; the placeholder on the
    // output side makes it a one-way substitution.
    alias_define(s.op(2), true, false);
    return NULL_DAG;
  }
  if (dag_is_null_value(input_table)) return s;
  return simpl_simplify(subs_memo(input_table, s, true));
}

// Compares spelling and not identity, so any NAME with this text matches. A null d gives false.
bool is_name_text(Dag d, const char* text) {
  return d && d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0;
}

bool is_call_of(Dag d, const char* text) {
  return d && d.type() == FUNCTION && is_name_text(d.op(1), text);
}

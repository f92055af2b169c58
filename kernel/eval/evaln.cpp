// Evaluation to a name, concatenation of names and strings, and the name lists.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"

namespace {

using namespace eval_messages;

// Turns expressions into names, joins names and strings, and lists the names in the name table.
// eval_to_name follows locals and parameters through the frame until it meets something name-like,
// and passes concatenations to cat_names, which spreads over sequences and ranges and leaves a
// CATENATE where an operand is still symbolic. The snapshot held here is filled by
// eval_system_names_record, and anames_builtin uses it to leave out names that already had a value
// at start-up.
Dag system_names;  // HASHTAB keyed by the NAME, filled once when set-up ends

Dag sequence_of(const std::vector<Word>& refs) {
  Dag seq = new_dag_zeroed(dag_checked_length(refs.size() + 1), TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < refs.size(); ++i) seq[i + 1] = refs[i];
  return seq;
}

// The left operand's tag decides whether the result is a name or a string.
Dag intern_like(Dag a, const std::string& text) { return intern_symbol(text.c_str(), a.tag()); }

Dag cat_range(Dag x, Dag lo, Dag hi) {
  std::vector<Word> out;
  if (dag_is_integer(lo) && dag_is_integer(hi)) {
    std::int64_t a = integer_to_int(lo), b = integer_to_int(hi);
    // The size is checked before the loop, so a huge range fails before building any names. A
    // descending range passes and gives an empty sequence.
    if (b - a + 1 > static_cast<std::int64_t>(DAG_MAX_LENGTH)) kernel_error(object_too_large);
    for (std::int64_t d = a; d <= b; ++d)
      out.push_back(intern_like(x, std::string(names_symbol_text(x)) + std::to_string(d)).ref);
    return sequence_of(out);
  }
  bool chars = lo.type() == STRING && hi.type() == STRING && names_symbol_text(lo)[0] != 0 &&
               names_symbol_text(lo)[1] == 0 && names_symbol_text(hi)[0] != 0 && names_symbol_text(hi)[1] == 0;
  if (chars) {
    // Going through unsigned char keeps bytes above 127 positive, and the int counter lets the
    // loop end even when the last byte is 255.
    int a = static_cast<unsigned char>(names_symbol_text(lo)[0]);
    int b = static_cast<unsigned char>(names_symbol_text(hi)[0]);
    for (int c = a; c <= b; ++c)
      out.push_back(intern_like(x, std::string(names_symbol_text(x)) + static_cast<char>(c)).ref);
    return sequence_of(out);
  }
  // An end whose type is numbered above STRING may still become an integer or character, so the
  // concatenation stays unevaluated; other pairs of ends are an error.
  if (lo.type() > STRING || hi.type() > STRING) return new_dag3(TAG_CATENATE, x.ref, new_dag3(TAG_RANGE, lo.ref, hi.ref).ref);
  kernel_error(range_values);
}

}  // namespace

// Each pass either returns or replaces x by what it refers to. through_parameter changes nothing
// but the message, which then blames a formal parameter.
Dag eval_to_name(Dag x) {
  bool through_parameter = false;
  for (;;) {
    switch (x.type()) {
      case STRING: case NAME: case TABLE: case HFARRAY:
        return x;
      case TABLEREF: case FUNCTION: {
        Dag b = eval_to_name(x.op(1));
        gc_renew(b);
        // Only the base is taken as a name; the subscripts or arguments are fully evaluated, so
        // a[i] with i = 3 gives a[3] even when a[3] has a value.
        Dag i = x[2] ? simpl_simplify(eval_dag(x.op(2))) : NULL_DAG;
        Dag r = x;
        if (b != x.op(1) || i != x.op(2)) {
          r = dag_copy(x);
          r.set_op(1, b);
          r.set_op(2, i);
        }
        return simpl_simplify(r);
      }
      case DCOLON:
        x = x.op(1);
        continue;
      case CATENATE: {
        Dag l = eval_to_name(x.op(1));
        if (l != x.op(1)) gc_renew(l);
        Dag r = simpl_simplify(eval_dag(x.op(2)));
        return cat_names(l, r);
      }
      case EXPSEQ: {
        Dag r = x;
        for (std::uint32_t i = 1; i < x.length(); ++i) {
          Dag n = eval_to_name(x.op(i));
          if (n == x.op(i)) continue;
          if (r == x) r = dag_copy(x);
          r.set_op(i, n);
        }
        return simpl_simplify(r);
      }
      case LOCAL:
        x = eval_frame_refs(x);
        continue;
      case LEXICAL:
        // A negative index is treated like PARAM: the object was reached through a parameter.
        if (static_cast<std::int32_t>(x[1]) < 0) through_parameter = true;
        x = eval_frame_refs(x);
        continue;
      case PARAM:
        through_parameter = true;
        x = eval_frame_refs(x);
        continue;
      default:
        kernel_error(through_parameter ? formal_parameter : object_as_name);
    }
  }
}

Dag cat_two(Dag a, Dag b) {
  return intern_like(a, std::string(names_symbol_text(a)) + names_symbol_text(b));
}

Dag integer_to_name(Dag n) {
  std::string digits = integer_to_decimal(n);
  // The text starts at word 3 and takes four digits a word. Seven digits give 5 words, whose last
  // two hold 8 bytes, enough for the digits and a NUL; the extra word also leaves room for the NUL
  // when the digits fill their words exactly.
  Dag name = new_dag_zeroed(dag_checked_length(digits.size() / 4 + 4), TAG_NAME);
  name[2] = NULL_DAG.ref;
  // Zeroed words give the NUL and the padding to the word boundary.
  std::memcpy(name.words() + 3, digits.data(), digits.size());
  return name;
}

Dag cat_with_integer(Dag a, Dag n) {
  return intern_like(a, std::string(names_symbol_text(a)) + names_symbol_text(integer_to_name(n)));
}

Dag cat_names(Dag x, Dag y) {
  // A sequence on the left is spread first, so (a, b) joined with 1..2 gives a1, a2 and then b1,
  // b2.
  if (x.type() == EXPSEQ) {
    std::vector<Word> out;
    for (std::uint32_t i = 1; i < x.length(); ++i) out.push_back(cat_names(x.op(i), y).ref);
    return sequence_of(out);
  }
  if (!dag_is_symbol(x)) return new_dag3(TAG_CATENATE, x.ref, y.ref);
  if (y.type() == RANGE) {
    // A range with identical ends counts as its single end, even a symbolic one, so n..n is
    // handled like n.
    if (y.op(1) != y.op(2)) return cat_range(x, y.op(1), y.op(2));
    y = y.op(1);
  }
  if (dag_is_symbol(y)) return cat_two(x, y);
  if (dag_is_integer(y)) return cat_with_integer(x, y);
  if (y.type() == EXPSEQ) {
    std::vector<Word> out;
    // All elements are checked before any is joined, so a sequence with one symbolic element stays
    // unevaluated as a whole.
    for (std::uint32_t i = 1; i < y.length(); ++i) {
      Dag element = y.op(i);
      if (!dag_is_symbol(element) && !dag_is_integer(element)) return new_dag3(TAG_CATENATE, x.ref, y.ref);
    }
    for (std::uint32_t i = 1; i < y.length(); ++i) {
      Dag element = y.op(i);
      out.push_back((dag_is_symbol(element) ? cat_two(x, element) : cat_with_integer(x, element)).ref);
    }
    return sequence_of(out);
  }
  // The join goes to the head of the indexed name and the subscript is kept: a joined with b[1]
  // gives ab[1]. The recursion handles b[1][2] the same way.
  if (y.type() == TABLEREF && (y.op(1).type() == NAME || y.op(1).type() == TABLEREF))
    return new_dag3(TAG_TABLEREF, cat_names(x, y.op(1)).ref, y[2]);
  return new_dag3(TAG_CATENATE, x.ref, y.ref);
}

Dag cat_builtin(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  if (n == 0) return intern_name("");
  std::string text;
  // The arguments must all be names or strings here; eval_cat_call makes sure of that before
  // calling.
  for (std::uint32_t i = 1; i <= n; ++i) text += names_symbol_text(args.op(i));
  return intern_like(args.op(1), text);
}

Dag eval_cat_call(Dag args) {
  std::uint32_t n = eval_seq_count(args);
  bool all_symbols = true;
  for (std::uint32_t i = 1; i <= n; ++i) all_symbols = all_symbols && dag_is_symbol(args.op(i));
  if (all_symbols) return cat_builtin(args);
  Dag s = n >= 1 && args.op(1).type() == STRING ? intern_string("") : intern_name("");
  // The arguments are nested to the left, so eval_to_name joins them in order and the kind of the
  // first symbol carries through to the result.
  for (std::uint32_t i = 1; i <= n; ++i) s = new_dag3(TAG_CATENATE, s.ref, args[i]);
  return eval_to_name(s);
}

Dag eval_system_names_table() { return system_names; }

void eval_system_names_record() {
  Dag table = name_table_dag();
  system_names = hashtab_new(UNIQUE_TABLE_BUCKETS);
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    Word bucket = table[b];
    if (bucket == 0) continue;
    // Pairs follow the bucket's header word, with the name in the second word; a zero first word
    // ends the bucket.
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2) {
      Dag name(dag_base[pair + 1]);
      // A name whose value is itself is unassigned and is not recorded.
      if (name_value(name, false, nullptr) != name) hashtab_add(name.ref, name.ref, system_names);
    }
  }
}

Dag anames_builtin(bool assigned, Dag type) {
  Dag table = name_table_dag();
  std::vector<Word> out;
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    Word bucket = table[b];
    if (bucket == 0) continue;
    for (Word pair = bucket + 1; dag_base[pair] != 0; pair += 2) {
      Dag r(dag_base[pair + 1]);
      Dag v = name_value(r, false, nullptr);
      // With a type, the names whose value has that type are listed, system names included;
      // assigned is then ignored.
      if (type) {
        if (v == r || eval_is_ditto_name(r)) continue;
        if (struct_type_test(v, type)) out.push_back(r.ref);
        continue;
      }
      // The table is null until set-up has recorded it, and no name is left out before then.
      if (system_names && hashtab_find(r.ref, system_names) != HASH_ABSENT) continue;
      if (assigned ? v != r : v == r) out.push_back(r.ref);
    }
  }
  return sequence_of(out);
}

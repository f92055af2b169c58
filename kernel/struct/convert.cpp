// convert: the conversions the kernel knows itself (sums and products, polynomials, byte lists,
// names and strings), every other target through the library's "convert/" procedures; and
// frontend, which hands a procedure for polynomials an expression whose other parts are frozen
// into placeholder names.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/series.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/messages.h"
#include "kernel/struct/struct.h"
#include "kernel/struct/struct_internal.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace struct_messages;

// ---- convert ----

// The operands of e as one SUM (coefficients 1) or PROD (exponents 1); e itself when it is a
// number or has one operand.
Dag to_sum_or_product(Dag e, Word tag) {
  if (e.type() == SERIES) e = series_to_sum(e);
  if (dag_is_number(e)) return e;
  std::uint32_t n = expr_nops(e);
  if (n == 0) return make_integer(tag == TAG_PROD ? 1 : 0);
  if (n == 1) return op_select(1, e);
  GcRoot held(e);
  Dag r = new_dag_zeroed(dag_checked_length(2 * std::uint64_t{n} + 1), tag);
  GcRoot result(r);
  for (std::uint32_t i = 1; i <= n; ++i) {
    r.set_op(2 * i - 1, op_select(i, e));
    r.set_op(2 * i, make_integer(1));
  }
  return simpl_simplify(r);
}

Dag to_polynom(Dag e) {
  error_check_recursion_depth();
  if (e.type() == SERIES) {
    std::uint32_t len = e.length();
    if (len >= 4 && e.op(len - 2) == toplevel_order_term_one) e = dag_copy_without(e, len - 2, 2);
    return series_to_sum(e);
  }
  std::uint32_t t = e.type();
  if (t <= NAME || t >= TABLE || t == LOCAL || t == PARAM || t == LEXICAL) return e;
  Dag o = eval_predefined(PN_O);
  if (!has_subexpr(e, o)) return e;
  if (t == FUNCTION && e.op(1) == o) return make_integer(0);
  GcRoot result(dag_copy(e));
  for (std::uint32_t i = 1; i < e.length(); ++i)
    if (e[i] != 0) Dag(result).set_op(i, to_polynom(e.op(i)));
  return simpl_simplify(result);
}

// A NAME or STRING as its character codes, each byte as a signed value; a list of codes as the
// STRING up to the first that is no character.
Dag bytes_conversion(Dag e) {
  if (dag_is_symbol(e)) {
    const char* text = names_symbol_text(e);
    std::vector<Word> codes;
    for (const char* p = text; *p != '\0'; ++p) codes.push_back(make_integer(static_cast<signed char>(*p)).ref);
    return simpl_simplify(new_dag2(TAG_LIST, struct_expseq_of(codes).ref));
  }
  if (e.type() != LIST) kernel_error(convert_bytes_object);
  std::string text;
  Dag seq = e.op(1);
  for (std::uint32_t i = 1; i <= struct_seq_size(seq); ++i) {
    Dag x = struct_seq_at(seq, i);
    if (x.shape() != SHAPE_ONE_WORD_INTPOS || x[1] > 255) break;
    text.push_back(static_cast<char>(x[1]));
  }
  return intern_string(text.c_str());
}

Dag convert(Dag e, Dag form, Dag args) {
  const char* t = names_symbol_text(form);
  if (std::strcmp(t, "*") == 0) return to_sum_or_product(e, TAG_PROD);
  if (std::strcmp(t, "+") == 0) return to_sum_or_product(e, TAG_SUM);
  if (std::strcmp(t, "polynom") == 0) return to_polynom(e);
  if (std::strcmp(t, "bytes") == 0) return bytes_conversion(e);
  if ((std::strcmp(t, "name") == 0 || std::strcmp(t, "symbol") == 0) && e.type() == STRING)
    return intern_name(names_symbol_text(e));
  if (std::strcmp(t, "string") == 0 && e.type() == NAME) return intern_string(names_symbol_text(e));
  if (std::strcmp(t, "array") == 0) {
    Dag h = e.type() == NAME ? name_value(e, false, nullptr) : e;
    if (h.type() == HFARRAY) return hfarray_to_array(DAG_NULLREF, h);
  }
  Dag r = call_extension("convert/", form, args);
  if (!r || dag_is_null_value(r)) kernel_error(unable_to_convert);
  return r;
}

}  // namespace

Dag builtin_convert(BuiltinCall& c) {
  Dag form = c.args.op(2);
  if (form.type() != NAME) builtin_argument_error(c);
  std::uint32_t n = eval_seq_count(c.args);
  Dag e = c.args.op(1);
  std::vector<Word> rest{e.ref};
  for (std::uint32_t i = 3; i <= n; ++i) rest.push_back(c.args[i]);
  GcRoot args(simpl_simplify(struct_expseq_of(rest)));
  if (n > 2) e = args;
  return convert(e, form, args);
}

namespace {

// ---- frontend ----

struct Freezer {
  Dag proc;                    // frontend's PROC, whose remember table keeps the placeholders
  Dag types;                   // SET of the accepted types
  Dag keep;                    // SET of what stays, or null
  std::vector<Word> frozen;    // (expression, placeholder) pairs in the order frozen
};

// A private NAME that prints as O and is no other name.
Dag placeholder_name() {
  Dag name = new_dag_zeroed(4, TAG_NAME);
  name[2] = NULL_DAG.ref;
  std::memcpy(name.words() + 3, "O", 1);
  return name;
}

Dag placeholder_for(Freezer& z, Dag e) {
  Dag p = remember_lookup(z.proc, e);
  if (!p) {
    p = placeholder_name();
    remember_store(z.proc, e, p);
  }
  z.frozen.push_back(e.ref);
  z.frozen.push_back(p.ref);
  return p;
}

bool is_kept(const Freezer& z, Dag e) {
  if (!z.keep) return false;
  Dag seq = z.keep.op(1);
  for (std::uint32_t i = 1; i <= struct_seq_size(seq); ++i)
    if (struct_seq_at(seq, i) == e) return true;
  return false;
}

bool of_accepted_type(const Freezer& z, Dag e) {
  Dag seq = z.types.op(1);
  for (std::uint32_t i = 1; i <= struct_seq_size(seq); ++i)
    if (struct_type_test(e, struct_seq_at(seq, i))) return true;
  return false;
}

Dag freeze(Freezer& z, Dag e);

// A copy of e with each operand frozen (the arguments of a call one by one), simplified.
Dag freeze_operands(Freezer& z, Dag e) {
  GcRoot result(dag_copy(e));
  std::uint32_t step = e.type() == SUM || e.type() == PROD ? 2 : 1;
  for (std::uint32_t i = 1; i < e.length(); i += step) {
    Dag x = e.op(i);
    if (!x) continue;
    if (x.type() == EXPSEQ) {
      GcRoot seq(dag_copy(x));
      for (std::uint32_t k = 1; k < x.length(); ++k) Dag(seq).set_op(k, freeze(z, x.op(k)));
      Dag(result).set_op(i, seq);
    } else {
      Dag(result).set_op(i, freeze(z, x));
    }
  }
  return simpl_simplify(result);
}

Dag freeze(Freezer& z, Dag e) {
  error_check_recursion_depth();
  std::uint32_t t = e.type();
  if ((t == NAME && !is_constant(e)) || dag_is_number(e) || t == STRING || t == TABLEREF) return e;
  for (std::size_t i = 0; i < z.frozen.size(); i += 2)
    if (z.frozen[i] == e.ref) return Dag(z.frozen[i + 1]);
  if (is_kept(z, e)) return e;
  if (t == PROD && e.length() == 3) {
    Dag k = e.op(2);
    if (dag_is_integer(k)) return freeze_operands(z, e);
    if (k.type() == RATIONAL && !(k.op(1).shape() == SHAPE_ONE_WORD_INTPOS && k.op(1)[1] == 1)) {
      Dag root = simpl_simplify(new_dag3(TAG_PROD, e[1], number_power_int(k.op(2), -1).ref));
      Dag r = freeze(z, root);
      return simpl_simplify(new_dag3(TAG_PROD, r.ref, k[1]));
    }
  }
  if (of_accepted_type(z, e) || (z.keep && struct_has_any(e, z.keep))) return freeze_operands(z, e);
  return placeholder_for(z, e);
}

// The default accepted types: sums and products stay transparent.
Dag default_types() {
  return simpl_simplify(new_dag2(TAG_SET, new_dag3(TAG_EXPSEQ, eval_predefined(PN_plus).ref, eval_predefined(PN_times).ref).ref));
}

}  // namespace

Dag builtin_frontend(BuiltinCall& c) {
  std::uint32_t n = eval_seq_count(c.args);
  Dag f = c.args.op(1), list = c.args.op(2);
  if (list.type() != LIST) builtin_argument_error(c);
  Freezer z{c.proc, DAG_NULLREF, DAG_NULLREF, {}};
  bool plain = true;  // no third argument, or an empty list
  if (n == 3) {
    Dag third = c.args.op(3);
    if (third.type() != LIST) builtin_argument_error(c);
    Dag spec = third.op(1);
    std::uint32_t m = struct_seq_size(spec);
    if (m >= 1) {
      if (struct_seq_at(spec, 1).type() != SET) builtin_argument_error(c);
      z.types = struct_seq_at(spec, 1);
      plain = false;
    }
    if (m >= 2) {
      if (struct_seq_at(spec, 2).type() != SET) builtin_argument_error(c);
      z.keep = struct_seq_at(spec, 2);
    }
  }
  GcRoot types(z.types ? z.types : default_types());
  z.types = types;
  Dag given = list.op(1);
  std::vector<Word> args;
  for (std::uint32_t i = 1; i <= struct_seq_size(given); ++i) {
    Dag a = struct_seq_at(given, i);
    bool pass = plain && is_polynomial(0, a, DAG_NULLREF, PolyDomain::numeric);
    args.push_back(pass ? a.ref : freeze(z, a).ref);
  }
  GcRoot held(struct_expseq_of(args));
  std::vector<Word> equations;
  for (std::size_t i = 0; i < z.frozen.size(); i += 2)
    equations.push_back(new_dag3(TAG_EQUATION, z.frozen[i + 1], z.frozen[i]).ref);
  GcRoot eqs(struct_expseq_of(equations));
  Dag r = struct_call_quoted(f, held);
  if (equations.empty()) return r;
  return simpl_simplify(struct_subs(eqs, r));
}


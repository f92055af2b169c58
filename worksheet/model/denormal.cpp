// denormal: the kernel's normal-form products turned into the quotients, roots and powers that
// the formatter shows.
#include "worksheet/model/denormal.h"

#include "kernel/arena/arena.h"
#include "kernel/core/dag_refs.h"
#include "kernel/core/dag_services.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"

namespace {

constexpr std::uint32_t DENORMAL_BUCKETS = 256;
// Deeper expressions are left as they are: the formatter refuses them as too large anyway.
constexpr int DENORMAL_MAX_DEPTH = 3000;

constexpr const char* INVALID_PROD_DENOMINATOR = "denormal - invalid PROD object, 1";
constexpr const char* INVALID_PROD_MIXED = "denormal - invalid PROD object, 3";
constexpr const char* INVALID_ATOM = "denormal - invalid atom";

// What one call keeps; left over by an abandoned call, it is released by the next.
HTable* dag_table = nullptr;       // "denormal dag table": given DAG -> display form
HTable* powerdag_table = nullptr;  // "denormal powerdag table": (factor, exponent) -> node
Arena* powerdag_area = nullptr;    // "denormal powerdag area": the two-word keys
const char* last_failure = nullptr;

struct Inconsistent {
  const char* message;
};

void release_tables() {
  if (dag_table != nullptr) htable_destroy(dag_table);
  if (powerdag_table != nullptr) htable_destroy(powerdag_table);
  if (powerdag_area != nullptr) arena_destroy(powerdag_area);
  dag_table = nullptr;
  powerdag_table = nullptr;
  powerdag_area = nullptr;
}

struct Tables {
  Tables() {
    release_tables();
    dag_table = htable_create(int_key_hash, int_key_equal, DENORMAL_BUCKETS, "denormal dag table");
    powerdag_table = htable_create(pair_hash, pair_equal, DENORMAL_BUCKETS, "denormal powerdag table");
    powerdag_area = arena_create(0, "denormal powerdag area");
    if (dag_table == nullptr || powerdag_table == nullptr || powerdag_area == nullptr) {
      release_tables();
      throw ZOutOfMemory();
    }
  }
  ~Tables() { release_tables(); }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  static std::uint32_t pair_hash(HKey key, std::uint32_t n) {
    const ArenaWord* pair = reinterpret_cast<const ArenaWord*>(key);
    return (int_key_hash(pair[0], n) + int_key_hash(pair[1], n)) % n;
  }
  static int pair_equal(HKey stored, HKey key) {
    const ArenaWord* a = reinterpret_cast<const ArenaWord*>(stored);
    const ArenaWord* b = reinterpret_cast<const ArenaWord*>(key);
    return a[0] == b[0] && a[1] == b[1];
  }
};

bool is_negative_integer(Dag d) { return d.type() == INTNEG; }

// A pair goes to the denominator when its exponent is a negative number.
bool is_denominator_exponent(Dag exponent) {
  switch (exponent.type()) {
    case INTNEG: return true;
    case RATIONAL:
    case FLOAT: return is_negative_integer(exponent.op(1));
    default: return false;
  }
}

Dag negated_integer(Dag integer) {
  if (!is_negative_integer(integer)) throw Inconsistent{INVALID_ATOM};
  Dag copy = dag_copy(integer);
  copy.header() = (copy.header() & ~HDR_TYPE_MASK) | TAG_INTPOS;
  return copy;
}

// invalid_prod: the message for a denominator exponent of another type.
Dag negated_exponent(Dag exponent, const char* invalid_prod) {
  switch (exponent.type()) {
    case INTNEG: return negated_integer(exponent);
    case RATIONAL: return new_dag3(TAG_RATIONAL, negated_integer(exponent.op(1)).ref, exponent[2]);
    case FLOAT: return new_float(negated_integer(exponent.op(1)), exponent.op(2));
    default: throw Inconsistent{invalid_prod};
  }
}

bool is_one_half(Dag d) {
  return d.type() == RATIONAL && integer_is_one(d.op(1)) && d.op(2).shape() == SHAPE_ONE_WORD_INTPOS &&
         d.op(2)[1] == 2;
}

Dag converted(Dag d, int depth);

// A product of pairs made display-ready: powers as nodes of their own with exponent 1.
Dag tidied(Dag prod) {
  if (prod.length() == 3 && integer_is_one(prod.op(2))) return prod.op(1);
  for (std::uint32_t i = 1; i + 1 < prod.length(); i += 2) {
    Dag factor = prod.op(i);
    Dag exponent = prod.op(i + 1);
    ArenaWord key[2] = {factor.ref, exponent.ref};
    HKey stored = 0;
    if (htable_find(powerdag_table, reinterpret_cast<HKey>(key), &stored)) {
      prod.set_op(i, Dag(static_cast<Word>(stored)));
      prod.set_op(i + 1, ws_constants.one);
      continue;
    }
    Dag node;
    if (is_one_half(exponent)) {
      node = new_dag3(TAG_FUNCTION, intern_name("sqrt").ref, new_dag2(TAG_EXPSEQ, factor.ref).ref);
    } else if (!integer_is_one(exponent)) {
      node = new_dag3(TAG_POWER, factor.ref, exponent.ref);
    } else {
      continue;
    }
    prod.set_op(i, node);
    prod.set_op(i + 1, ws_constants.one);
    auto* saved = static_cast<ArenaWord*>(arena_alloc(powerdag_area, 2));
    if (saved == nullptr) throw ZOutOfMemory();
    saved[0] = key[0];
    saved[1] = key[1];
    htable_insert(powerdag_table, reinterpret_cast<HKey>(saved), node.ref);
  }
  return prod;
}

// A new PROD of the chosen pairs, factors converted, exponents negated for the denominator.
Dag part_of(Dag prod, bool denominator, std::uint32_t pairs, int depth, const char* invalid_prod) {
  Dag part = new_dag_zeroed(2 * pairs + 1, TAG_PROD);
  std::uint32_t k = 1;
  for (std::uint32_t i = 1; i + 1 < prod.length(); i += 2) {
    Dag exponent = prod.op(i + 1);
    if (is_denominator_exponent(exponent) != denominator) continue;
    part.set_op(k, converted(prod.op(i), depth));
    part.set_op(k + 1, denominator ? negated_exponent(exponent, invalid_prod) : exponent);
    k += 2;
  }
  return part;
}

Dag quotient(Dag numerator, Dag denominator) {
  return new_dag5(TAG_PROD, numerator.ref, ws_constants.one.ref, denominator.ref,
                  ws_constants.minus_one.ref);
}

Dag converted_prod(Dag prod, int depth) {
  std::uint32_t numerators = 0, denominators = 0;
  for (std::uint32_t i = 1; i + 1 < prod.length(); i += 2)
    ++(is_denominator_exponent(prod.op(i + 1)) ? denominators : numerators);
  // A factor without its exponent: no product the kernel makes, or a file holds, is read so.
  if (prod.length() % 2 == 0)
    throw Inconsistent{numerators == 0 ? INVALID_PROD_DENOMINATOR : INVALID_PROD_MIXED};
  if (denominators == 0) {
    Dag copy = dag_copy(prod);
    for (std::uint32_t i = 1; i + 1 < copy.length(); i += 2) copy.set_op(i, converted(prod.op(i), depth));
    tidied(copy);
    return copy;
  }
  if (numerators == 0)
    return quotient(ws_constants.one,
                    tidied(part_of(prod, true, denominators, depth, INVALID_PROD_DENOMINATOR)));
  Dag n = part_of(prod, false, numerators, depth, INVALID_PROD_MIXED);
  Dag d = part_of(prod, true, denominators, depth, INVALID_PROD_MIXED);
  return quotient(tidied(n), tidied(d));
}

// A copy of d with the chosen operands converted, made only when one of them changes.
template <typename Chosen>
Dag converted_operands(Dag d, int depth, Chosen chosen) {
  Dag copy;
  for (std::uint32_t i = 1; i < d.length(); ++i) {
    if (!chosen(i) || !d.op(i)) continue;
    Dag operand = converted(d.op(i), depth);
    if (operand == d.op(i)) continue;
    if (!copy) copy = dag_copy(d);
    copy.set_op(i, operand);
  }
  return copy ? copy : d;
}

Dag converted(Dag d, int depth) {
  if (++depth > DENORMAL_MAX_DEPTH) return d;
  switch (d.type()) {
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME:
    case LOCAL: case PARAM: case LEXICAL: case HFARRAY:
      return d;
    default: break;
  }
  HKey known = 0;
  if (htable_find(dag_table, d.ref, &known)) return Dag(static_cast<Word>(known));
  Dag result;
  if (d.type() == PROD) {
    result = converted_prod(d, depth);
  } else if (d.type() == SERIES) {
    // The expansion point and the coefficients; the exponents stay.
    result = converted_operands(d, depth, [](std::uint32_t i) { return i == 1 || i % 2 == 0; });
  } else if (dag_refs_of(d.type()) == DagRefs::operands || dag_refs_of(d.type()) == DagRefs::hashtab) {
    result = converted_operands(d, depth, [](std::uint32_t) { return true; });
  } else if (dag_refs_of(d.type()) == DagRefs::hash) {
    // A table's pairs run up to the first empty key.
    std::uint32_t end = 1;
    while (end + 1 < d.length() && d[end] != 0) end += 2;
    result = converted_operands(d, depth, [end](std::uint32_t i) { return i < end; });
  } else {
    result = d;
  }
  if (result != d) htable_insert(dag_table, d.ref, result.ref);
  return result;
}

}  // namespace

Dag denormal(Dag expression) {
  last_failure = nullptr;
  if (!expression) return expression;
  try {
    Tables tables;
    return converted(expression, 0);
  } catch (const Inconsistent& fault) {
    last_failure = fault.message;
    showError(fault.message);
    return Dag();
  }
}

const char* denormal_failure() { return last_failure; }

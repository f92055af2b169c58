// The simplifier's driver: the simplification table, equality of candidates, the rule table.
#include "kernel/simpl/simplify.h"

#include <algorithm>
#include <vector>

#include "kernel/core/dag_services.h"  // dag_canonical
#include "kernel/core/errors.h"
#include "kernel/core/limits.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/simpl/simpl_internal.h"

using namespace simpl;

Dag simpl_table;
Dag simpl_imaginary_unit;
Dag simpl_one_half;
Dag simpl_name_infinity;
Dag simpl_name_FAIL;
Dag simpl_name_true;
Dag simpl_name_false;
Dag simpl_name_factorial;
Dag simpl_name_Float;
Dag simpl_name_O;
Dag simpl_name_row;
Dag simpl_name_column;


namespace {

constexpr std::uint32_t COLLECTOR_MARK_LOW = 254;  // generations 254, 255 are mark values
// Pairs from which the multiset comparison sorts instead of searching.
constexpr std::uint32_t MULTISET_SORT_PAIRS = 25;

void mark_simplified(Dag d) { d.header() |= HDR_SIMPLIFIED; }

std::uint32_t generation_of(Dag d) { return d.header() >> 24; }

void set_generation(Dag d, std::uint32_t g) {
  d.header() = (d.header() & ~HDR_GENERATION_MASK) | (g << 24);
}

// A stored DAG found equal to a new one lives at least as long as the new reference.
void adopt_generation(Dag stored, Dag fresh) {
  const std::int32_t* depth = storage_state.lowest_depth;
  std::uint32_t adopt = generation_of(fresh);
  if (adopt >= COLLECTOR_MARK_LOW || depth[adopt] == 0)
    adopt = storage_state.current_generation >> 24;
  std::uint32_t own = generation_of(stored);
  if (own < COLLECTOR_MARK_LOW && depth[own] != 0 && depth[own] <= depth[adopt]) return;
  if (storage_renew_old(stored, adopt)) return;
  set_generation(stored, adopt);
}

// Pairs of a and b (same length) as multisets.
bool same_pairs(Dag a, Dag b) {
  std::uint32_t len = a.length();
  std::uint32_t pairs = (len - 1) / 2;
  if (pairs < MULTISET_SORT_PAIRS) {
    for (std::uint32_t i = 1; i + 1 < len; i += 2) {
      std::uint32_t matches = 0;
      for (std::uint32_t j = 1; j + 1 < len; j += 2)
        if (a[i] == b[j] && a[i + 1] == b[j + 1]) ++matches;
      if (matches != 1) return false;
    }
    return true;
  }
  std::vector<std::uint64_t> pa, pb;
  pa.reserve(pairs);
  pb.reserve(pairs);
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    pa.push_back(static_cast<std::uint64_t>(a[i]) << 32 | a[i + 1]);
    pb.push_back(static_cast<std::uint64_t>(b[i]) << 32 | b[i + 1]);
  }
  std::sort(pa.begin(), pa.end());
  std::sort(pb.begin(), pb.end());
  // The stored DAG is canonical: its pairs are distinct, so equal multisets need no repeats.
  return pa == pb && std::adjacent_find(pa.begin(), pa.end()) == pa.end();
}

constexpr bool is_statement_type(std::uint32_t t) { return t >= ASSIGN && t <= STOP; }

// Where a search of the table ended: the bucket searched and the word index of its first free
// pair (0 when the key's bucket does not exist yet).
struct TableSpot {
  Word bucket = 0;
  HashPair free_pair = 0;
};

// The stored DAG with signature s equal to e, or null. One pass over the bucket both searches it
// and finds where a new pair would go.
Dag table_lookup(Word s, Dag e, TableSpot* spot) {
  Word bucket = simpl_table[hashtab_bucket_index(s, simpl_table.length() - 1) + 1];
  if (bucket == 0) return Dag();
  Word p = bucket + 1;
  for (; hashpair_key(p) != 0; p += 2) {
    if (hashpair_key(p) != s) continue;
    Dag stored(hashpair_value(p));
    if (simpl_same(stored, e)) return stored;
  }
  *spot = TableSpot{bucket, p};
  return Dag();
}

void table_enter(Word s, Dag e) {
  hashtab_add(s, e.ref, simpl_table);
  mark_simplified(e);
}

// table_enter right after a failed table_lookup that found the spot: while the bucket still has
// its spare last pair, the new pair goes where hashtab_add would put it, without a second search.
void table_enter_at(Word s, Dag e, const TableSpot& spot) {
  Dag bucket(spot.bucket);
  std::uint32_t len = spot.bucket != 0 ? bucket.length() : 0;
  if (len < 5 || bucket[len - 4] != 0) return table_enter(s, e);
  hashpair_key(spot.free_pair) = s;
  hashpair_value(spot.free_pair) = e.ref;
  // A partial collection prunes only the pairs stored since the last one.
  hashtab_write_barrier(simpl_table, hashtab_bucket_index(s, simpl_table.length() - 1) + 1,
                        spot.free_pair - spot.bucket);
  mark_simplified(e);
}

// Integers, strings, names and the like are canonical as they are.
Dag enter_as_is(Dag e) {
  table_enter(dag_signature(e), e);
  return e;
}

// Procedures and statements are marked but never shared through the table.
Dag mark_only(Dag e) {
  mark_simplified(e);
  return e;
}

// Every operand word of these types is a reference or 0: their own rules come with the layer
// that owns them, and until then the operands are simplified and the node made unique.
Dag simplify_operands(Dag e) {
  simplify_operand_words(e);
  return simpl_enter(e);
}

constexpr SimplRule rule_for(std::uint32_t t) {
  switch (t) {
    case INTNEG: case INTPOS: case STRING: case NAME: case LOCAL: case PARAM: case LEXICAL:
    case TABLE: case HFARRAY:
      return enter_as_is;
    case SUM: return simplify_sum;
    case PROD: return simplify_prod;
    case POWER: return simplify_power;
    case PROC: return simplify_proc;
    case EXPSEQ: return simplify_expseq;
    case ASSIGN: return simplify_assign;
    case FOR: return simplify_for;
    case IF: return simplify_if;
    case STATSEQ: return simplify_statseq;
    case READ: case SAVE: case STOP: return simplify_plain_statement;
    case AND: case NOT: case OR: return simplify_boolean;
    case SET: return simplify_set;
    case FUNCTION: return simplify_function;
    case SERIES: return simplify_series;
    case FLOAT: return simplify_float;
    default:
      break;
  }
  if (is_statement_type(t)) return mark_only;
  if (t >= HASH) return enter_as_is;
  return simplify_operands;
}

// The rule of each type id, every slot named here.
struct RuleTable {
  SimplRule rules[SIMPL_TYPE_COUNT + 1] = {};
  constexpr RuleTable() {
    for (std::uint32_t t = 1; t <= SIMPL_TYPE_COUNT; ++t) rules[t] = rule_for(t);
  }
};
constexpr RuleTable RULES;

}  // namespace

void simpl::simplify_operand_words(Dag e) {
  std::uint32_t len = e.length();
  for (std::uint32_t i = 1; i < len; ++i)
    if (e[i] != 0) e.set_op(i, simpl_simplify(e.op(i)));
}

void simpl_table_fit_load() {
  if (!simpl_table) return;
  std::uint32_t buckets = simpl_table.length() - 1;
  if (buckets >= SIMPL_TABLE_BUCKETS_MAX) return;
  std::uint32_t pairs = hashtab_count(simpl_table);
  if (pairs <= SIMPL_TABLE_LOAD_MAX * buckets) return;
  std::uint32_t more = buckets;
  while (more < SIMPL_TABLE_BUCKETS_MAX && pairs > SIMPL_TABLE_LOAD_MAX * more) more *= 4;
  if (more > SIMPL_TABLE_BUCKETS_MAX) more = SIMPL_TABLE_BUCKETS_MAX;
  Dag old = simpl_table;
  Dag spread = hashtab_new(more);
  for (std::uint32_t i = 1; i <= buckets; ++i) {
    Word bucket = old[i];
    if (bucket == 0) continue;
    for (Word pair = bucket + 1; hashpair_key(pair) != 0; pair += 2)
      hashtab_add(hashpair_key(pair), hashpair_value(pair), spread);
  }
  simpl_table = spread;
  hashtab_clear(old, true);
  dag_free(old, static_cast<std::int32_t>(old.length()));
}

void simpl_init() {
  if (!simpl_table) {
    simpl_table = hashtab_new(SIMPL_TABLE_BUCKETS);
    table_enter(dag_signature(NULL_DAG), NULL_DAG);
    std::uint32_t count = 0;
    const Dag* shared = integer_shared_objects(&count);
    for (std::uint32_t k = 0; k < count; ++k) table_enter(dag_signature(shared[k]), shared[k]);
    simpl_one_half = simpl_simplify(number_multiply(int_one(), number_power_int(make_integer(2), -1)));
    // Built by hand: the product rule would turn (-1)^(1/2) into this very object.
    Dag unit = new_dag3(TAG_PROD, int_minus_one().ref, simpl_one_half.ref);
    table_enter(dag_signature(unit), unit);
    simpl_imaginary_unit = unit;
  }
  simpl_name_infinity = simpl_simplify(intern_name("infinity"));
  simpl_name_FAIL = simpl_simplify(intern_name("FAIL"));
  simpl_name_true = simpl_simplify(intern_name("true"));
  simpl_name_false = simpl_simplify(intern_name("false"));
  simpl_name_factorial = simpl_simplify(intern_name("factorial"));
  simpl_name_Float = simpl_simplify(intern_name("Float"));
  simpl_name_O = simpl_simplify(intern_name("O"));
  simpl_name_row = simpl_simplify(intern_name("row"));
  simpl_name_column = simpl_simplify(intern_name("column"));
}

Dag simpl_simplify(Dag e) {
  if (!e || e.simplified()) return e;
  error_check_recursion_depth();
  Word s = dag_signature(e);
  TableSpot spot;
  if (Dag stored = table_lookup(s, e, &spot)) return stored;
  std::uint32_t t = e.type();
  if (t < 1 || t > SIMPL_TYPE_COUNT) kernel_error_fmt(simpl_messages::no_rule_for_type, "untyped");
  SimplRule rule = RULES.rules[t];
  if (rule == enter_as_is) {
    table_enter_at(s, e, spot);
    return e;
  }
  return rule(e);
}

Dag dag_canonical(Dag expression) { return simpl_simplify(expression); }

Dag simpl_enter(Dag r) {
  if (r.simplified()) return r;
  Word s = dag_signature(r);
  TableSpot spot;
  if (Dag stored = table_lookup(s, r, &spot)) return stored;
  table_enter_at(s, r, spot);
  return r;
}

int simpl_same(Dag a, Dag b) {
  if (a == b) return 1;
  if (a.shape() != b.shape()) return 0;
  std::uint32_t t = a.type();
  if (t == PROC || is_statement_type(t)) return 0;
  std::uint32_t len = a.length();
  bool equal = true;
  for (std::uint32_t i = 1; i < len; ++i)
    if (a[i] != b[i]) {
      equal = false;
      break;
    }
  if (!equal) {
    if (t != SUM && t != PROD) return 0;
    if (!same_pairs(a, b)) return 0;
  }
  adopt_generation(a, b);
  return 1;
}

Dag flatten_pairs(Dag d, PairKind kind, std::uint32_t from) {
  std::uint32_t len = d.length();
  auto splices = [&](std::uint32_t i) {
    Dag t = d.op(i);
    if (!t || t.length() < 3) return false;
    if (kind == PairKind::sum) return t.type() == SUM;
    return t.type() == PROD && dag_is_integer(d.op(i + 1));
  };
  std::uint64_t extra = 0;
  for (std::uint32_t i = from; i + 1 < len; i += 2)
    if (splices(i)) extra += d.op(i).length() - 3;
  // A new DAG with the room at its end: the old one stays valid for anyone still holding it.
  Dag r = d;
  if (extra > 0)
    r = dag_insert_gap(d, len - 1,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(extra, DAG_MAX_LENGTH)));
  std::uint32_t w = static_cast<std::uint32_t>(len + extra - 2);
  for (std::uint32_t i = len - 2; i >= from; i -= 2) {
    Dag t = r.op(i);
    Dag c = r.op(i + 1);
    bool splice = false;
    if (t && t.length() >= 3) splice = kind == PairKind::sum ? t.type() == SUM : t.type() == PROD && dag_is_integer(c);
    if (!splice) {
      r.set_op(w, t);
      r.set_op(w + 1, c);
      w -= 2;
    } else {
      bool outer_one = integer_is_one(c);
      for (std::uint32_t k = t.length() - 2; k >= 1; k -= 2) {
        Dag inner = t.op(k + 1);
        Dag scaled = outer_one ? inner : simpl_simplify(number_multiply(c, inner));
        r.set_op(w, t.op(k));
        r.set_op(w + 1, scaled);
        w -= 2;
        if (k < 3) break;
      }
    }
    if (i < from + 2) break;
  }
  return r;
}

void gc_renew(Dag d) {
  std::int32_t* depth = storage_state.lowest_depth;
  std::int32_t now = error_current_frame->depth;
  std::uint32_t g = generation_of(d);
  if (g < COLLECTOR_MARK_LOW && depth[g] != 0 && depth[g] <= now) return;
  std::uint32_t current = storage_state.current_generation >> 24;
  if (now < depth[current]) depth[current] = now;
  if (storage_renew_old(d, current)) return;
  set_generation(d, current);
}

void gc_renew_operands(Dag d) {
  gc_renew(d);
  std::uint32_t t = d.type();
  std::uint32_t len = d.length();
  switch (t) {
    case NAME:
    case STRING:
      if (d[1] != 0) gc_renew(d.op(1));
      if (d[2] != 0) gc_renew(d.op(2));
      return;
    case SERIES:
      if (d[1] != 0) gc_renew(d.op(1));
      for (std::uint32_t i = 2; i < len; i += 2)
        if (d[i] != 0) gc_renew(d.op(i));
      return;
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case LOCAL: case PARAM: case LEXICAL:
    case HFARRAY: case HASH: case GARBAGE: case FOREIGN:
      return;
    default:
      for (std::uint32_t i = 1; i < len; ++i)
        if (d[i] != 0) gc_renew(d.op(i));
  }
}



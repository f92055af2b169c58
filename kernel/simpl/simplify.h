// The simplifier: canonical, unique expressions found through the simplification table.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// ---- Shared objects the rules compare with by address ----
extern Dag simpl_table;      // HASHTAB of SIMPL_TABLE_BUCKETS buckets keyed by dag_signature
extern Dag simpl_imaginary_unit;   // I: the simplified one-pair PROD (-1, 1/2)
extern Dag simpl_one_half;         // the simplified rational 1/2
extern Dag simpl_name_infinity;    // `infinity`
extern Dag simpl_name_FAIL;        // `FAIL`
extern Dag simpl_name_true;        // `true`
extern Dag simpl_name_false;       // `false`
extern Dag simpl_name_factorial;   // `factorial`, folded for integer arguments
extern Dag simpl_name_Float;       // `Float`, the float constructor call
extern Dag simpl_name_O;           // `O`, head of the order term O(1)
extern Dag simpl_name_row;         // `row`, a list attribute
extern Dag simpl_name_column;      // `column`, a list attribute

// Makes the simplification table and enters NULL, the shared small integers, 1/2 and I; interns
// the names above. Needs the core and the numbers; called again after a kernel restart.
void simpl_init();
// After a collection: a table whose live entries crowd its buckets moves into a larger one.
void simpl_table_fit_load();

// ---- The driver ----
// The canonical shared DAG equal to e. e may be changed in place, reused or abandoned.
Dag simpl_simplify(Dag e);
// The table's equality test: 1 when a and b are the same expression, else 0.
int simpl_same(Dag a, Dag b);
// The common tail: the stored DAG equal to r, or r itself entered into the table.
Dag simpl_enter(Dag r);

// A rule rewrites an unsimplified DAG of its type and ends in the common tail.
using SimplRule = Dag (*)(Dag e);
constexpr std::uint32_t SIMPL_TYPE_COUNT = 46;
// The rules of the types whose code lives with the layer that owns them.
// PROC: validates the declarations, binds the body's names, infers locals, captures enclosing
// procedures' names and collapses `operator` procedures. Never enters the table.
Dag simplify_proc(Dag p);
// EXPSEQ: nested sequences flatten and NULL elements vanish.
Dag simplify_expseq(Dag e);

// ---- Rules other layers call ----
// The canonical form of an AND, NOT or OR node; any other node is the internal error "simplbool".
Dag simplbool(Dag e);
// For a SET, sorts its element sequence in place of the old one and returns the set; for an
// expression sequence, the simplified sequence in ascending address order without repeats.
Dag set_sort_unique(Dag e);
// The simplified form of a SERIES whose expansion expression was replaced (substitution).
Dag series_subs_simplify(Dag s);

// ---- Pair helpers shared by the sum and product rules ----
enum class PairKind { sum, prod };
// Splices, from pair position `from` on, every SUM term of the SUM d (kind sum), or every PROD
// factor raised to an integer of the PROD d (kind prod), into d; returns the possibly moved d.
[[nodiscard]] Dag flatten_pairs(Dag d, PairKind kind, std::uint32_t from);

// ---- Lists ----
Dag simpl_list_scale(Dag list, Dag c);  // c times every element, simplified
Dag simpl_list_add(Dag a, Dag b);       // element-wise sum, simplified

// ---- Rules of the three arithmetic types ----
Dag simplify_sum(Dag e);
Dag simplify_prod(Dag e);
Dag simplify_power(Dag e);
// The zero/one rules for the pair at word position i of a POWER or PROD d: 1, the base, d
// itself, or d with the pair deleted.
Dag power_normalize(Dag d, std::uint32_t i);

// ---- Collector generations ----
void gc_renew(Dag d);
void gc_renew_operands(Dag d);



// Operands, types, substitution, tables and the structural walkers: the kernel's generic view of
// expressions and the built-ins over it.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/dag.h"

// ---- Set-up ----
// Makes the substitution memo (again after a restart).
void struct_init();

// ---- DAG validation ----
// Whether w is the word index of a live block of the heap.
bool is_heap_address(Word w);
// Whether the DAG at word index `address` is well formed, through its operands; when it is not,
// one line per failed check (innermost first) goes to the raw character output.
bool dag_verify(Word address);
// Empties the substitution memo (a restart makes it again).
void struct_subs_memo_reset();
// Clears the two switches of has_subexpr; the top level does it before each statement.
void struct_has_subexpr_reset();
// The switches themselves: stop at indexed names (the coefficient code), stop at procedures
// (assignments).
extern bool struct_has_subexpr_skips_indexed;
extern bool struct_has_subexpr_skips_procs;

// ---- Shared helpers ----
// A DAG of the tag with the words as its operands, and an EXPSEQ of them; unsimplified.
Dag dag_of_words(Word tag, const std::vector<Word>& words);
Dag struct_expseq_of(const std::vector<Word>& words);
// The elements of an EXPSEQ as a sequence view: a non-sequence is its own one element.
std::uint32_t struct_seq_size(Dag s);
Dag struct_seq_at(Dag s, std::uint32_t i);

// ---- Operands ----
Dag op_builtin(std::int64_t i, std::int64_t j, Dag e);
Dag op_list(Dag positions, Dag e);
// x[sel] for a STRING or NAME x: the substring, or null when sel is symbolic.
Dag struct_substring(Dag s, Dag selector);

// ---- Types ----
bool struct_type_test(Dag e, Dag t);
bool is_constant(Dag e);
// Coefficient domains of the polynomial types.
enum class PolyDomain { integer, rational, numeric, any };
// kind 1: polynom (non-negative integer exponents); 0: ratpoly. vars: null for none, an
// expression, or an EXPSEQ.
bool is_polynomial(int kind, Dag e, Dag vars, PolyDomain domain);
bool has_dag_type(Dag e, std::uint32_t type_id);
bool hastype_scan(Dag e, Dag t);
// The DAG type a type name denotes on its own, or 0.
std::uint32_t type_name_dag_type(Dag name);
bool is_simple_term(Dag e);
bool is_variable_name(Dag e);

// ---- Substitution ----
// eqs: an EXPSEQ of EQUATIONs. Unsimplified results; shared nodes are never changed.
Dag subs_apply(Dag eqs, bool names_only, Dag e);
Dag struct_subs(Dag eqs, Dag e);
// The memoised substitution for aliases and macros: eqs is a table of equations (an EXPSEQ).
// With `simplified` every new node is simplified as it is made, for a result to be simplified.
Dag subs_memo(Dag eqs, Dag e, bool simplified);

// ---- Tables ----
// The entry at indices of t (value null: a look-up), or stores value. A look-up answers null
// when there is no entry; from_procedure tells whether a library indexing procedure answered.
Dag table_index(Dag indices, Dag target, Dag t, Dag value, bool* from_procedure);
// A new empty plain table.
Dag struct_table_new();
// mode 1: [value] per entry; -1: [indices]; 0: index = value.
Dag table_entries(Dag t, int mode);
// A copy of a remember table (a HASHTAB) as a plain table.
Dag struct_table_of_hashtab(Dag hashtab);

// ---- Walkers ----
bool has_subexpr(Dag e, Dag x);
bool struct_has_any(Dag e, Dag xs);
// The indeterminates of e as an EXPSEQ, in the order found.
Dag indets_collect(Dag e);
std::uint32_t expseq_position(Dag seq, Dag x);
// A new call number for the typed-indets cache (cleared when the number comes round to 1): every
// typed indets call takes one, and so does every collection, whose freed addresses come back.
void struct_indets_cache_next_call();

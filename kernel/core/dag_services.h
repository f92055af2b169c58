// What the parser, the linear printer, the .m codec and the formatter use of the kernel: DAG
// storage, names, errors and integers, and nothing of the evaluator or the simplifier. The few
// answers they need from higher layers (a warning's way out, built-in names, the canonical form
// of what is read) are functions here too, so that another storage answers them its own way.
#pragma once

#include <cstdint>
#include <string>

// The data model and the storage manager (dag_alloc, new_dag*, dag_append*, dag_copy_without,
// dag_insert_gap, dag_slice, dag_shrink, dag_free, foreign_alloc/foreign_free, NULL_DAG).
#include "kernel/core/dag.h"
// Errors: kernel_error, the engines' error hooks, FrameScope, the recursion guard.
#include "kernel/core/errors.h"
// Unique names and strings, and the pointer-keyed hash tables the codec keeps back references in.
#include "kernel/core/names.h"

// ---- Storage ----
// The header word of a block built in place: type, length and the storage manager's current
// generation. Number code that rewrites a buffer's header asks here instead of reading the
// storage manager's state, so another storage can stand behind the same code.
Word dag_fresh_header(Word tag, std::uint32_t length);

// The canonical form of an expression the .m reader stores in a table (keys and values): the
// kernel simplifies it, so that the table finds it again; a storage without a simplifier keeps
// it as read.
Dag dag_canonical(Dag expression);

// ---- Names ----
// The predefined NAME with this number (53..216: the built-ins, then the type names), or null
// when there is none; the .m codec binds built-in procedures by it. The kernel's come from the
// evaluator's built-in table; a storage without an evaluator has none.
Dag dag_predefined_name_of(std::uint32_t index);
// The predefined NAMEs themselves, indexed as the X-macro lists of kernel/eval/builtins.h number
// them (lexical scoping compares with nargs, args and procname). Every storage that links lexical
// scoping makes them.
extern Dag dag_predefined_names[];
// Whether the .m reader binds a built-in PROC to its number by the NAME that follows it. The
// kernel does; a storage that only displays procedures reads the NAME and keeps the PROC as read.
bool dag_builtins_bound_on_read();
// Also answered by every storage: string_hash (kernel/core/names.h), error_check_recursion_depth
// (kernel/core/errors.h), dag_copy, dag_insert_gap, dag_slice and foreign_alloc/foreign_free
// (kernel/core/dag.h).

// ---- Warnings ----
// A warning for the front end, as the top level's INTERFACE_WARN(level, message) request (the
// parser's "extra characters at end of parsed string"). Another storage hands it to its caller
// or drops it.
void interface_warning(std::int32_t level, const char* message);

// ---- Integers (the rest of the integer layer is in kernel/numbers/integer.h) ----
// INTPOS/INTNEG objects hold base-10000 digit words, least significant first.
constexpr std::int32_t INTEGER_BASE = 10000;
constexpr std::uint32_t INTEGER_MAX_DIGIT_WORDS = 131070;       // the header holds 131071 words
constexpr std::uint32_t INTEGER_MAX_DECIMAL_DIGITS = 4 * INTEGER_MAX_DIGIT_WORDS;
Dag make_integer(std::int32_t v);
std::int32_t integer_to_int(Dag x);                  // "integer too large in context"
bool integer_to_i64(Dag x, std::int64_t* value);     // false when x does not fit, or is no integer
// The value of an integer with its magnitude clamped to limit (0 <= limit < 2^62): settings and
// exponents where anything beyond a bound means the bound.
std::int64_t integer_to_i64_saturating(Dag x, std::int64_t limit);
std::uint32_t integer_ndigits(Dag x);                // decimal digits of the magnitude; 0 has 0
// Integer from a run of decimal digits (magnitude, no sign); "object too large" past the limit.
Dag integer_from_decimal(const char* digits, std::size_t count, bool negative = false);
// a * 10^k + b (a, b non-negative; k the digit count of b's literal, leading zeros included).
Dag integer_append_digits(Dag a, Dag b, std::int32_t k);
std::string integer_to_decimal(Dag x);
// A FLOAT of mantissa * 10^exponent, both integers; "integer too large in context".
Dag new_float(Dag mantissa, Dag exponent);

inline bool integer_is_zero(Dag x) { return x.shape() == (TAG_INTPOS | 2) && x[1] == 0; }
inline bool integer_is_one(Dag x) { return x.shape() == (TAG_INTPOS | 2) && x[1] == 1; }
inline bool integer_is_minus_one(Dag x) { return x.shape() == (TAG_INTNEG | 2) && x[1] == 1; }

// ---- Hardware-float arrays (kernel/hfloat/hfarray.h) ----
// Storage for count elements of an HFARRAY: sets its words 1 and 2 and answers the address of
// element 0; "not enough memory to allocate hfarray" when the storage cannot be had.
Word* hfarray_alloc_data(Dag hfarray, std::uint32_t count);

// ---- Reading DAGs (kernel/core/dag_common.cpp, over these services) ----
// INTNEG, INTPOS, RATIONAL or FLOAT as a double.
double dag_to_double(Dag d);
// A built-in procedure: a PROC whose first option is the NAME `builtin`. The evaluator
// dispatches on this and the .m format binds such a PROC by name; both must agree.
bool dag_proc_is_builtin(Dag proc);
// The attribute expression of a DAG, or NULL.
Dag attributes_builtin(Dag d);
// Deep copies keep shared subexpressions shared; with an allocator the copy is built in the words
// it hands out (which lie in the heap region), without one it is made of kernel DAGs.
using DeepCopyAllocator = Word* (*)(void* context, std::uint32_t words);
constexpr Dag DEEP_COPY_FAILED{0xffffffffu};
Dag dag_deep_copy(Dag d, DeepCopyAllocator allocator, void* context);

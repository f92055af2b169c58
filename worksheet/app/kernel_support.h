// The kernel support layer: the DAG storage, names, numbers and errors on which the kernel code
// built into the worksheet (parser, printer, .m codec, lexical scoping, interface variables,
// formatter, plot conversion, the kernel link) runs with no collector and no evaluator.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/core/dag_services.h"
#include "kernel/core/roots.h"

// ---- Start-up and reset ----
void ws_kernel_init();     // ws_init_constants, then ws_init_names; once, before the stack exists
void ws_init_constants();  // NULL, the shared small integers and the quick references
void ws_init_names();      // the name tables, the predefined names and O(1)
void ws_dag_arena_init();  // "DAG-DEFAULT" in slot 0; later calls do nothing
// Releases "DAG-DEFAULT" (the names and tables with it), forgets the registered roots and makes
// the name tables again.
void ws_reset_names();
void ws_release_default_arena();
void ws_release_static_arena();

// ---- The DAG arena stack ----
constexpr std::uint32_t WS_DAG_ARENA_SLOTS = 8;
void ws_push_dag_arena(Arena* arena);  // an eighth push is ignored
Arena* ws_pop_dag_arena();             // null when nothing is pushed
Arena* ws_current_dag_arena();         // "sdagArea" before the stack exists

Dag ws_dag_alloc(std::uint32_t n);
void ws_dag_free(Dag dag);
Dag ws_dag_append(Dag dag, Word x);
Dag ws_dag_append2(Dag dag, Word x, Word y);
// Deep copies are dag_deep_copy (kernel/core/dag_services.h): with an allocator the copy lies in
// the allocator's words (DEEP_COPY_FAILED when the allocator fails), without one in the arena in
// use. An allocator for it: words from the Arena given as context.
Word* ws_arena_words(void* arena, std::uint32_t words);
Dag ws_simplify(Dag dag);

// ---- Numbers ----
Dag ws_make_integer(std::int32_t n);
std::int32_t ws_integer_to_int(Dag integer);  // "integer too large for M_INT"
// An integer, rational or float as a double: dag_to_double (kernel/core/dag_services.h).
std::uint32_t ws_integer_ndigits(Dag integer);

// The constants of ws_init_constants.
struct WsConstants {
  Dag null_expression;
  Dag zero, one, ten, minus_one;
  Dag order_one;  // O(1), made with the predefined names
};
extern WsConstants ws_constants;

// ---- Collector roots ----
// The worksheet has no collector: gc_protect (kernel/core/roots.h) only counts registrations, and
// ws_reset_names forgets them all.
std::uint32_t ws_root_count();  // DAGs registered

// ---- Errors ----
// Calls the innermost error hook with the message; a hook that returns hands the error to the
// engine that pushed it. With no hook the error is the worksheet's own failure.
[[noreturn]] void ws_kernel_error(const char* message);
[[noreturn]] void ws_kernel_error_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "orvex: system error, %s" on standard error, then exit status 1.
[[noreturn]] void ws_system_error(const char* message);

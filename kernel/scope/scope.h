// Procedure simplification and lexical scoping: the PROC rule of the simplifier, which binds a
// body's names to PARAM, LOCAL and LEXICAL references.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Warning levels of the INTERFACE_WARN requests sent while procedures are analysed.
constexpr std::int32_t SCOPE_WARN_LEVEL = 2;          // implicit locals, non-local index names
constexpr std::int32_t SCOPE_WARN_LEVEL_LEXICAL = 4;  // lexically scoped names

// One procedure whose body is being simplified, innermost first. Records live in the machine
// stack frames of the nested simplify calls and take themselves off when they go, also when an
// error unwinds through them.
struct ScopeRecord {
  Dag proc;
  ScopeRecord* outer;
};
// The innermost record; null outside procedure simplification.
extern ScopeRecord* scope_scoping_stack;


// e with every name bound in proc replaced by its reference; existing references are checked
// against proc's parameters, locals and lexical table.
Dag lexical_bind_names(Dag e, Dag proc);
// The reference of name in proc (PARAM i, LOCAL i or LEXICAL +-k), else name itself.
Dag lexical_lookup_proc(Dag name, Dag proc);
// The meaning of name through the chain of enclosing procedures: name itself when the first
// procedure that knows it declares it global, a reference when it is a parameter or local
// (every procedure on the way gets its lexical pair), or null for nothing.
Dag lexical_resolve(const ScopeRecord* stack, Dag name);
// Appends (name, outer) to proc's lexical table; answers the LEXICAL reference to the new pair,
// negative when outer is a PARAM or a negative LEXICAL.
Dag lexical_ref_add(Dag proc, Dag name, Dag outer);

// The analysis passes over a parsed body.
void lexical_capture(Dag body, Dag proc);      // free names of enclosing procedures
void implicit_locals(Dag body, Dag proc);      // assigned, undeclared names become locals
void check_index_local(Dag body, Dag locals);  // seq/add/mul index names that are not locals

// Empties the scoping stack and the list of names already warned about.
void lexical_stack_reset();

// Whether a procedure is being simplified, and whether e refers to a LOCAL, PARAM or LEXICAL.
bool scope_procedure_simplification_active();
bool scope_has_local_references(Dag e);

// Installs the PROC rule and the procedure hooks of the simplifier and the reset of the error
// path. Call after simpl_init and eval_init.
void scope_init();

// What the modules of this layer share among themselves.
#pragma once

#include "kernel/core/dag.h"
#include "kernel/eval/builtins.h"

// Each module puts its built-ins into the dispatch table.
void operands_install();
void types_install();
void subs_install();
void tables_install();
void walk_install();
void sets_install();

// The pattern table of typematch: -1 while binding is off.
extern std::int32_t pattern_count;

// `true` or `false`.
Dag truth_value(bool b);
// The call name(args...) evaluated and simplified, each argument quoted so that it is not
// evaluated again.
Dag call_quoted(Dag function, Dag args);
// The value behind a name (indexed names evaluated first): what table, array and procedure
// tests look at.
Dag value_behind(Dag e);
// select's test and the hastype built-in's.
bool hastype_test(Dag e, Dag t);
bool has_builtin_test(Dag e, Dag x);

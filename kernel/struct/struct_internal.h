// What the modules of this layer share among themselves.
#pragma once

#include "kernel/core/dag.h"
#include "kernel/eval/builtins.h"

// Visits the word positions of the keys of a HASH bucket's pairs in stored order (the value is
// the next word); stops at the first visit that answers true, and answers whether one did.
template <typename Visit>
bool struct_any_hash_pair(Dag bucket, Visit visit) {
  for (std::uint32_t i = 1; i + 1 < bucket.length() && bucket[i] != 0; i += 2)
    if (visit(i)) return true;
  return false;
}

// Every pair of a HASHTAB, bucket by bucket: visit(bucket, key position).
template <typename Visit>
void struct_each_hashtab_pair(Dag table, Visit visit) {
  for (std::uint32_t b = 1; b < table.length(); ++b) {
    Dag bucket = table.op(b);
    if (bucket) struct_any_hash_pair(bucket, [&](std::uint32_t i) { visit(bucket, i); return false; });
  }
}

// The pattern table of typematch: -1 while binding is off.
extern std::int32_t struct_pattern_count;

// `true` or `false`.
Dag struct_truth_value(bool b);
// The call name(args...) evaluated and simplified, each argument quoted so that it is not
// evaluated again.
Dag struct_call_quoted(Dag function, Dag args);
// The value behind a name (indexed names evaluated first): what table, array and procedure
// tests look at.
Dag struct_value_behind(Dag e);
// select's test and the hastype built-in's.
bool struct_hastype_test(Dag e, Dag t);
bool struct_has_builtin_test(Dag e, Dag x);

// Collector roots: the counted root table, RAII root handles and the root sources of other layers.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Registration is counted: a DAG protected twice stays protected until unprotected twice.
void gc_protect(Dag d);
// 0 when d is not registered (or nothing ever was); else removes one registration and answers 1.
int gc_unprotect(Dag d);
// gc_unprotect, then gives d's words back to the free lists unless d is still registered or
// held by a GcRoot; answers what gc_unprotect answered.
int gc_unprotect_free(Dag d);
// Registrations of d in the root table.
std::uint32_t gc_protect_count(Dag d);

// Protects the DAG it holds for its lifetime, also across anything that can evaluate. When
// dag_extend moves the DAG, the handle follows it.
class GcRoot {
 public:
  explicit GcRoot(Dag d = Dag());
  ~GcRoot();
  GcRoot(const GcRoot&) = delete;
  GcRoot& operator=(const GcRoot&) = delete;

  Dag get() const { return value_; }
  void set(Dag d) { value_ = d; }
  GcRoot& operator=(Dag d) {
    value_ = d;
    return *this;
  }
  operator Dag() const { return value_; }

 private:
  friend struct GcRootList;  // the list of handles, in roots.cpp
  Dag value_;
  GcRoot* prev_;
  GcRoot* next_;
};

// Roots held by the layers above the collector (the evaluator's activations and type-check
// stack, the top level's statics and %, %%, %%%, start-up's shared objects and predefined
// names, the built-in PROCs with remember tables, readlib's names, the macro and alias tables,
// the substitution memo, the debugger's tables, the indets cache, ...). Each source calls
// gc_mark on every DAG it keeps; a source is called once per collection, while the roots are
// marked, and must not allocate. Registering a source twice keeps one entry.
using GcRootSource = void (*)();
void gc_add_root_source(GcRootSource source);
void gc_remove_root_source(GcRootSource source);

// Marks d and everything it references; only while a collection marks its roots (elsewhere it
// does nothing).
void gc_mark(Dag d);

// ---- For the collector, which sits above the layers that keep roots ----
// The collector sets its marker while it marks the roots and clears it after: gc_mark calls it.
using GcRootMarker = void (*)(Dag);
void gc_set_root_marker(GcRootMarker marker);
// The root table (null before the first gc_protect).
Dag gc_root_table();
// Marks what the handles hold, then calls every registered root source.
void gc_mark_root_handles();
void gc_mark_root_sources();

// dag_extend moved `from` to `to`: its registrations and handles go with it.
void gc_root_moved(Dag from, Dag to);

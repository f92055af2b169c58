// What the collector's own files share: the root table, the handle list, the root sources.
#pragma once

#include "kernel/core/dag.h"

// The root table (null before the first gc_protect).
Dag gc_root_table();
// Calls every registered root source.
void gc_mark_root_sources();
// Set while the roots are being marked: gc_mark works only then.
extern bool gc_marking_roots;

struct GcRootList {
  static void mark_all();
  static void moved(Dag from, Dag to);
  static bool holds(Dag d);
};

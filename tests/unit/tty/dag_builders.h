// Small DAG builders the terminal tests share.
#pragma once

#include <initializer_list>

#include "kernel/core/names.h"

inline Dag seq(std::initializer_list<Dag> items) {
  Dag s = new_dag_zeroed(static_cast<std::uint32_t>(items.size()) + 1, TAG_EXPSEQ);
  std::uint32_t i = 1;
  for (Dag d : items) s[i++] = d.ref;
  return s;
}
inline Dag N(const char* text) { return intern_name(text); }

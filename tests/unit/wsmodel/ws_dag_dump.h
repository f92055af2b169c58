// The worksheet tests' view of a DAG's structure: numbers and names as the linear printer writes
// them, every other node as TYPE(operands), so that two display forms that print alike differ.
#pragma once

#include <string>

#include "kernel/parse/printer.h"
#include "worksheet/app/kernel_support.h"

inline void ws_test_storage() {
  static const bool done = [] {
    ws_kernel_init();
    ws_dag_arena_init();
    return true;
  }();
  (void)done;
}

inline std::string ws_linear(Dag d) {
  std::string text;
  print_linear(d, [](void* out, int c) { static_cast<std::string*>(out)->push_back(static_cast<char>(c)); },
               [](void*, const char*) {}, 0, 0, &text);
  return text;
}

inline std::string ws_dump(Dag d) {
  if (!d) return "0";
  const char* name = nullptr;
  switch (d.type()) {
    case PROD: name = "PROD"; break;
    case POWER: name = "POWER"; break;
    case FUNCTION: name = "FUNCTION"; break;
    case EXPSEQ: name = "EXPSEQ"; break;
    case SUM: name = "SUM"; break;
    case SERIES: name = "SERIES"; break;
    case LIST: name = "LIST"; break;
    case STATSEQ: name = "STATSEQ"; break;
    case ASSIGN: name = "ASSIGN"; break;
    default: return ws_linear(d);
  }
  std::string text = std::string(name) + "(";
  for (std::uint32_t i = 1; i < d.length(); ++i) text += (i > 1 ? ", " : "") + ws_dump(d.op(i));
  return text + ")";
}

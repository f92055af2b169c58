// Shared by the evaluator, procedure and scoping tests: statements read from a string, and DAGs
// printed linearly for comparison.
#pragma once

#include <string>

#include "kernel/core/dag.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/parse/printer.h"

inline void text_sink(void* user, int ch) { static_cast<std::string*>(user)->push_back(static_cast<char>(ch)); }
inline void text_sink_error(void* user, const char* message) {
  *static_cast<std::string*>(user) += std::string("<print error: ") + message + ">";
}

inline std::string linear(Dag d) {
  if (!d) return "<none>";
  if (dag_is_null_value(d)) return "NULL";
  std::string out;
  print_linear(d, text_sink, text_sink_error, 0, 0, &out);
  return out;
}

struct StatementInput {
  std::string text;
  std::size_t index = 0;
  std::string syntax_error;
};

inline int statement_source(void* user) {
  auto* in = static_cast<StatementInput*>(user);
  if (in->index >= in->text.size()) return -1;
  return static_cast<unsigned char>(in->text[in->index++]);
}

inline void statement_syntax_error(void* user, long, const char* message) {
  static_cast<StatementInput*>(user)->syntax_error = message;
}

// The error text of the last kernel error: lasterror's value.
inline std::string last_error() {
  Dag v = error_lasterror_name.op(1);
  if (!v) return "?";
  return v.type() == NAME ? names_symbol_text(v) : linear(v);
}

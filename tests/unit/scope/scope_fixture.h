// Shared set-up for the scoping tests: procedures are parsed and simplified by the real PROC
// rule (no stand-in binder), statements run through the executor as the top level runs them,
// warnings recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/parse/parse_dags.h"
#include "kernel/scope/scope.h"
#include "tests/unit/proc/proc_fixture.h"

// A warning as "level: text".
inline std::vector<std::string>& sent_warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

inline Dag record_scope_request(void* cookie, Dag request) {
  if (request.type() == FUNCTION && request.op(1).type() == NAME &&
      std::string(names_symbol_text(request.op(1))) == "INTERFACE_WARN") {
    Dag args = request.op(2);
    sent_warnings().push_back(linear(args.op(1)) + ": " + names_symbol_text(args.op(2)));
    return NULL_DAG;
  }
  return record_request(cookie, request);
}

class ScopeTest : public ProcTest {
 protected:
  void SetUp() override {
    ProcTest::SetUp();
    scope_init();
    toplevel_connection_install(record_scope_request, nullptr, nullptr);
    sent_warnings().clear();
  }

  // Parses one statement (a procedure written as an expression) and simplifies it; the error
  // text goes to *error when the simplification fails.
  Dag simplified(const std::string& text, std::string* error = nullptr) {
    FrameScope scope;
    try {
      Dag d = parse_string(text.c_str(), 1);
      return simpl_simplify(d);
    } catch (const KernelUnwind& u) {
      error_state = ERRSTATE_ORDINARY;
      if (error) *error = u.code == UNWIND_ERROR ? last_error() : "unwind " + std::to_string(u.code);
      return Dag();
    }
  }

  std::string simplify_error(const std::string& text) {
    std::string error = "<no error>";
    simplified(text, &error);
    return error;
  }

  // Simplifies a PROC built by hand, answering the error text or "ok".
  std::string simplify_built(Dag proc) {
    FrameScope scope;
    try {
      simpl_simplify(proc);
      return "ok";
    } catch (const KernelUnwind& u) {
      error_state = ERRSTATE_ORDINARY;
      return u.code == UNWIND_ERROR ? last_error() : "unwind " + std::to_string(u.code);
    }
  }

  // Runs every statement of the text and answers the printed value of the last, or "Error, "
  // and lasterror after the first error.
  std::string run(const std::string& text) {
    StatementInput in;
    in.text = text;
    GcRoot value(NULL_DAG);
    unsigned flags = PARSE_RESET_LOOKAHEAD;
    for (;;) {
      int print_flag = 1;
      Dag s = parse_statement(statement_source, nullptr, statement_syntax_error, nullptr, nullptr, flags,
                              &print_flag, &in);
      flags = 0;
      if (!s) return in.syntax_error.empty() ? linear(value) : "Syntax error, " + in.syntax_error;
      if (s.type() == CONTROL) return linear(value);
      FrameScope scope;
      try {
        // As the top level does: the statement is simplified (macro expansion) before it runs.
        GcRoot held(eval_macro_expand(s));
        value = eval_statement(held, print_flag ? MODE_TOPLEVEL_SHOWN : MODE_TOPLEVEL_QUIET);
      } catch (const KernelUnwind& u) {
        error_state = ERRSTATE_ORDINARY;
        if (u.code == UNWIND_ERROR) return "Error, " + last_error();
        return "unwind code " + std::to_string(u.code);
      }
    }
  }
};

// A reference DAG's kind and index, as "PARAM 1", "LOCAL 2", "LEXICAL -1"; anything else printed.
inline std::string ref_text(Dag d) {
  const char* kind = d.type() == PARAM ? "PARAM" : d.type() == LOCAL ? "LOCAL" : d.type() == LEXICAL ? "LEXICAL" : nullptr;
  if (!kind) return linear(d);
  return std::string(kind) + " " + std::to_string(static_cast<std::int32_t>(d[1]));
}

// The names of a declaration slot, comma separated ("" for NULL).
inline std::string names_of(Dag seq) {
  std::string out;
  if (!seq || seq.type() != EXPSEQ) return linear(seq);
  for (std::uint32_t i = 1; i < seq.length(); ++i) out += (i > 1 ? ", " : "") + ref_text(seq.op(i));
  return out;
}

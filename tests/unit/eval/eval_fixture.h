// Shared set-up for the evaluator tests: statements are parsed, run through the statement
// executor inside a catching frame, and their values and requests printed linearly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/case_name.h"
#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"
#include "tests/unit/statement_text.h"

// The requests that reached the front end, printed: "RESULT: x := 5", "WARN: recursive definition of name".
inline std::vector<std::string>& sent_requests() {
  static std::vector<std::string> requests;
  return requests;
}

inline Dag record_request(void*, Dag request) {
  std::string head = names_symbol_text(request.op(1));
  std::string kind = head.rfind("INTERFACE_", 0) == 0 ? head.substr(10) : head;
  Dag args = request.op(2);
  std::string text;
  for (std::uint32_t i = 1; i < args.length(); ++i) {
    Dag a = args.op(i);
    if (kind == "WARN" && i == 1) continue;
    if (!text.empty()) text += ", ";
    text += a.type() == NAME && kind == "WARN" ? names_symbol_text(a) : linear(a);
  }
  sent_requests().push_back(kind + ": " + text);
  return NULL_DAG;
}

class EvalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kernel_core_init();
    numbers_init();
    simpl_init();
    eval_init();
  }
  void SetUp() override {
    toplevel_connection_install(record_request, nullptr, nullptr);
    sent_requests().clear();
  }
  void TearDown() override {
    // Names the test assigned become unassigned again, so tests do not see each other's values.
    Dag names = anames_builtin(true, DAG_NULLREF);
    for (std::uint32_t i = 1; i < names.length(); ++i) {
      Dag n = names.op(i);
      if (!eval_is_environment_name(n)) n[1] = 0;
    }
    error_state = ERRSTATE_ORDINARY;
    toplevel_connection_install(nullptr, nullptr, nullptr);
  }

  // Runs every statement of the text (";" shown, ":" not) and answers the printed value of the
  // last, or "Error, " and the message of the first error.
  std::string ev(const std::string& text) {
    StatementInput in;
    in.text = text;
    Dag value = NULL_DAG;
    unsigned flags = PARSE_RESET_LOOKAHEAD;
    for (;;) {
      int print_flag = 1;
      Dag s = parse_statement(statement_source, nullptr, statement_syntax_error, nullptr, nullptr,
                              flags, &print_flag, &in);
      flags = 0;
      if (!s) return in.syntax_error.empty() ? value_text(value) : "Syntax error, " + in.syntax_error;
      if (s.type() == CONTROL) return value_text(value);
      FrameScope scope;
      try {
        value = eval_statement(s, print_flag ? MODE_TOPLEVEL_SHOWN : MODE_TOPLEVEL_QUIET);
      } catch (const KernelUnwind& u) {
        error_state = ERRSTATE_ORDINARY;
        if (u.code == UNWIND_ERROR) return "Error, " + last_error();
        if (u.code == UNWIND_BREAK) return "unwind: " + std::string(names_symbol_text(Dag(unwind_value)));
        return "unwind code " + std::to_string(u.code);
      }
    }
  }

  static std::string value_text(Dag v) { return linear(v); }
};

// A table row: statements in, the printed value of the last (or the error) out.
struct Case {
  const char* input;
  const char* expected;
};

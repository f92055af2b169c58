// Shared set-up for the procedure-call tests: statements are parsed, run through the statement
// executor inside a catching frame, and their values and the requests sent printed linearly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"
#include "tests/unit/case_name.h"
#include "tests/unit/statement_text.h"

// The requests that reached the front end, printed: "RESULT: 9", and the diagnostic lines the
// top level made of trace records as their text ("DIAG: {--> enter f, args = 3").
inline std::vector<std::string>& sent_requests() {
  static std::vector<std::string> requests;
  return requests;
}

inline Dag record_request(void*, Dag request) {
  std::string head = names_symbol_text(request.op(1));
  std::string stream = head.rfind("INTERFACE_", 0) == 0 ? head.substr(10) : head;
  std::string text = stream + ": ";
  Dag args = request.op(2);
  if (stream == "DIAG" && args.type() == EXPSEQ) {
    for (std::uint32_t i = 1; i < args.length(); ++i)
      text += args.op(i).type() == NAME ? std::string(names_symbol_text(args.op(i))) : linear(args.op(i));
  } else {
    text += linear(args);
  }
  sent_requests().push_back(text);
  return NULL_DAG;
}

inline bool was_sent(const std::string& text) {
  for (const std::string& s : sent_requests())
    if (s == text) return true;
  return false;
}

class ProcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kernel_core_init();
    numbers_init();
    simpl_init();
    eval_init();
  }
  void SetUp() override {
    proc_calls_init();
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
    eval_predefined(PN_printlevel)[1] = make_integer(1).ref;
    eval_activation_word(toplevel_activation, ACT_DIGITS) = make_integer(10).ref;
    error_state = ERRSTATE_ORDINARY;
    toplevel_connection_install(nullptr, nullptr, nullptr);
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
  }

  // Runs every statement of the text and answers the printed value of the last, or "Error, "
  // and lasterror after the first error (error_state_seen keeps its error state).
  std::string ev(const std::string& text) {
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
      GcRoot held(s);
      FrameScope scope;
      try {
        // Simplified first, as the top level does: procedures are bound and constants fold here.
        held = eval_macro_expand(held);
        value = eval_statement(held, print_flag ? MODE_TOPLEVEL_SHOWN : MODE_TOPLEVEL_QUIET);
      } catch (const KernelUnwind& u) {
        error_state_seen = error_state;
        error_state = ERRSTATE_ORDINARY;
        if (u.code == UNWIND_ERROR) return "Error, " + last_error();
        return "unwind code " + std::to_string(u.code);
      }
    }
  }

  // The procedure an error was raised in, as the top level names it ("Error, (in f) ...").
  static std::string error_procedure() {
    if (error_activation == 0 || error_activation == toplevel_activation) return "top level";
    return linear(Dag(eval_activation_word(error_activation, ACT_PROCNAME)));
  }

  int error_state_seen = ERRSTATE_ORDINARY;
};

// A table row: statements in, the printed value of the last (or the error) out.
struct Case {
  const char* input;
  const char* expected;
};

// Shared set-up for the parser and printer tests: parse text with recording callbacks, print a
// DAG to a string, and show a DAG's structure as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"

// What one parse told its callbacks.
struct ParseOutcome {
  Dag result;
  int print_flag = -1;
  std::string error;  // on_error's message
  long error_position = -1;
  bool end_of_input = false;
  long end_position = -1;
  std::vector<std::string> warnings;
  int callbacks = 0;  // on_error and on_end_of_input together
};

// A character source over a text, shared by consecutive parses of one input.
struct TextInput {
  std::string text;
  std::size_t index = 0;
  ParseOutcome* outcome = nullptr;
  Dag (*labels)(int n) = nullptr;
};

inline int text_source(void* user) {
  auto* in = static_cast<TextInput*>(user);
  if (in->index >= in->text.size()) return -1;
  return static_cast<unsigned char>(in->text[in->index++]);
}

inline void record_end(void* user, long position) {
  auto* in = static_cast<TextInput*>(user);
  in->outcome->end_of_input = true;
  in->outcome->end_position = position;
  ++in->outcome->callbacks;
}

inline void record_error(void* user, long position, const char* message) {
  auto* in = static_cast<TextInput*>(user);
  in->outcome->error = message;
  in->outcome->error_position = position;
  ++in->outcome->callbacks;
}

inline void record_warning(void* user, long, const char* message) {
  static_cast<TextInput*>(user)->outcome->warnings.push_back(message);
}

inline Dag label_lookup(void* user, int n) {
  auto* in = static_cast<TextInput*>(user);
  return in->labels ? in->labels(n) : DAG_NULLREF;
}

// The next statement of an input.
inline ParseOutcome parse_next(TextInput& in, unsigned flags = 0) {
  ParseOutcome out;
  in.outcome = &out;
  out.result = parse_statement(text_source, record_end, record_error, record_warning, label_lookup,
                               flags, &out.print_flag, &in);
  in.outcome = nullptr;
  return out;
}

// One statement from a fresh input.
inline ParseOutcome parse_text(const std::string& text) {
  TextInput in{text};
  return parse_next(in, PARSE_RESET_LOOKAHEAD);
}

// print_linear into a string; errors go into a second string through the same user word.
struct PrintSink {
  std::string text;
  std::string error;
};

inline void sink_char(void* user, int ch) {
  static_cast<PrintSink*>(user)->text.push_back(static_cast<char>(ch));
}
inline void sink_error(void* user, const char* message) {
  static_cast<PrintSink*>(user)->error = message;
}

inline PrintSink print_to_string(Dag d, int width = 0, unsigned flags = 0) {
  PrintSink sink;
  print_linear(d, sink_char, sink_error, width, flags, &sink);
  return sink;
}

// A DAG's structure: TYPE(operand,...), names by their text, integers in decimal, NULL.
inline std::string shape(Dag d) {
  if (!d) return "0";
  if (dag_is_null_value(d)) return "NULL";
  std::uint32_t type = d.type();
  if (type == INTPOS || type == INTNEG) return integer_to_decimal(d);
  if (type == NAME) return names_symbol_text(d);
  if (type == STRING) return std::string("\"") + names_symbol_text(d) + "\"";
  std::string s = dag_type_name(type);
  s += "(";
  for (std::uint32_t i = 1; i < d.length(); ++i) {
    if (i > 1) s += ",";
    if (type == LOCAL || type == PARAM || type == LEXICAL)
      s += std::to_string(static_cast<std::int32_t>(d[i]));
    else
      s += shape(d.op(i));
  }
  return s + ")";
}

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
  }
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    error_state = ERRSTATE_ORDINARY;
  }
};

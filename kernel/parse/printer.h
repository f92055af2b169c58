// The linear printer: any DAG as one-dimensional text that the parser reads back.
#pragma once

#include <string_view>

#include "kernel/core/dag.h"
#include "kernel/parse/lineout.h"

// Flags of print_linear.
constexpr unsigned PRINT_DISPLAY = 1;           // bare strings; names quoted only in procedures
constexpr unsigned PRINT_ATTRIBUTES = 2;        // setattribute(...) around values with attributes
constexpr unsigned PRINT_NESTED_QUOTES = 4;     // a name at the top level goes unquoted
constexpr unsigned PRINT_ASSUMPTION_MARKS = 8;  // the trailing ~ of names

// Prints one DAG through the line output, at a line width of width - 1. A kernel error while
// printing goes to on_error and ends the print; what was written stays written.
void print_linear(Dag d, PutCharFn put_char, OutputErrorFn on_error, int width, unsigned flags,
                  void* user_data);
// The same, for the operands of d (the elements of an expression sequence), with the separator
// between them.
void print_linear_seq(Dag d, const char* separator, PutCharFn put_char, OutputErrorFn on_error,
                      int width, unsigned flags, void* user_data);

// True when a name must be written in backquotes to read back as the same name.
bool printer_name_needs_quotes(std::string_view text);

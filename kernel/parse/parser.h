// The parser: one statement per call from a character source, as a statement DAG.
#pragma once

#include "kernel/core/dag.h"
#include "kernel/parse/lexer.h"

// Callbacks of a parse; each gets the caller's user-data word first. A null one takes the default.
using EndOfInputCallback = void (*)(void* user_data, long position);
using SyntaxErrorCallback = void (*)(void* user_data, long position, const char* message);
using WarningCallback = void (*)(void* user_data, long position, const char* message);
using LabelCallback = Dag (*)(void* user_data, int n);  // null Dag: no such label

constexpr unsigned PARSE_RESET_LOOKAHEAD = 1;  // flag bit 0: a fresh input

// Parses one statement. The statement DAG; a null Dag after a syntax error or end of input inside
// a statement, the callback having been told. *print_flag_out (when given) receives the print
// flag: 1 after `;`, 0 after `:`, unchanged when the statement had no terminator.
Dag parse_statement(CharSource char_source, EndOfInputCallback on_end_of_input,
                    SyntaxErrorCallback on_error, WarningCallback on_warning,
                    LabelCallback on_label, unsigned flags, int* print_flag_out, void* user_data);

// Parses the text as one statement (the built-in `parse`, -c statements, scanf). A syntax error
// raises "incorrect syntax in parse: %s (%ld)". auto_terminate: a missing terminator is `;`.
// print_flag_out as for parse_statement.
Dag parse_string(const char* text, int auto_terminate, int* print_flag_out = nullptr);

// A front end's say over the errors the grammar can recover from: when set, it is called with
// the position and the message before such an error is reported, and a nonzero answer lets the
// parse go on as if the error had not occurred (a parameter typed with a single ':' then reads as
// with '::'). Empty by default.
using SyntaxErrorHook = int (*)(long position, const char* message);
extern SyntaxErrorHook parse_syntax_error_hook;

// The reporting path of the parser and the lexer: they end the parse.
[[noreturn]] void report_syntax_error(const char* message);
void report_warning(const char* message);

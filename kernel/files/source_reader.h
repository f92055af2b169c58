// Text input files and the source-statement reader: a stack of open text files, each with its
// own line buffer, and the character source that hands their statements to the parser.
#pragma once

#include <cstddef>

#include "kernel/core/dag.h"

// The depth of the input stack: 0 while no file is being read.
int files_input_depth();

// Opens path as text and pushes it: 1, or 0 when it cannot be opened (the stack unchanged).
// Raises "too many files simultaneously open for reading" at the 125th level, and
// "\"path\" is not a text file" when the first bytes are neither text nor a byte-order mark.
int input_push_file(const char* path);
// The current file's next character (UTF-16 files: one per two bytes), -1 at the end.
int input_getc();
// A line of at most size - 1 characters, with its newline when it has one; null at the end.
char* input_gets(char* buffer, std::size_t size);
// Closes and pops the current file; nothing at level 0.
void input_pop_file();
// input_pop_file, then the enclosing level's next character becomes the look-ahead again
// (-2 when its line is used up); answers it.
int parser_pop_input();

// The next statement of the current file; NULL after a syntax error or an end of input inside a
// statement. *ended_with_semicolon (when given) is 1 after `;`, 0 after `:` or no terminator.
Dag parse_from_file(int* ended_with_semicolon = nullptr);

// The hook run before each statement of a file is parsed; null: none.
using FileStatementHook = void (*)();
void set_file_statement_hook(FileStatementHook hook);

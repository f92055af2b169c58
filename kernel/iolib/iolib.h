// iolib: the language's files, pipes and processes through one built-in, the redirection of
// the main output by writeto and appendto, and expressions turned into text.
#pragma once

#include "kernel/core/dag.h"

// All streams free, the names made, no children, output to the terminal.
void iolib_init();
// Closes every stream by its kind, then terminates and reaps the children started by fork.
void iolib_close_all();

// The NAME whose text is the expression in linear form: "%a" formatting with flag 1, "%A"
// (strings without quotes) with flag 0; with flag 0 a NAME is its own answer.
Dag expr_to_string(Dag expression, int flag);

// olint's run state, its input stack and its fatal exits.
#include "tools/olint/run.h"

#include <unistd.h>

#include <cstdlib>

// Keeps the program-wide state and a fixed array of input files, with standard input at index 0
// and input_top naming the file being read. Opening pushes, closing pops, and a reset pops down to
// index 0. Both fatal exits flush the current output stream before ending the process.
OlintRun olint_run;

static FILE* input_stack[OLINT_INPUT_STACK];
static int input_top = 0;

void olint_input_reset() {
  while (input_top > 0) olint_input_close();
  input_stack[0] = stdin;
}

bool olint_input_open(const char* path) {
  // Index 0 belongs to standard input, so the array has room for OLINT_INPUT_STACK - 1 opened
  // files.
  if (input_top + 1 >= OLINT_INPUT_STACK) olint_fatal("too many files simultaneously open for reading");
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  input_stack[++input_top] = file;
  return true;
}

void olint_input_close() {
  if (input_top == 0) return;
  FILE* file = input_stack[input_top--];
  if (file != stdin) std::fclose(file);
}

FILE* olint_input_top() {
  if (input_stack[0] == nullptr) input_stack[0] = stdin;
  return input_stack[input_top];
}

bool olint_input_is_terminal() { return isatty(fileno(olint_input_top())) != 0; }

void olint_fatal(const char* text) {
  std::fprintf(olint_run.output, "%s\n", text);
  std::fflush(olint_run.output);
  std::exit(OLINT_EXIT_FATAL);
}

void olint_fatal_in(const char* format, const char* where) {
  std::fprintf(olint_run.output, format, where);
  std::fflush(olint_run.output);
  std::exit(OLINT_EXIT_FATAL);
}

void olint_record_finding(int finding_class) {
  if (finding_class < 1 || finding_class > 3) return;
  // A lower class is more severe, so the value can only fall here.
  if (olint_run.current_severity > finding_class) olint_run.current_severity = finding_class;
  ++olint_run.class_counts[finding_class];
}

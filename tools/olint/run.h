// olint's program-wide run state: output stream, switches, input stack, severities, fatal exits.
#pragma once

#include <cstdio>
#include <string>

#include "tools/olint/limits.h"
#include "tools/olint/storage.h"

struct OlintRun {
  FILE* output = stdout;  // reports, findings, syntax diagnostics, the banner
  int info_level = OLINT_INFO_LEVEL_DEFAULT;

  bool library_source = false;   // -l
  bool no_startup_file = false;  // -s
  bool syntax_only = false;      // -S
  bool cross_reference = false;  // -x
  bool no_banner = false;        // -q
  bool implied_do = false;       // -n
  bool all_categories = false;   // -p
  bool append_open = false;      // -a succeeded
  bool database_loaded = false;  // -d succeeded

  bool suppressed[OLINT_ERROR_NUMBERS] = {};
  bool forced[OLINT_ERROR_NUMBERS] = {};

  std::string library_dir;
  std::string input_name = "stdin";
  std::string report_name;
  Obj input_name_object;
  FILE* append_stream = nullptr;

  int overall_severity = OLINT_SEVERITY_NONE;  // 1 most severe .. 4 nothing found
  int current_severity = OLINT_SEVERITY_NONE;
  long class_counts[4] = {};                   // indexed by class 1..3
  int syntax_errors = 0;

  const char* program = "olint";  // argv[0], for the start-up messages
  const char* prompt = "";        // written before each line read from a terminal
};

extern OlintRun olint_run;

// Resets the input stack to standard input alone.
void olint_input_reset();
// Opens a file for reading and pushes it; false (nothing pushed) when it cannot be opened.
// A seventh entry above standard input is fatal.
bool olint_input_open(const char* path);
// Pops and closes the top entry; standard input is never popped.
void olint_input_close();
FILE* olint_input_top();
bool olint_input_is_terminal();

// The fatal path: the text and a newline on the output stream, then exit status 127.
[[noreturn]] void olint_fatal(const char* text);
// The fatal path with a formatted message naming where it happened ("Object too large (in %s)\n").
[[noreturn]] void olint_fatal_in(const char* format, const char* where);

// Records a finding of the given class (1 most severe): the current severity and the class count.
void olint_record_finding(int finding_class);

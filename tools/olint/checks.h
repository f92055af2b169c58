// olint's checks: how every name is used, in each procedure and in the file, the 32 numbered
// errors with their classes, and the severity that sets the exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/olint/storage.h"

constexpr int OLINT_ERROR_UNREACHABLE = 7;
constexpr int OLINT_ERROR_ARGUMENT_COUNT = 22;
constexpr int OLINT_ERROR_CATENATED = 26;

// The class of an error: 1 for errors 0-5, 2 for 6-21, 3 for 22-31.
int olint_error_class(int error);
// The message that heads an error's list of names.
const char* olint_error_message(int error);

// Flag bits of a usage record.
constexpr Word USE_ASSIGNED = 0x1, USE_USED = 0x2, USE_ARGUMENT = 0x4;
constexpr Word USE_UNASSIGNED = 0x1000000;  // assigned its own quoted name

struct OlintUsage {
  Obj name;  // a NAME; a catenation in the catenated-names list
  Word flags;
};

struct OlintErrorName {
  Word mask;  // bit e for error e
  Obj name;   // a NAME, or a typed parameter as declared
};

struct OlintNote {
  std::string name;  // the statement, construct or function named in the report line
  Obj object;        // the expression the line prints, when it prints one
  long line;
};

struct OlintArgumentCount {
  std::string function;
  long count, line, smallest, largest;
  std::string file;
};

// What the checks keep for one procedure, or for the file.
struct OlintCheckState {
  Obj procedure;  // null for the file
  std::vector<OlintUsage> parameters, locals, scoped, globals, underscores, system, catenated;
  std::vector<OlintErrorName> error_names;
  std::vector<Obj> error_calls;  // the arguments of each ERROR call
  std::vector<std::string> called;
  std::vector<OlintNote> outside_loop, outside_procedure, unreachable, bad_loop_variables,
      no_control_variable, implied_products, needless_quotes;
  std::vector<long> invalid_left_sides, equations;
  std::vector<OlintArgumentCount> argument_counts;

  int loop_depth = 0;
  std::vector<Obj> loop_variables;
  bool after_jump = false;
  std::string jump_name;
  long jump_line = 0;
  bool args_used = false, nargs_used = false;
  bool forced_report = false;
};

// Checks one statement of the file.
void CheckStatement(Obj statement);
// Checks one expression.
void CheckExp(Obj expression);
// Records error e for the severity; false when it is suppressed.
bool RecordErrorClass(int error);
// The file-level checks and the file report, once, at the end of the input.
void olint_file_checks();

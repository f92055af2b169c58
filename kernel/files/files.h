// Reading and saving files: source files statement by statement through the top level, .m files
// over the .m channels, names saved as source text or .m objects, and absolute paths.
#pragma once

#include "kernel/core/dag.h"

// A path longer than one character ending in ".m" is read as a .m file, any other as source.
Dag read_statement(const char* path, bool quiet, bool show);
// NULL after reading; the NAME FAIL when the file cannot be opened and quiet is set.
Dag read_m_file(const char* path, bool quiet);
Dag read_source_file(const char* path, bool quiet, bool show);

// Writes the elements of the EXPSEQ names (normally NAMEs) into a .m file, or each name as an
// assignment into a source file. Both replace the file only when the whole save succeeded.
void save_m_file(const char* path, Dag names);
void save_source_file(const char* path, Dag names);

// Whether a source file is being read, and marking that reading failed (it stops after the
// current statement).
bool files_source_file_reading();
void files_read_mark_failed();
// Marks the source read as failed when errorbreak is at least the severity (0 interrupt,
// 1 syntax error, 2 error) or recursion ran out; a syntax error also sets lasterror.
void read_mark_syntax_error(int severity);
// The same for an error report on its way to the front end (a DEBUG record of the error,
// interrupt or system-error kind): the debug record hook the reader sets (toplevel/services.h).
void files_read_mark_report(Dag record);

// Absolute forms of a directory and of a file path; valid until the next call of either.
const char* qualify_directory(const char* path);
const char* qualify_path(const char* path);

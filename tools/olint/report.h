// olint's reports: the writer that wraps lines at 79 columns, the linear expression printer, and
// the procedure and file reports.
#pragma once

#include <string>

#include "tools/olint/checks.h"

// The linear (one-line input) form of an expression.
std::string olint_print(Obj x);

// Printed when a procedure check ends; the name is empty for an anonymous procedure.
void olint_procedure_report(const OlintCheckState& state, Obj procedure, const std::string& name, bool nested,
                            bool is_operator);
// Printed at the end of the input.
void olint_file_report(const OlintCheckState& state);

// The LaTeX writer: any expression as LaTeX, laid out with the metric device.
#pragma once

#include "formatter/records.h"

// Write-character callback: the caller's user data first; nonzero aborts the output.
using FmtLatexPut = int (*)(void* user_data, int character);

// Writes the expression as display LaTeX (inline_form 0: \[ ... \] or eqnarray*) or as $...$.
// Returns a formatter status: 1 without a callback, 2 when the fonts cannot be loaded, 6 when
// the callback aborted.
int fmt_print_latex(Dag dag, const FmtSettings* settings, int inline_form, FmtLatexPut put,
                    void* user_data);

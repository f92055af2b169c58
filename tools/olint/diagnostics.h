// olint's syntax diagnostics: the construct tracker and the report printed for a syntax error.
#pragma once

// Enabled, with an empty stack, every seen-flag cleared and an empty message buffer.
void olint_tracker_init();
// Follows the keyword structure (if/fi, do/od, proc/end); the lexer feeds every keyword token.
void olint_tracker_feed(int token);
// The token of the innermost open construct, or -1 when none is open.
int olint_tracker_top();
// The explanation of the last mismatch, empty when there is none.
const char* olint_tracker_message();

// Counts a syntax error, prints its diagnostic (line, caret and hint) when the information
// level or syntax-only mode allows, records a class-1 finding, and finishes the run at the fifth.
void olint_report_syntax_error(const char* message);

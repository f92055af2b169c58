// olint's parser: one statement at a time into trees of DAG-layout objects.
#pragma once

#include "tools/olint/storage.h"

// Parses the next statement: the statement object (NULL for an empty one), a STOP object for a
// lone done keyword, or the end marker when the input has ended. Syntax errors are reported and
// the input is skipped to the next terminator.
Obj olint_parse_statement();

inline bool olint_is_end_marker(Obj x) { return x.tag() == OLINT_TAG_END_MARKER; }

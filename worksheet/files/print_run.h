// The print run: a worksheet written as PostScript into the named file, or into a temporary
// file that the print command then reads as its standard input.
#pragma once

#include "worksheet/app/settings.h"
#include "worksheet/files/output_device.h"

class ZDocument;

// Prints the document with a PostScript device of its own at the zoom given; the owner (the
// window's screen device, may be null) lays the document out again afterwards. The document
// must be kept alive by another device (the owner), else it ends with the printing device.
// Failures are shown as error boxes; 1 when the document was printed.
int printWorksheet(ZDocument* document, ZOutputDevice* owner, ZRatio zoom, const ZPrintSettings& settings);

// Runs "/bin/sh -c COMMAND" with the open file, from its start, as standard input: the file's
// name never enters the shell's text. 1 when the command exits with status 0.
int runPrintCommand(const char* command, int descriptor);

// A new temporary file, made by mkstemp (mode 0600) under TMPDIR or /tmp and unlinked at once:
// only the descriptor reaches it. -1 when none can be made.
int openPrintTemporary();

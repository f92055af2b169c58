// kit_demo's data section: the clipboard, drag and drop between two windows, the cut buffer
// and metafiles.
#pragma once

int RunData(int argc, char** argv);

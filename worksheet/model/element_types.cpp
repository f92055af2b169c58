// The undo names of the worksheet's edit commands.
#include "worksheet/model/element_types.h"

namespace {
// Turns a command code into the text that names its undo step, using the code itself as an index
// into a table of literals. Position is the only link between the two, so a name moved or left out
// shifts the ones after it, and one missing at the end leaves a null pointer there. Codes 9 and 10
// both read "Typing", so a name cannot be turned back into its code. commandName is the table's
// one reader and checks the range before it looks.
constexpr const char* kCommandNames[COMMAND_COUNT] = {
    "Enter",  // 0
    "Insert Subsection",  // 1
    "Insert Section",  // 2
    "Set Format",  // 3
    "Set Paragraph Style",  // 4
    "Insert OLE Object",  // 5
    "Insert Math Object",  // 6
    "Insert Hyperlink",  // 7
    "Paste",  // 8
    "Typing",  // 9
    "Typing",  // 10
    "Delete",  // 11
    "Edit Hyperlink",  // 12
    "Set Typeface",  // 13
    "Set Typesize",  // 14
    "Delete Paragraph",  // 15
    "Edit Math Object",  // 16
    "Edit OLE Links",  // 17
    "Insert Paragraph",  // 18
    "Cut",  // 19
    "Copy",  // 20
    "Expand Section",  // 21
    "Collapse Section",  // 22
    "Split",  // 23
    "Paste as Orvex",  // 24
    "Export as LaTeX",  // 25
    "Insert Input",  // 26
    "Insert Text",  // 27
    "Insert Group",  // 28
    "Copy Examples",  // 29
    "Edit Plot",  // 30
    "Convert",  // 31
    "Undo",  // 32
    "Redo",  // 33
    "Join Sections",  // 34
    "Split Section",  // 35
    "Join Groups",  // 36
    "Split Group",  // 37
    "Execute",  // 38
    "Remove Output",  // 39
    "Set Character Style",  // 40
    "Indent",  // 41
    "Outdent",  // 42
    "Select All",  // 43
    "Copy as Orvex Text",  // 44
    "Toggle Input",  // 45
    "Insert Spreadsheet",  // 46
    "Copy as OpenMath",  // 47
    "Math Editor Operation",  // 48
    "Context Menu Test",  // 49
    "Set Spreadsheet Properties",  // 50
    "Spreadsheet Snap to Grid",  // 51
    "Evaluate Cell",  // 52
    "Evaluate Selection",  // 53
    "Evaluate Spreadsheet",  // 54
    "Reject Input",  // 55
    "Toggle Spreadsheet Border",  // 56
    "Set Row Height",  // 57
    "Insert Row",  // 58
    "Delete Row",  // 59
    "Set Column Width",  // 60
    "Insert Column",  // 61
    "Delete Column",  // 62
    "Fill Up",  // 63
    "Fill Down",  // 64
    "Fill Left",  // 65
    "Fill Right",  // 66
    "Fill Detailed",  // 67
    "Insert Math",  // 68
    "Insert 2D Plot",  // 69
    "Insert 3D Plot",  // 70
    "Idle",  // 71
};
}  // namespace

const char* commandName(int code) {
  // Both bounds are tested before the index is used: 71 gives "Idle", while -1 and 72 give the
  // empty string. The result points to a literal, so callers neither free it nor test it for null.
  return code >= 0 && code < COMMAND_COUNT ? kCommandNames[code] : "";
}

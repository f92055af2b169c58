// The numbers the element tree shares with the worksheet file and the undo names: element types,
// command codes, selection states, layout flags and the tree walk's modes and status bits.
#pragma once

// Element types. Stored in worksheet files through their tags: never renumber.
enum ZElementType : int {
  ELEMENT_ABSTRACT = 0,
  ELEMENT_SECTION = 1,
  ELEMENT_PARAGRAPH = 2,
  ELEMENT_GROUP = 3,
  ELEMENT_TEXT = 5,
  ELEMENT_INPUT_REGION = 6,
  ELEMENT_HYPERLINK = 7,
  ELEMENT_BUTTON = 8,
  ELEMENT_MATH_OUTPUT = 9,
  ELEMENT_MATH_INPUT = 10,
  ELEMENT_METAFILE = 12,
  ELEMENT_BITMAP = 13,
  ELEMENT_EXEC_GROUP = 14,
  ELEMENT_SCP_REGION = 15,
  ELEMENT_INLINE_PLOT = 16,
  ELEMENT_MATH_OBJECT = 19,
  ELEMENT_PLOT_2D = 20,
  ELEMENT_PLOT_3D = 21,
  ELEMENT_DOCUMENT_END = 24,
  ELEMENT_OUTPUT_PARAGRAPH = 25,
  ELEMENT_IMAGE_LINK = 26,
};
// Tables indexed by type (the popup-menu cache, the type counter) cover types 0 to 28.
constexpr int ELEMENT_TYPE_COUNT = 29;

// Selection states of an element.
constexpr int SELECTION_NONE = 0;
constexpr int SELECTION_WHOLE = 1;
constexpr int SELECTION_PARTIAL = 2;  // some descendant is selected, or the element holds the caret

// Answers of SelectionStateIn beyond the three states: the zone test's above and below.
constexpr int SELECTION_ZONE_ABOVE = 3;
constexpr int SELECTION_ZONE_BELOW = 4;

// Layout flags.
constexpr int LAYOUT_SELF = 0x1;         // the element must be laid out again
constexpr int LAYOUT_DESCENDANT = 0x2;   // some descendant must be laid out again
constexpr int LAYOUT_BOTH = LAYOUT_SELF | LAYOUT_DESCENDANT;

// The tree walk: modes (the low byte of the visit record's first word) and the status word.
constexpr int VISIT_BEFORE = 0x01;
constexpr int VISIT_AFTER = 0x02;
constexpr int VISIT_BY_SIBLING = 0x10;  // FirstChild/NextChild, next taken before the call
constexpr int VISIT_SELECTED = 0x80;
constexpr int VISIT_PHASE_NONE = 0;
constexpr int VISIT_PHASE_BEFORE = 1;
constexpr int VISIT_PHASE_AFTER = 2;
constexpr int VISIT_PHASE_LEAF = 4;
constexpr int VISIT_PHASE_MASK = 0xFF;
constexpr int VISIT_SKIP_CHILDREN = 0x100;
constexpr int VISIT_STOP = 0x200;

// Insertion modes of InsertChild: after the reference child; any other value inserts before it.
constexpr int INSERT_BEFORE = 0;
constexpr int INSERT_AFTER = 2;

// Command codes handed to Perform; each names its undo step. Stored in nothing, but the undo
// names and the window's menus follow the numbers.
enum ZCommand : int {
  CMD_ENTER = 0,
  CMD_INSERT_SUBSECTION = 1,
  CMD_INSERT_SECTION = 2,
  CMD_SET_FORMAT = 3,
  CMD_SET_PARAGRAPH_STYLE = 4,
  CMD_INSERT_OLE_OBJECT = 5,
  CMD_INSERT_MATH_OBJECT = 6,
  CMD_INSERT_HYPERLINK = 7,
  CMD_PASTE = 8,
  CMD_TYPING_STRING = 9,
  CMD_TYPING_CHAR = 10,
  CMD_DELETE = 11,
  CMD_EDIT_HYPERLINK = 12,
  CMD_SET_TYPEFACE = 13,
  CMD_SET_TYPESIZE = 14,
  CMD_DELETE_PARAGRAPH = 15,
  CMD_EDIT_MATH_OBJECT = 16,
  CMD_EDIT_OLE_LINKS = 17,
  CMD_INSERT_PARAGRAPH = 18,
  CMD_CUT = 19,
  CMD_COPY = 20,
  CMD_EXPAND_SECTION = 21,
  CMD_COLLAPSE_SECTION = 22,
  CMD_SPLIT = 23,
  CMD_PASTE_AS_ORVEX = 24,
  CMD_EXPORT_AS_LATEX = 25,
  CMD_INSERT_INPUT = 26,
  CMD_INSERT_TEXT = 27,
  CMD_INSERT_GROUP = 28,
  CMD_COPY_EXAMPLES = 29,
  CMD_EDIT_PLOT = 30,
  CMD_CONVERT = 31,
  CMD_UNDO = 32,
  CMD_REDO = 33,
  CMD_JOIN_SECTIONS = 34,
  CMD_SPLIT_SECTION = 35,
  CMD_JOIN_GROUPS = 36,
  CMD_SPLIT_GROUP = 37,
  CMD_EXECUTE = 38,
  CMD_REMOVE_OUTPUT = 39,
  CMD_SET_CHARACTER_STYLE = 40,
  CMD_INDENT = 41,
  CMD_OUTDENT = 42,
  CMD_SELECT_ALL = 43,
  CMD_COPY_AS_ORVEX_TEXT = 44,
  CMD_TOGGLE_INPUT = 45,
  CMD_INSERT_SPREADSHEET = 46,
  CMD_COPY_AS_OPENMATH = 47,
  CMD_MATH_EDITOR_OPERATION = 48,
  CMD_CONTEXT_MENU_TEST = 49,
  CMD_SET_SPREADSHEET_PROPERTIES = 50,
  CMD_SPREADSHEET_SNAP_TO_GRID = 51,
  CMD_EVALUATE_CELL = 52,
  CMD_EVALUATE_SELECTION = 53,
  CMD_EVALUATE_SPREADSHEET = 54,
  CMD_REJECT_INPUT = 55,
  CMD_TOGGLE_SPREADSHEET_BORDER = 56,
  CMD_SET_ROW_HEIGHT = 57,
  CMD_INSERT_ROW = 58,
  CMD_DELETE_ROW = 59,
  CMD_SET_COLUMN_WIDTH = 60,
  CMD_INSERT_COLUMN = 61,
  CMD_DELETE_COLUMN = 62,
  CMD_FILL_UP = 63,
  CMD_FILL_DOWN = 64,
  CMD_FILL_LEFT = 65,
  CMD_FILL_RIGHT = 66,
  CMD_FILL_DETAILED = 67,
  CMD_INSERT_MATH = 68,
  CMD_INSERT_2D_PLOT = 69,
  CMD_INSERT_3D_PLOT = 70,
  CMD_IDLE = 71,
};
constexpr int COMMAND_COUNT = 72;

// The undo name of a command; the empty name for a code outside 0 to 71.
const char* commandName(int code);

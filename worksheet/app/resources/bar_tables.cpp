// Menu bars and tool bars of the worksheet program, by resource id.
#include "worksheet/app/resources/bar_tables.h"

#include "worksheet/app/resources/resource_ids.h"

namespace {

using kit::MenuEntry;
using kit::ToolEntry;
namespace key = kit::key;

// Takes a lower-case letter and counts from 'a': Letter('n') is kLetterA + 13. A capital would
// give a code below kLetterA.
constexpr uint16_t Letter(char c) { return uint16_t(key::kLetterA + (c - 'a')); }
// Counts from 1, as the keys are labelled: Function(4) is kF1 + 3.
constexpr uint16_t Function(int n) { return uint16_t(key::kF1 + n - 1); }
// Command 0 with no label, help text or key; the kSeparator flag in the fifth field is what marks
// the row.
constexpr MenuEntry kSeparator{0, "", nullptr, 0, kit::menu_item::kSeparator};

// ---- popups

// Without a document window: what can be done with no worksheet open.
constexpr MenuEntry kFrameFile[] = {
    {cmd::kNew, "~New", "Create a new worksheet", uint16_t(key::kControl | Letter('n'))},
    {cmd::kOpen, "~Open...", "Open an existing worksheet", uint16_t(key::kControl | Letter('o'))},
    kSeparator,
    {cmd::kSavePreferences, "Save Settings ~Now", "Save the preferences now"},
    {cmd::kSaveOptions, "Save Settings on E~xit", "Save the preferences when the program ends"},
    kSeparator,
    {cmd::kExit, "E~xit", "Quit the application", uint16_t(key::kAlt | Function(4))},
};

// Repeats the rows of kFrameFile and adds those that need an open worksheet: close, save, export
// and print. The shared rows are written out twice, so a change to one of them belongs in both
// tables. A key is one 16-bit value, the modifier bits joined to the key code by OR.
constexpr MenuEntry kWorksheetFile[] = {
    {cmd::kNew, "~New", "Create a new worksheet", uint16_t(key::kControl | Letter('n'))},
    {cmd::kOpen, "~Open...", "Open an existing worksheet", uint16_t(key::kControl | Letter('o'))},
    {cmd::kClose, "~Close", "Close the active worksheet", uint16_t(key::kControl | Function(4))},
    kSeparator,
    {cmd::kSave, "~Save", "Save the active worksheet", uint16_t(key::kControl | Letter('s'))},
    {cmd::kSaveAs, "Save ~As...", "Save the active worksheet under a new name"},
    {cmd::kExport, "~Export As...", "Export the active worksheet"},
    kSeparator,
    {cmd::kPrint, "~Print...", "Print the active worksheet", uint16_t(key::kControl | Letter('p'))},
    kSeparator,
    {cmd::kSavePreferences, "Save Settings ~Now", "Save the preferences now"},
    {cmd::kSaveOptions, "Save Settings on E~xit", "Save the preferences when the program ends"},
    kSeparator,
    {cmd::kExit, "E~xit", "Quit the application", uint16_t(key::kAlt | Function(4))},
};

// The clipboard and undo keys here use Alt, unlike the Control keys of the File popup. Redo shows
// two modifiers joined in one value, Alt and Shift with the backspace key. Delete and Select All
// name no key.
constexpr MenuEntry kEdit[] = {
    {cmd::kUndo, "~Undo", "Undo the last action", uint16_t(key::kAlt | Letter('u'))},
    {cmd::kRedo, "~Redo", "Redo the last undone action", uint16_t(key::kAlt | key::kShift | key::kBackSpace)},
    kSeparator,
    {cmd::kCut, "Cu~t", "Cut the selection to the clipboard", uint16_t(key::kAlt | Letter('x'))},
    {cmd::kCopy, "~Copy", "Copy the selection to the clipboard", uint16_t(key::kAlt | Letter('c'))},
    {cmd::kPaste, "~Paste", "Paste the clipboard", uint16_t(key::kAlt | Letter('v'))},
    {cmd::kDelete, "~Delete", "Delete the selection"},
    kSeparator,
    {cmd::kSelectAll, "Select ~All", "Select the whole worksheet"},
};

// Stands before kView because the last row of kView points at this array.
constexpr MenuEntry kPalettes[] = {
    {cmd::kGreekPalette, "~Greek", "Show or hide the Greek palette"},
    {cmd::kBasicPalette, "~Basic", "Show or hide the basic palette"},
    {cmd::kMatrixPalette, "~Matrix", "Show or hide the matrix palette"},
};

// The last row opens a nested popup: its id, POPUP_PALETTES, names the popup and is not one of the
// commands in cmd, and its sixth field is the table of the popup's items. The two zeros between
// fill the key and flag fields.
constexpr MenuEntry kView[] = {
    {cmd::kToolBar, "~Tool Bar", "Show or hide the tool bar"},
    {cmd::kStatusBar, "~Status Bar", "Show or hide the status bar"},
    {cmd::kContextBar, "~Context Bar", "Show or hide the context bar"},
    {POPUP_PALETTES, "~Palettes", "Show or hide the palettes", 0, 0, kPalettes},
};

// Used by both menu bars, so these commands are also offered when no worksheet is open.
constexpr MenuEntry kWindow[] = {
    {cmd::kCascade, "~Cascade", "Arrange the windows overlapping"},
    {cmd::kTile, "~Tile", "Arrange the windows in a grid"},
    {cmd::kTileRows, "Tile ~Horizontally", "Arrange the windows one above the other"},
    {cmd::kTileColumns, "Tile ~Vertically", "Arrange the windows side by side"},
    {cmd::kArrangeIcons, "~Arrange Icons", "Arrange the iconified windows"},
    kSeparator,
    {cmd::kCloseAll, "Close ~All", "Close every window"},
    {cmd::kCloseHelp, "Close ~Help Windows", "Close every help window"},
};

constexpr MenuEntry kHelp[] = {
    {1410, "~Introduction", "Open the introduction"},
    {1409, "Using ~Help", "How to use the help system"},
    {cmd::kContextHelp, "H~elp on Context", "Context help"},
    kSeparator,
    {cmd::kBalloonHelp, "~Balloon Help", "Show or hide balloon help"},
    {cmd::kAbout, "~About Orvex...", "Show the program's version"},
};

// ---- menu bars

constexpr MenuEntry kFrameBar[] = {
    {POPUP_FILE, "~File", nullptr, 0, 0, kFrameFile},
    {POPUP_VIEW, "~View", nullptr, 0, 0, kView},
    {POPUP_WINDOW, "~Window", nullptr, 0, 0, kWindow},
    {POPUP_HELP, "~Help", nullptr, 0, 0, kHelp},
};

// Differs from kFrameBar in its File table and in having Edit. View, Window and Help are the same
// arrays in both bars, so an edit to one of those shows in both.
constexpr MenuEntry kWorksheetBar[] = {
    {POPUP_FILE, "~File", nullptr, 0, 0, kWorksheetFile},
    {POPUP_EDIT, "~Edit", nullptr, 0, 0, kEdit},
    {POPUP_VIEW, "~View", nullptr, 0, 0, kView},
    {POPUP_WINDOW, "~Window", nullptr, 0, 0, kWindow},
    {POPUP_HELP, "~Help", nullptr, 0, 0, kHelp},
};

// ---- tool bars: text buttons

constexpr ToolEntry kToolSeparator{0, "", nullptr, {}, kit::tool_item::kSeparator};

// Buttons carry the same command numbers as the matching menu items, so a handler sees one command
// whichever was used. Cut, Copy, Paste, Undo and Redo start with kDisabled set, while Save and the
// two mode buttons start without it.
constexpr ToolEntry kMainTools[] = {
    {cmd::kNew, "New", "Create a new worksheet", {}, 0},
    {cmd::kOpen, "Open", "Open an existing worksheet", {}, 0},
    {cmd::kSave, "Save", "Save the active worksheet", {}, 0},
    kToolSeparator,
    {cmd::kCut, "Cut", "Cut the selection to the clipboard", {}, kit::tool_item::kDisabled},
    {cmd::kCopy, "Copy", "Copy the selection to the clipboard", {}, kit::tool_item::kDisabled},
    {cmd::kPaste, "Paste", "Paste the clipboard", {}, kit::tool_item::kDisabled},
    kToolSeparator,
    {cmd::kUndo, "Undo", "Undo the last action", {}, kit::tool_item::kDisabled},
    {cmd::kRedo, "Redo", "Redo the last undone action", {}, kit::tool_item::kDisabled},
    kToolSeparator,
    {cmd::kTextMode, "T", "Insert text", {}, 0},
    {cmd::kInputMode, "[>", "Insert Orvex input", {}, 0},
};

// These five numbers have no names in cmd, so code that handles them has to match the literals
// 1655 to 1659.
constexpr ToolEntry kHelpTools[] = {
    {1655, "Prev", "The previous topic", {}, 0},
    {1656, "Next", "The next topic", {}, 0},
    {1657, "Up", "The parent topic", {}, 0},
    kToolSeparator,
    {1658, "Back", "Back in the help history", {}, 0},
    {1659, "Forward", "Forward in the help history", {}, 0},
};

// Sends the same kCopy as the Edit popup and the main tool bar, and also starts disabled.
constexpr ToolEntry kViewTools[] = {
    {cmd::kCopy, "Copy", "Copy the selection to the clipboard", {}, kit::tool_item::kDisabled},
};

}  // namespace

// The span looks into a static table and copies nothing, so it stays valid for the whole run and
// the caller owns nothing. Id 1020 gives the four popups of kFrameBar and 1023 the five of
// kWorksheetBar.
std::span<const kit::MenuEntry> menuBarTable(int id) {
  switch (id) {
    case MENU_BAR_FRAME:
      return kFrameBar;
    case MENU_BAR_WORKSHEET:
    case MENU_BAR_HELP:
    case MENU_BAR_PLOT:
    case MENU_BAR_PLOT3D:
    case MENU_BAR_VIEW:
      // The help, plot and view windows' own popups come with their windows; until then they
      // show the worksheet's.
      return kWorksheetBar;
    // BAR_UNCHANGED (1) also ends here and gets an empty table, so a caller must recognise it
    // before asking for one.
    default:
      return {};
  }
}

// The plot windows share the main table, so a button added there appears for ids 1000, 1002 and
// 1003 alike.
std::span<const kit::ToolEntry> toolBarTable(int id) {
  switch (id) {
    case TOOL_BAR_MAIN:
    case TOOL_BAR_PLOT:
    case TOOL_BAR_PLOT3D:
      return kMainTools;
    case TOOL_BAR_HELP:
      return kHelpTools;
    case TOOL_BAR_VIEW:
      return kViewTools;
    default:
      return {};
  }
}

// The worksheet program's resource ids and command numbers: menu bars, their popups, tool bars,
// bitmaps and palettes, and the 16-bit command numbers the menu items and buttons send.
#pragma once

#include <cstdint>

// ---- Menu bars (slot = id - MENU_BAR_FIRST) ----
inline constexpr int MENU_BAR_FIRST = 1020;
inline constexpr int MENU_BAR_FRAME = 1020;      // no document window open
inline constexpr int MENU_BAR_WORKSHEET = 1021;  // a worksheet window
inline constexpr int MENU_BAR_HELP = 1022;       // a help window
inline constexpr int MENU_BAR_PLOT = 1023;       // a 2-D plot window
inline constexpr int MENU_BAR_PLOT3D = 1024;     // a 3-D plot window
inline constexpr int MENU_BAR_VIEW = 1025;       // a view window
inline constexpr int MENU_BAR_COUNT = 6;
// An id that leaves the current bar.
inline constexpr int BAR_UNCHANGED = 1;

// ---- Popups of the menu bars, by the id of their title item ----
inline constexpr uint16_t POPUP_FILE = 1100;
inline constexpr uint16_t POPUP_EDIT = 1150;
inline constexpr uint16_t POPUP_VIEW = 1200;
inline constexpr uint16_t POPUP_PALETTES = 1240;
inline constexpr uint16_t POPUP_FORMAT = 1250;
inline constexpr uint16_t POPUP_WINDOW = 1350;
inline constexpr uint16_t POPUP_HELP = 1400;

// ---- Tool bars (slot = id - TOOL_BAR_FIRST) ----
inline constexpr int TOOL_BAR_FIRST = 1000;
inline constexpr int TOOL_BAR_MAIN = 1000;
inline constexpr int TOOL_BAR_HELP = 1001;
inline constexpr int TOOL_BAR_PLOT = 1002;
inline constexpr int TOOL_BAR_PLOT3D = 1003;
inline constexpr int TOOL_BAR_VIEW = 1004;
inline constexpr int TOOL_BAR_COUNT = 5;

// ---- Context bars (by index) ----
inline constexpr int CONTEXT_BAR_COUNT = 9;
inline constexpr int CONTEXT_BAR_NONE = -1;
inline constexpr int CONTEXT_BAR_TARGET_ONLY = -2;
inline constexpr int CONTEXT_BAR_TEXT = 0;
inline constexpr int CONTEXT_BAR_INPUT = 5;
inline constexpr int CONTEXT_BAR_EMPTY = 8;

// ---- Other resources ----
inline constexpr int ICON_MAIN_WINDOW = 1000;
inline constexpr int PALETTE_BASIC = 1000;
inline constexpr int PALETTE_GREEK = 1001;
inline constexpr int PALETTE_MATRIX = 1002;
inline constexpr int BITMAP_SECOND = 901;
inline constexpr int BITMAP_FIRST = 902;

// ---- Command numbers ----
namespace cmd {
// File
inline constexpr uint16_t kNew = 1101;
inline constexpr uint16_t kOpen = 1102;
inline constexpr uint16_t kSave = 1103;
inline constexpr uint16_t kSaveAs = 1104;
inline constexpr uint16_t kClose = 1105;
inline constexpr uint16_t kPrint = 1106;
inline constexpr uint16_t kPrintPreview = 1107;
inline constexpr uint16_t kPrintSetup = 1108;
inline constexpr uint16_t kExit = 1109;
inline constexpr uint16_t kSavePreferences = 1110;
inline constexpr uint16_t kSaveOptions = 1111;
inline constexpr uint16_t kRecentFirst = 1140;  // 1140 .. 1143
inline constexpr uint16_t kRecentLast = 1143;
inline constexpr uint16_t kExport = 2750;
// Edit
inline constexpr uint16_t kUndo = 1151;
inline constexpr uint16_t kRedo = 1152;
inline constexpr uint16_t kCut = 1153;
inline constexpr uint16_t kCopy = 1154;
inline constexpr uint16_t kPaste = 1155;
inline constexpr uint16_t kDelete = 1157;
inline constexpr uint16_t kSelectAll = 1159;
inline constexpr uint16_t kPasteSpecial = 1163;
inline constexpr uint16_t kCopyAsText = 1168;
// View
inline constexpr uint16_t kToolBar = 1201;
inline constexpr uint16_t kStatusBar = 1202;
inline constexpr uint16_t kContextBar = 1203;
inline constexpr uint16_t kGreekPalette = 1241;
inline constexpr uint16_t kBasicPalette = 1242;
inline constexpr uint16_t kMatrixPalette = 1243;
// Window
inline constexpr uint16_t kCascade = 1351;
inline constexpr uint16_t kTile = 1352;
inline constexpr uint16_t kTileRows = 1353;
inline constexpr uint16_t kTileColumns = 1354;
inline constexpr uint16_t kArrangeIcons = 1355;
inline constexpr uint16_t kCloseAll = 1356;
inline constexpr uint16_t kCloseHelp = 1357;
// Help
inline constexpr uint16_t kHelpIntroduction = 1401;
inline constexpr uint16_t kHelpGuide = 1402;
inline constexpr uint16_t kAbout = 1403;
inline constexpr uint16_t kBalloonHelp = 1404;
inline constexpr uint16_t kContextHelp = 1408;
// Tool-bar states that the bars show
inline constexpr uint16_t kInputMode = 2505;
inline constexpr uint16_t kTextMode = 2506;
// Symbols of the palettes: 4051 .. 4795 send kInsertSymbol with the button's text.
inline constexpr uint16_t kSymbolFirst = 4051;
inline constexpr uint16_t kSymbolLast = 4795;
inline constexpr uint16_t kInsertSymbol = 4014;
}  // namespace cmd

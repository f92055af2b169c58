// The formatter's worksheet device, worksheet_fmt_device: it measures with the fonts of the
// worksheet's character styles and draws on the document's current output device; and the glue
// through which math regions run the formatter, break its lines, draw, clip and invert them.
#pragma once

#include <cstdint>

#include "formatter/device.h"
#include "worksheet/files/output_device.h"

class ZParagraph;

inline constexpr int WS_FMT_SIZE_ROWS = 2;
inline constexpr int WS_FMT_COLUMNS = 4;
inline constexpr int WS_FMT_METRIC_WORDS = 11;
inline constexpr std::uint32_t WS_FMT_FIRST_GLYPH = 128;
inline constexpr int WS_FMT_GLYPHS = 65;  // codes 128 to 192
// Character styles of the four font columns and of large operators, per size row; style 2 is
// "2D Math".
inline constexpr short WS_FMT_COLUMN_STYLES[WS_FMT_SIZE_ROWS][WS_FMT_COLUMNS] = {{2, 3, 4, 5},
                                                                                {7, 8, 9, 10}};
inline constexpr short WS_FMT_LARGE_STYLES[WS_FMT_SIZE_ROWS] = {6, 11};
inline constexpr short WS_FMT_MATH_STYLE = 2;
// Room the line breaker keeps free for the continuation mark.
inline constexpr std::int32_t WS_FMT_BREAK_MARGIN = 30;
inline constexpr int WS_FMT_TWO_FONTS_SIZE = 18;  // "Use Two Math Fonts Size" by default

// The fonts of one size row: the eleven metric words of each column, the column's font key and
// baseline shift, and the key of the large-operator font.
struct WsFmtRow {
  std::int32_t words[WS_FMT_COLUMNS][WS_FMT_METRIC_WORDS];
  ZFontKey keys[WS_FMT_COLUMNS];
  ZFontKey large;
  std::int32_t shift[WS_FMT_COLUMNS];
};

struct WsFmtColour {
  std::uint32_t value = 0;  // red in the lowest byte, then green, then blue
  int kind = 0;
};

// One per formatter context of the device (the context's device_state).
struct WsFmtDeviceRecord {
  ZOutputDevice* device = nullptr;
  WsFmtRow* rows[WS_FMT_SIZE_ROWS] = {};            // owned, made on first use
  FmtBox* glyphs[WS_FMT_SIZE_ROWS][WS_FMT_GLYPHS] = {};  // in the context's box pool
  std::int16_t paraStyle = -1;
  std::int16_t charStyle = -1;
  WsFmtColour style;      // of the region's resolved "2D Math" style
  WsFmtColour highlight;  // black
};

extern const FmtDeviceClass worksheet_fmt_device;

// The operator text of a glyph code (codes 128 to 183; empty for the others) and its font
// column.
const char* ws_fmt_operator_text(std::uint32_t code, int* column);

// Lays out the holder's expression for a region of the paragraph: the holder's current context
// (made when it has none of this device), the document's current output device, the
// paragraph's style, the region's character style as overlay. settings' size-row request is set
// here (one row for small type in a window). The layout runs in a scratch DAG arena "oxwfmt"
// inside an error frame; an error leaves the context without lines and answers FMT_OUT_OF_MEMORY.
// A paragraph outside a document with a device answers FMT_INVALID_ARGUMENTS. With trackPaths
// the layout records the operand paths that the math editor selects by.
int FormatRegion(FmtExpr* holder, FmtSettings* settings, ZParagraph* paragraph, int charStyle,
                 int noLabels, int trackPaths = 0);
// Breaks the layout for a region that starts with roomFirst left on the current paragraph line
// and has roomRest on later lines; 1 on success.
int SetFormatOrigin(FmtContext* ctx, int roomFirst, int roomRest);
// Draws laid-out line `line` with its top-left corner at (x, y).
void DrawFormatBox(FmtContext* ctx, int line, int x, int y);
// The part of the selection rectangle that lies on the line drawn at (x, y), in device
// coordinates; 0 when no selection is shown or the part is empty.
int FormatBoxVisibleRect(FmtContext* ctx, int line, int x, int y, ZRect* out);
// Inverts that part on the output device: a second call restores the picture.
void InvertFormatBox(FmtContext* ctx, int line, int x, int y);
// The same with the selection counted as shown.
void ForceInvertFormatBox(FmtContext* ctx, int line, int x, int y);
// Frees the device record of a context of this device (before the holder frees the context).
void CloseFormatState(FmtContext* ctx);

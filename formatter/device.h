// The formatter's output-device interface, the render state and the character-cell device.
#pragma once

#include <cstdint>

#include "formatter/records.h"

// The state of drawing one line (coordinates of the anchored subtree; shift maps them to output
// columns).
struct FmtRenderState {
  FmtContext* ctx;
  std::int32_t right;
  std::int32_t left;
  std::int32_t indent;
  std::int32_t shift;
  FmtSplitPiece split;  // cleared after the first text run of the line
};

// Font property numbers.
enum FmtFontProperty : int {
  FP_LINE_HEIGHT = 0, FP_HALF_LINE, FP_FONT_ASCENT, FP_BLANK, FP_SPACE, FP_SUPER_GAP,
  FP_SUPER_RAISE, FP_SUB_GAP, FP_SUB_DROP, FP_RULE_GAP, FP_RULE_THICKNESS, FP_TOLERANCE,
  FP_DELIMITER_GAP,
};

// A device class: three header words and twelve operations in fixed order.
struct FmtDeviceClass {
  std::int32_t kind;
  std::int32_t first_level;
  std::int32_t last_level;
  int (*open)(FmtContext* ctx, const FmtSettings* settings);
  int (*close)(FmtContext* ctx);
  int (*font_property)(FmtContext* ctx, int font, int level, int property);
  int (*char_width)(FmtContext* ctx, int character, int font, int level);
  int (*measure_string)(FmtContext* ctx, const char* text, int font, int level, FmtBox* box);
  FmtBox* (*glyph_box)(FmtContext* ctx, std::uint32_t code, int level);
  int (*stretch_kind)(FmtContext* ctx, std::uint32_t code, int level);
  int (*stretch_size)(FmtContext* ctx, FmtBox* glyph, int level, int size);
  int (*draw_string)(FmtRenderState* state, FmtBox* box, int x, int y, int inert);
  int (*draw_text_run)(FmtRenderState* state, FmtBox* box, int x, int y, int inert);
  int (*draw_big_glyph)(FmtRenderState* state, FmtBox* box, int x, int y, int inert);
  int (*end)(FmtRenderState* state, int y, int three, int height);
};

// Whether the sizes of the settings can be laid out (positive width, no negative or absurd
// sizes); a device's open refuses other settings with "invalid arguments".
bool fmt_settings_valid(const FmtSettings* settings);
// Copies the settings into the context (words 2 to 14).
void fmt_apply_settings(FmtContext* ctx, const FmtSettings* settings);
// A device's open: the settings (the character defaults when null) checked and copied, base
// level 0. FMT_OK, or FMT_INVALID_ARGUMENTS for settings that cannot be laid out.
int fmt_open_settings(FmtContext* ctx, const FmtSettings* settings);

// The glyph table: the character text and attribute of codes 128 to 192 (empty text for codes
// without a glyph).
const char* fmt_glyph_text(std::uint32_t code);
int fmt_glyph_attribute(std::uint32_t code);

// Shared data for devices that build stretched signs from symbol-font pieces.
struct FmtBigSignPieces {
  int kind;  // 2 built from pieces, 0 a single character
  unsigned char single;
  int font;
  unsigned char top, middle, extension, bottom;
};
const FmtBigSignPieces& fmt_big_sign_pieces(std::uint32_t code);

extern const FmtDeviceClass char_cell_device;
extern const FmtDeviceClass afm_metric_device;

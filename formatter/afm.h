// The AFM font-metric reader: global font information and character widths of one font.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formatter/limits.h"

// Result codes of afm_read.
constexpr int AFM_OK = 0;
constexpr int AFM_PARSE_ERROR = -1;
constexpr int AFM_EARLY_EOF = -2;  // the file ends before EndFontMetrics
constexpr int AFM_NO_MEMORY = -3;

// What afm_read keeps.
constexpr int AFM_GLOBAL_INFO = 1;
constexpr int AFM_WIDTHS = 2;

struct AfmBox {
  std::int32_t llx, lly, urx, ury;
};

// Texts are the reader's own copies; fields whose keyword is absent stay 0 or null.
struct AfmGlobalInfo {
  char* afm_version;  // the token after StartFontMetrics
  char* font_name;
  char* full_name;
  char* family_name;
  char* weight;
  float italic_angle;
  std::int32_t is_fixed_pitch;
  AfmBox font_bbox;
  std::int32_t underline_position;
  std::int32_t underline_thickness;
  char* version;
  char* notice;
  char* encoding_scheme;
  std::int32_t cap_height;
  std::int32_t x_height;
  std::int32_t ascender;
  std::int32_t descender;
};

// Widths and left bearings by character code, in thousandths of the font size.
struct AfmFont {
  AfmGlobalInfo* global;
  std::int32_t widths[AFM_CODES];
  std::int32_t left_bearings[AFM_CODES];
  std::int32_t char_count;  // as StartCharMetrics gives it
};

// The directory of the AFM files; longer paths are cut.
void afm_set_directory(const char* path);
// The font whose file is the directory, a slash and the name; null when the file cannot be
// opened or read. The caller frees it with afm_free_font.
AfmFont* afm_load_font(const char* name);
void afm_free_font(AfmFont* font);

// Reads an open file into a new font, keeping what AFM_GLOBAL_INFO and AFM_WIDTHS ask for. The
// first negative code met is the result (an early end of file wins over a parse error); whatever
// the result, *font is what was kept (null when no memory was had) for afm_free_font.
int afm_read(std::FILE* file, AfmFont** font, int what);

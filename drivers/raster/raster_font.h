// The raster devices' bitmap font: one proportional font, 16 pixels high, for codes 32 to 127.
#pragma once

#include <cstdint>

constexpr int RASTER_FONT_HEIGHT = 16;
constexpr int RASTER_FONT_FIRST = 32;
constexpr int RASTER_FONT_GLYPHS = 96;

// One glyph: 16 rows of 3 bytes, bottom row first; bit j of a row (bit 0 of its first byte is
// j = 0) is the pixel in column j.
struct RasterGlyph {
  std::uint8_t rows[RASTER_FONT_HEIGHT][3];
};

// The glyph table index of a byte: its low seven bits less 32; bytes whose low seven bits are
// control codes have no glyph and are set as blanks.
int raster_glyph_index(unsigned char byte);
int raster_glyph_width(unsigned char byte);
const RasterGlyph& raster_glyph(unsigned char byte);

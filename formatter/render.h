// Drawing lines of a laid-out expression, the character grid and 2-D character output.
#pragma once

#include <cstdint>

#include "formatter/device.h"

// The character-cell device's drawing surface.
struct FmtCharGrid {
  char** rows;
  std::uint8_t** attributes;  // null when attributes are not kept
  std::int32_t allocated_rows;
  std::int32_t allocated_length;
  std::int32_t used_rows;
  std::int32_t used_length;
  std::int32_t keep_attributes;
};

// Output callbacks: the caller's cookie first; a nonzero result stops the output.
using FmtPutChar = int (*)(void* cookie, int character);
using FmtPutAttribute = int (*)(void* cookie, int attribute);

void fmt_render_slot(FmtRenderState* state, FmtChild* slot, int x, int y);
void fmt_render_line(FmtContext* ctx, FmtCharGrid* grid, FmtLines* lines, int index);

int fmt_print_chars(Dag dag, const FmtSettings* settings, FmtPutChar put_char,
                    FmtPutAttribute put_attribute, int attributes_wanted, void* cookie);

void fmt_grid_put(FmtCharGrid* grid, int column, int row, const char* characters, int count,
                  int attribute);
void fmt_grid_reset(FmtCharGrid* grid, int length, int rows);
void fmt_grid_grow(FmtCharGrid* grid, int length, int rows);
void fmt_grid_trim(FmtCharGrid* grid);
void fmt_grid_free(FmtCharGrid* grid);
int fmt_emit_rows(FmtCharGrid* grid, bool blank_line_first, FmtPutChar put_char,
                  FmtPutAttribute put_attribute, void* cookie);

// Point symbols on the screen: the pixels of each symbol code around the point's pixel (y grows
// downward). On paper the symbols are drawn as segments by draw_point_symbol
// (drivers/common/point_symbol.h).
#pragma once

#include <cstdint>
#include <span>

struct ZSymbolPixel {
  int dx, dy;
};

// The pixels of the symbol code (0-15; codes without a shape of their own are the diamond), in
// the order they are set.
std::span<const ZSymbolPixel> pointSymbolPixels(int code);

// The symbol code of a point's colour word: bits 28-31.
constexpr int pointSymbolCode(std::uint32_t colour) { return static_cast<int>(colour >> 28); }

// Sets the symbol's pixels around (x, y) through setPixel(x, y).
template <typename SetPixel>
void drawScreenPointSymbol(int x, int y, int code, SetPixel&& setPixel) {
  for (const ZSymbolPixel& p : pointSymbolPixels(code)) setPixel(x + p.dx, y + p.dy);
}

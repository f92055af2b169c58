// Colour bitmaps of the GUI kit: 24-bit pixels in memory, with the BMP form the clipboard carries
// (the one-bit images of tool buttons are kit::Bitmap, kit/toolbox.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kit/geometry.h"

namespace kit {

class RgbBitmap {
 public:
  RgbBitmap() = default;
  // A bitmap of the size filled with one colour; empty when the size is outside the limits.
  RgbBitmap(Size size, Color fill);

  Size GetSizePixel() const { return size_; }
  bool IsEmpty() const { return pixels_.empty(); }
  Color GetPixel(Point at) const;  // black outside the bitmap
  void SetPixel(Point at, Color color);  // nothing outside it
  friend bool operator==(const RgbBitmap&, const RgbBitmap&) = default;

  // The Windows bitmap file form: uncompressed, 24 bits a pixel, rows bottom up. Empty for an
  // empty bitmap.
  std::vector<uint8_t> WriteBmp() const;
  // Reads a BMP of 1, 4, 8, 24 or 32 bits a pixel, uncompressed (or 32-bit with the usual
  // masks), bottom-up or top-down. False for anything else or damaged; out is left as it was.
  static bool ReadBmp(std::span<const uint8_t> bytes, RgbBitmap& out);

 private:
  Size size_;
  std::vector<Color> pixels_;  // rows top down
};

}  // namespace kit

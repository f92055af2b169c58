// The Windows BMP form of the worksheet's pictures: 24-bit files with the 40-byte info header
// written, and the common uncompressed forms read, all in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A raster picture in memory: rows top down, three bytes a pixel.
struct ZRasterPixel {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const ZRasterPixel&, const ZRasterPixel&) = default;
};

class ZRasterImage {
 public:
  ZRasterImage() = default;
  // Empty when a side is not positive or the picture would pass BMP_PIXEL_LIMIT.
  ZRasterImage(int width, int height, ZRasterPixel fill = ZRasterPixel{255, 255, 255});

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return pixels_.empty(); }
  ZRasterPixel Pixel(int x, int y) const;  // black outside the picture
  void SetPixel(int x, int y, ZRasterPixel pixel);  // nothing outside it
  friend bool operator==(const ZRasterImage&, const ZRasterImage&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<ZRasterPixel> pixels_;
};

// The largest picture read or made, in pixels: 64 megapixels.
constexpr long long BMP_PIXEL_LIMIT = 64LL * 1024 * 1024;
constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr int BMP_INFO_HEADER_SIZE = 40;

// The file: "BM", the file header, the 40-byte info header and bottom-up rows padded to four
// bytes, 24 bits a pixel and so no colour table. Empty for an empty picture.
std::vector<std::uint8_t> bmp_encode(const ZRasterImage& image);
// Reads 1, 4, 8, 24 or 32 bits a pixel, uncompressed (32 bits also with the usual bit fields),
// bottom-up or top-down, with a 40-byte or longer info header. False for anything else or a
// damaged file; out is left as it was.
bool bmp_decode(std::span<const std::uint8_t> bytes, ZRasterImage* out);

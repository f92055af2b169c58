// Colour bitmaps in memory and their BMP form.
#include "kit/rgb_bitmap.h"

#include <algorithm>
#include <array>

#include "kit/bytes.h"
#include "kit/limits.h"

namespace kit {

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kRgb = 0;        // uncompressed
constexpr uint32_t kBitFields = 3;  // uncompressed with colour masks
constexpr int kPixelsPerMetre = 2835;  // 72 dots an inch

bool SizeAllowed(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

// Bytes of one stored row: bits rounded up to whole 32-bit words.
uint64_t RowBytes(long width, unsigned bits) { return (uint64_t(width) * bits + 31) / 32 * 4; }

}  // namespace

RgbBitmap::RgbBitmap(Size size, Color fill) {
  if (!SizeAllowed(size.width, size.height)) return;
  size_ = size;
  pixels_.assign(size_t(size.width) * size_t(size.height), fill);
}

Color RgbBitmap::GetPixel(Point at) const {
  if (at.x < 0 || at.y < 0 || at.x >= size_.width || at.y >= size_.height) return kBlack;
  return pixels_[size_t(at.y) * size_t(size_.width) + size_t(at.x)];
}

void RgbBitmap::SetPixel(Point at, Color color) {
  if (at.x < 0 || at.y < 0 || at.x >= size_.width || at.y >= size_.height) return;
  pixels_[size_t(at.y) * size_t(size_.width) + size_t(at.x)] = color;
}

std::vector<uint8_t> RgbBitmap::WriteBmp() const {
  if (IsEmpty()) return {};
  uint32_t row = uint32_t(RowBytes(size_.width, 24));
  uint32_t image = row * uint32_t(size_.height);
  ByteWriter out;
  out.U16(kBmpMagic);
  out.U32(kFileHeaderBytes + kInfoHeaderBytes + image);
  out.U32(0);
  out.U32(kFileHeaderBytes + kInfoHeaderBytes);
  out.U32(kInfoHeaderBytes);
  out.I32(size_.width);
  out.I32(size_.height);  // positive: rows bottom up
  out.U16(1);
  out.U16(24);
  out.U32(kRgb);
  out.U32(image);
  out.I32(kPixelsPerMetre);
  out.I32(kPixelsPerMetre);
  out.U32(0);
  out.U32(0);
  for (int y = size_.height - 1; y >= 0; --y) {
    for (int x = 0; x < size_.width; ++x) {
      Color c = GetPixel({x, y});
      out.U8(c.blue);
      out.U8(c.green);
      out.U8(c.red);
    }
    for (uint32_t pad = uint32_t(size_.width) * 3; pad < row; ++pad) out.U8(0);
  }
  return std::move(out.Result());
}

bool RgbBitmap::ReadBmp(std::span<const uint8_t> bytes, RgbBitmap& out) {
  ByteReader in(bytes);
  if (in.U16() != kBmpMagic) return false;
  in.Skip(8);  // file size and reserved words: other writers fill them loosely
  uint32_t pixels_at = in.U32();
  uint32_t header = in.U32();
  if (in.Failed() || header < kInfoHeaderBytes || header > bytes.size()) return false;
  int32_t width = in.I32();
  int32_t stored_height = in.I32();
  uint16_t planes = in.U16();
  uint16_t bits = in.U16();
  uint32_t compression = in.U32();
  in.Skip(12);  // image size and resolution
  uint32_t colours_used = in.U32();
  in.Skip(4);
  if (in.Failed() || planes != 1) return false;
  bool top_down = stored_height < 0;
  // -INT32_MIN does not fit: that height is refused with the other sizes out of range.
  long height = top_down ? -long(stored_height) : stored_height;
  if (!SizeAllowed(width, height)) return false;
  if (compression == kBitFields) {
    // Only the masks every writer uses for 32 bits: blue, green and red bytes in order.
    in.SeekTo(kFileHeaderBytes + kInfoHeaderBytes);
    uint32_t red = in.U32(), green = in.U32(), blue = in.U32();
    if (in.Failed() || bits != 32 || red != 0xFF0000 || green != 0xFF00 || blue != 0xFF)
      return false;
  } else if (compression != kRgb) {
    return false;
  }
  std::array<Color, 256> palette{};
  if (bits == 1 || bits == 4 || bits == 8) {
    uint32_t most = 1u << bits;
    uint32_t count = colours_used == 0 ? most : colours_used;
    if (count > most) return false;
    // Writers that leave the count 0 may still write fewer colours: no more are read than fit
    // before the pixels.
    uint64_t palette_at = uint64_t(kFileHeaderBytes) + header;
    if (pixels_at >= palette_at)
      count = uint32_t(std::min<uint64_t>(count, (pixels_at - palette_at) / 4));
    in.SeekTo(palette_at);
    for (uint32_t k = 0; k < count; ++k) {
      uint8_t b = in.U8(), g = in.U8(), r = in.U8();
      in.Skip(1);
      palette[k] = {r, g, b};
    }
    if (in.Failed()) return false;
  } else if (bits != 24 && bits != 32) {
    return false;
  }
  uint64_t row = RowBytes(width, bits);
  if (pixels_at > bytes.size() || row * uint64_t(height) > bytes.size() - pixels_at) return false;
  RgbBitmap result({width, int(height)}, kBlack);
  for (long r = 0; r < height; ++r) {
    const uint8_t* p = bytes.data() + pixels_at + row * uint64_t(r);
    int y = int(top_down ? r : height - 1 - r);
    for (int x = 0; x < width; ++x) {
      Color c;
      if (bits >= 24) {
        const uint8_t* q = p + size_t(x) * (bits / 8);
        c = {q[2], q[1], q[0]};
      } else {
        unsigned bit = unsigned(x) * bits;
        unsigned index = (p[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        c = palette[index];  // an index past the colours given reads black
      }
      result.SetPixel({x, y}, c);
    }
  }
  out = std::move(result);
  return true;
}

}  // namespace kit

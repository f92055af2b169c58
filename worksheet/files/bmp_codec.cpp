// The BMP codec: every field written and read by byte with its width and order fixed.
#include "worksheet/files/bmp_codec.h"

#include <utility>

// A refused size leaves width_ and height_ at 0 and pixels_ empty, so callers test IsEmpty()
// afterwards. The product is taken in long long: 100000 by 100000 would overflow an int before the
// limit could reject it.
ZRasterImage::ZRasterImage(int width, int height, ZRasterPixel fill) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > BMP_PIXEL_LIMIT) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

ZRasterPixel ZRasterImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return ZRasterPixel{};
  // Rows lie one after another from the top, so in a picture 10 wide the pixel (3, 2) is element
  // 23. The bounds test must come first, since x = 10 would otherwise land on the next row.
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void ZRasterImage::SetPixel(int x, int y, ZRasterPixel pixel) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = pixel;
}

namespace {

constexpr int COMPRESSION_NONE = 0;
constexpr int COMPRESSION_BITFIELDS = 3;
// 72 / 0.0254 is 2834.6, rounded to a whole number.
constexpr int PIXELS_PER_METRE = 2835;  // 72 dots an inch

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12. put32 builds on this
// by sending its low half first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Little-endian fields of the file, each checked against its end.
struct Reader {
  std::span<const std::uint8_t> bytes;
  // Written as a subtraction because at + n could wrap round for a huge offset and seem to fit.
  // The first test keeps bytes.size() - at from going below zero.
  bool Has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  // Neither U16 nor U32 checks the range, so a Has() covering the bytes has to come before them.
  std::uint32_t U16(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
  }
  std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// The row's bytes padded to a multiple of four, or 0 when it would not fit.
std::size_t rowBytes(long long width, int bits) {
  const long long bitsInRow = width * bits;
  // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes with one of padding.
  return static_cast<std::size_t>((bitsInRow + 31) / 32 * 4);
}

// The shift that brings a 32-bit field's lowest set bit to bit 0, and the field's top value.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t top = 0;
  explicit Field(std::uint32_t m) : mask(m) {
    // A zero mask has no set bit for the loop below to find. It leaves top at 0, and Of() then
    // answers 0 for that colour instead of dividing by zero.
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    top = m >> shift;
  }
  std::uint8_t Of(std::uint32_t value) const {
    if (top == 0) return 0;
    // Stretches the field to 0..255. With the mask 0xF800, shift is 11 and top is 31, so a field
    // value of 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
    return static_cast<std::uint8_t>(((value & mask) >> shift) * 255 / top);
  }
};

}  // namespace

std::vector<std::uint8_t> bmp_encode(const ZRasterImage& image) {
  std::vector<std::uint8_t> out;
  if (image.IsEmpty()) return out;
  const int w = image.Width();
  const int h = image.Height();
  const std::size_t row = rowBytes(w, 24);
  // The pixel limit keeps this within 32 bits: padding brings a row to at most 4 bytes a pixel, so
  // the block stays at or below 256 MB. A 2 by 2 picture has rows of 8 bytes, 16 in all, and a
  // file of 54 + 16 = 70.
  const std::size_t pixelBytes = row * static_cast<std::size_t>(h);
  const std::size_t offset = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;
  out.reserve(offset + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<std::uint32_t>(offset + pixelBytes));
  put32(out, 0);  // two reserved words
  put32(out, static_cast<std::uint32_t>(offset));
  put32(out, BMP_INFO_HEADER_SIZE);
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(h));
  put16(out, 1);   // planes
  put16(out, 24);  // bits a pixel
  put32(out, COMPRESSION_NONE);
  put32(out, static_cast<std::uint32_t>(pixelBytes));
  put32(out, PIXELS_PER_METRE);
  put32(out, PIXELS_PER_METRE);
  put32(out, 0);  // colours used
  put32(out, 0);  // colours important
  // A positive height in the header means the bottom row is stored first, so the rows are walked
  // upwards.
  for (int y = h - 1; y >= 0; --y) {
    std::size_t written = 0;
    for (int x = 0; x < w; ++x) {
      const ZRasterPixel p = image.Pixel(x, y);
      out.push_back(p.blue);
      out.push_back(p.green);
      out.push_back(p.red);
      written += 3;
    }
    for (; written < row; ++written) out.push_back(0);
  }
  return out;
}

// The header is checked first, then the masks or palette, then the extent of the pixel block. The
// picture is built in a local image and moved to out only at the end, which is why a failure
// midway leaves out untouched.
bool bmp_decode(std::span<const std::uint8_t> bytes, ZRasterImage* out) {
  const Reader in{bytes};
  if (!in.Has(0, BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE) || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint32_t pixelOffset = in.U32(10);
  const std::uint32_t headerSize = in.U32(14);
  if (headerSize < BMP_INFO_HEADER_SIZE || !in.Has(BMP_FILE_HEADER_SIZE, headerSize)) return false;
  // The fields are signed 32-bit values widened to long long, so negating the lowest height and
  // multiplying the two sides below cannot overflow.
  const long long width = static_cast<std::int32_t>(in.U32(18));
  long long height = static_cast<std::int32_t>(in.U32(22));
  const std::uint32_t planes = in.U16(26);
  const int bits = static_cast<int>(in.U16(28));
  const std::uint32_t compression = in.U32(30);
  std::uint32_t coloursUsed = in.U32(46);
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (planes != 1 || width <= 0 || height <= 0 || width * height > BMP_PIXEL_LIMIT) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const bool fields = compression == COMPRESSION_BITFIELDS && bits == 32;
  if (compression != COMPRESSION_NONE && !fields) return false;

  // The masks of 32-bit pixels: after a 40-byte header as three words of their own, else in it.
  Field red(0x00FF0000), green(0x0000FF00), blue(0x000000FF);
  const std::size_t afterHeader = BMP_FILE_HEADER_SIZE + headerSize;
  std::size_t tableAt = afterHeader;
  if (fields) {
    // Offset 54 serves both layouts: it is just past a 40-byte header, and inside a longer one it
    // is where the masks stand.
    std::size_t masksAt = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;
    if (headerSize == BMP_INFO_HEADER_SIZE) tableAt += 12;
    if (!in.Has(masksAt, 12)) return false;
    red = Field(in.U32(masksAt));
    green = Field(in.U32(masksAt + 4));
    blue = Field(in.U32(masksAt + 8));
  }

  std::vector<ZRasterPixel> palette;
  if (bits <= 8) {
    const std::uint32_t most = 1U << bits;
    // Zero means a full table, and a larger count is cut to what the index can reach: 16 entries
    // for 4 bits.
    if (coloursUsed == 0 || coloursUsed > most) coloursUsed = most;
    if (!in.Has(tableAt, static_cast<std::size_t>(coloursUsed) * 4)) return false;
    for (std::uint32_t i = 0; i < coloursUsed; ++i) {
      const std::size_t at = tableAt + 4 * i;
      palette.push_back(ZRasterPixel{bytes[at + 2], bytes[at + 1], bytes[at]});
    }
  }

  const std::size_t row = rowBytes(width, bits);
  // This one check covers the whole pixel block, so the reads in the loops below need none of
  // their own.
  if (!in.Has(pixelOffset, row * static_cast<std::size_t>(height))) return false;
  ZRasterImage image(static_cast<int>(width), static_cast<int>(height));
  if (image.IsEmpty()) return false;
  for (long long r = 0; r < height; ++r) {
    const std::size_t rowAt = pixelOffset + static_cast<std::size_t>(r) * row;
    const int y = static_cast<int>(topDown ? r : height - 1 - r);
    for (long long x = 0; x < width; ++x) {
      ZRasterPixel p;
      if (bits <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
        const unsigned byte = bytes[rowAt + bit / 8];
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 2 starts at bit 8, shift
        // 4, the high half of byte 1; x = 3 starts at bit 12, shift 0, its low half.
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1U << bits) - 1);
        // A table may be shorter than the index range, so an index past its end refuses the file.
        if (index >= palette.size()) return false;
        p = palette[index];
      } else if (bits == 24) {
        const std::size_t at = rowAt + static_cast<std::size_t>(x) * 3;
        p = ZRasterPixel{bytes[at + 2], bytes[at + 1], bytes[at]};
      } else {
        const std::uint32_t v = in.U32(rowAt + static_cast<std::size_t>(x) * 4);
        p = ZRasterPixel{red.Of(v), green.Of(v), blue.Of(v)};
      }
      image.SetPixel(static_cast<int>(x), y, p);
    }
  }
  *out = std::move(image);
  return true;
}

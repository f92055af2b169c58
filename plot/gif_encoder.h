// GIF encoder: the byte output, the variable-width LZW compression of GIF image data, and whole
// GIF89a images and animations from a pixel source, their palette made by the colour octree.
#pragma once

#include <cstdint>

struct ColourOctree;

// Called once per output byte with 0 as its first argument.
using GifByteSink = void (*)(int ignored, int byte);

constexpr int GIF_MAX_CODE_BITS = 12;
constexpr int GIF_HASH_SLOTS = 7039;
constexpr int GIF_SUB_BLOCK_BYTES = 255;

// Every operation below writes through this sink; the caller sets it before writing anything.
extern GifByteSink gif_byte_writer;

void gif_put_byte(int byte);
void gif_put_word(int value);  // 16 bits, low byte first
void gif_put_string(const char* text);

// The block introducers of a GIF89a stream.
constexpr int GIF_EXTENSION = 0x21;
constexpr int GIF_IMAGE_SEPARATOR = 0x2C;
constexpr int GIF_TRAILER = 0x3B;
// "GIF89a" and the logical screen with a global colour table of 2^bits entries (8 bits a
// primary, background index 0, no aspect ratio); the table's entries follow.
void gif_put_screen(int width, int height, int bits);
void gif_put_rgb(std::uint32_t rgb);  // one table entry of 0xRRGGBB
// The application extension that has viewers repeat an animation forever.
void gif_put_looping_extension();
// An image descriptor at the origin without a local table, not interlaced, then the LZW
// minimum code size.
void gif_put_image_start(int width, int height, int code_size);

// Compresses width * height pixel indices, each below 2^code_size (2 to 8), as GIF LZW data in
// sub-blocks of at most 255 bytes, each after its length byte: a clear code first, a fresh
// table whenever a code would need more than 12 bits, the end code last. The block terminator
// 0x00 is the caller's.
void gif_lzw_compress(const std::uint8_t* pixels, int width, int height, int code_size);
// The LZW stage's output steps: one code at the current width, and the pending sub-block.
void gif_output_code(int code);
void gif_flush_block();

// ---- Whole images ----

// gif_encode's option flags. Without GIF_ANIMATION a call writes one complete image.
constexpr unsigned GIF_FIRST_FRAME = 0x01;
constexpr unsigned GIF_LAST_FRAME = 0x02;
constexpr unsigned GIF_PALETTE_PASS = 0x04;  // feed the shared palette, write nothing
constexpr unsigned GIF_ANIMATION = 0x80;
// Black and white take the colour table's first two entries; the octree keeps the rest.
constexpr int GIF_COLOUR_LIMIT = 256;
constexpr int GIF_QUANTISED_COLOURS = GIF_COLOUR_LIMIT - 2;
// The largest width and height the logical screen's 16-bit fields hold.
constexpr int GIF_MAX_SIDE = 65535;

// The colour 0xRRGGBB of column x of row y.
using GifPixelSource = std::uint32_t (*)(void* argument, int x, int y);

// Colours fed to the palette in place of an image's own pixels.
struct GifColourList {
  int count = 0;
  const std::uint32_t* colours = nullptr;
};

// One call's image: its size, the palette taken from the quantiser, the pixel indices (row after
// row, owned by the call) and what the flags say.
struct GifImage {
  int width = 0;
  int height = 0;
  int colourLimit = GIF_COLOUR_LIMIT;
  GifByteSink sink = nullptr;
  const std::uint32_t* palette = nullptr;  // the quantiser's
  int paletteCount = 0;
  std::uint8_t* pixels = nullptr;
  ColourOctree* octree = nullptr;
  bool animation = false;
  bool firstFrame = false;
  bool lastFrame = false;
  bool palettePass = false;
};

// Encodes one image, or one frame or palette pass of an animation, through the sink. Note the
// order: height before width. A picture with no pixel, or wider or taller than GIF_MAX_SIDE,
// writes nothing; so does a frame of an animation that had no palette pass.
void gif_encode(GifByteSink sink, GifPixelSource source, void* argument, const GifColourList* colours,
                int height, int width, unsigned flags);
// Its steps: the shared palette, the pixel indices, and the file layout with the LZW data.
void gif_build_palette(GifImage* image, GifPixelSource source, void* argument, const GifColourList* colours,
                       int height, int width);
void gif_encode_pixels(GifImage* image, GifPixelSource source, void* argument, const GifColourList* colours,
                       int height, int width);
void gif_write_image(GifImage* image);
void gif_write_bytes(GifByteSink sink, const std::uint8_t* bytes, int count);

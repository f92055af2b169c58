// GIF encoder: byte output, LZW compression, and images with their octree palette.
#include "plot/gif_encoder.h"

#include <cstddef>
#include <new>

#include "plot/colour_octree.h"

GifByteSink gif_byte_writer = nullptr;

namespace {

// The coder's state, for one compression at a time.
struct LzwCoder {
  std::uint32_t accumulator;  // pending bits, least significant first
  int pending_bits;
  std::uint8_t block[GIF_SUB_BLOCK_BYTES];
  int block_fill;
  int code_bits;
  int largest_code;  // 2^code_bits - 1
  int clear_code;
  int end_code;
  int next_code;
  // A prefix stays below 4096 and a byte below 256, so a key is below 2^20 and cannot equal -1.
  std::int32_t keys[GIF_HASH_SLOTS];  // prefix | byte << 12, or -1 when the slot is free
  std::int32_t codes[GIF_HASH_SLOTS];
};

LzwCoder coder;

// A full block waits until another byte arrives, so the closing gif_flush_block also sends a last
// block of exactly 255 bytes.
void append_byte(std::uint8_t byte) {
  if (coder.block_fill == GIF_SUB_BLOCK_BYTES) gif_flush_block();
  coder.block[coder.block_fill++] = byte;
}

// Only the keys are cleared, since a code is read only where its key matched. clear_code and
// end_code must be set beforehand. For code size 2 the first free code is 6, codes start at 3 bits
// and largest_code is 7.
void reset_table(int code_size) {
  for (std::int32_t& key : coder.keys) key = -1;
  coder.next_code = coder.end_code + 1;
  coder.code_bits = code_size + 1;
  coder.largest_code = (1 << coder.code_bits) - 1;
}

}  // namespace

void gif_flush_block() {
  // A zero length byte would end the image data, so an empty block writes nothing.
  if (coder.block_fill == 0) return;
  gif_put_byte(coder.block_fill);
  for (int i = 0; i < coder.block_fill; ++i) gif_put_byte(coder.block[i]);
  coder.block_fill = 0;
}

void gif_output_code(int code) {
  // Codes are packed from the low bit up. With 3-bit codes, 4 and then 1 leave 12 with 6 bits
  // pending; 6 makes it 0x18C with 9 bits, so 0x8C goes out and one bit stays.
  coder.accumulator |= static_cast<std::uint32_t>(code) << coder.pending_bits;
  coder.pending_bits += coder.code_bits;
  while (coder.pending_bits > 7) {
    append_byte(static_cast<std::uint8_t>(coder.accumulator & 0xff));
    coder.accumulator >>= 8;
    coder.pending_bits -= 8;
  }
}

void gif_put_byte(int byte) {
  if (gif_byte_writer != nullptr) gif_byte_writer(0, byte & 0xff);
}

void gif_put_word(int value) {
  gif_put_byte(value & 0xff);
  gif_put_byte((value >> 8) & 0xff);
}

void gif_put_string(const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) gif_put_byte(static_cast<unsigned char>(*p));
}

void gif_put_screen(int width, int height, int bits) {
  gif_put_string("GIF89a");
  gif_put_word(width);
  gif_put_word(height);
  // The low three bits hold bits - 1, so bits must lie in 1 to 8; 8 gives 0xF7.
  gif_put_byte(0xF0 | (bits - 1));
  gif_put_byte(0);  // background colour index
  gif_put_byte(0);  // pixel aspect ratio
}

void gif_put_rgb(std::uint32_t rgb) {
  gif_put_byte(static_cast<int>(rgb >> 16 & 0xff));
  gif_put_byte(static_cast<int>(rgb >> 8 & 0xff));
  gif_put_byte(static_cast<int>(rgb & 0xff));
}

void gif_put_looping_extension() {
  gif_put_byte(GIF_EXTENSION);
  gif_put_byte(0xFF);
  gif_put_byte(0x0B);
  gif_put_string("NETSCAPE2.0");
  gif_put_byte(0x03);
  gif_put_byte(0x01);
  gif_put_word(0);  // repeat forever
  gif_put_byte(0x00);
}

void gif_put_image_start(int width, int height, int code_size) {
  gif_put_byte(GIF_IMAGE_SEPARATOR);
  gif_put_word(0);
  gif_put_word(0);
  gif_put_word(width);
  gif_put_word(height);
  gif_put_byte(0);
  gif_put_byte(code_size);
}

// Greedy matching: prefix is the code of the longest run of pixels found in the table so far. With
// code size 2, pixels 1, 1, 1 give the codes 4 (clear), 1, 6 and 5 (end), where 6 is the pair 1, 1
// entered after the first 1 went out.
void gif_lzw_compress(const std::uint8_t* pixels, int width, int height, int code_size) {
  if (code_size < 2) code_size = 2;
  if (code_size > 8) code_size = 8;
  // An index the code size cannot hold would read as a control code: keep the stream sound.
  const int pixel_mask = (1 << code_size) - 1;
  coder.accumulator = 0;
  coder.pending_bits = 0;
  coder.block_fill = 0;
  coder.clear_code = 1 << code_size;
  coder.end_code = coder.clear_code + 1;
  reset_table(code_size);
  gif_output_code(coder.clear_code);

  std::size_t count = width > 0 && height > 0
                          ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                          : 0;
  if (count > 0) {
    int prefix = pixels[0] & pixel_mask;
    for (std::size_t i = 1; i < count; ++i) {
      int c = pixels[i] & pixel_mask;
      std::int32_t key = prefix | (c << GIF_MAX_CODE_BITS);
      // Linear probing. At most 4090 entries are made before a reset, fewer than the 7039 slots,
      // so the search ends at the key or at a free slot, which the new entry then takes.
      int slot = key % GIF_HASH_SLOTS;
      while (coder.keys[slot] != key && coder.keys[slot] != -1) slot = (slot + 1) % GIF_HASH_SLOTS;
      if (coder.keys[slot] == key) {
        prefix = coder.codes[slot];
        continue;
      }
      gif_output_code(prefix);
      prefix = c;
      if (coder.next_code > coder.largest_code) {
        if (coder.code_bits >= GIF_MAX_CODE_BITS) {
          // The clear code goes out while the width is still 12 bits, as the decoder expects;
          // resetting first would send it too narrow. The pair just missed is not entered.
          gif_output_code(coder.clear_code);
          reset_table(code_size);
          continue;
        }
        // The width grows only after the prefix went out, when the entry about to be added no
        // longer fits. The decoder's table runs one entry behind, so it widens at this same point:
        // at code size 8, entry 512 raises 9 bits to 10.
        ++coder.code_bits;
        coder.largest_code = (1 << coder.code_bits) - 1;
      }
      coder.keys[slot] = key;
      coder.codes[slot] = coder.next_code++;
    }
    gif_output_code(prefix);
  }
  gif_output_code(coder.end_code);
  if (coder.pending_bits > 0) append_byte(static_cast<std::uint8_t>(coder.accumulator & 0xff));
  gif_flush_block();
}

// ---- Whole images ----

namespace {

// The quantiser an animation's palette passes fill and its frames share; a single image's own.
ColourOctree* shared_octree = nullptr;

constexpr std::uint32_t GIF_BLACK = 0x000000;
constexpr std::uint32_t GIF_WHITE = 0xFFFFFF;
constexpr int GIF_INDEX_BLACK = 0;
constexpr int GIF_INDEX_WHITE = 1;
constexpr int GIF_FIRST_PALETTE_INDEX = 2;

void free_shared_octree() {
  octree_free(shared_octree);
  shared_octree = nullptr;
}

// A single image is its own first and last frame, so outside an animation the flag reads as set.
bool single_or(const GifImage* image, bool flag) { return !image->animation || flag; }

}  // namespace

void gif_write_bytes(GifByteSink sink, const std::uint8_t* bytes, int count) {
  if (sink == nullptr || bytes == nullptr) return;
  for (int i = 0; i < count; ++i) sink(0, bytes[i]);
}

void gif_build_palette(GifImage* image, GifPixelSource source, void* argument, const GifColourList* colours,
                       int height, int width) {
  // In an animation only palette passes feed the octree, and frames just read it. All passes must
  // precede the first frame, whose colour table the later frames reuse.
  const bool feeds = single_or(image, image->palettePass);
  if (!image->animation || (image->palettePass && image->firstFrame)) {
    // A new image or animation: whatever an unfinished animation left goes.
    free_shared_octree();
    shared_octree = octree_new(GIF_QUANTISED_COLOURS);
  }
  image->octree = shared_octree;
  if (image->octree == nullptr) return;
  if (feeds) {
    if (colours != nullptr) {
      for (int i = 0; i < colours->count && colours->colours != nullptr; ++i)
        octree_add_colour(image->octree, colours->colours[i] & 0xFFFFFF);
    } else {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) octree_add_colour(image->octree, source(argument, x, y) & 0xFFFFFF);
    }
  }
  if (!image->palettePass) {
    int count = 0;
    image->palette = octree_palette(image->octree, &count);
    image->paletteCount = count < GIF_QUANTISED_COLOURS ? count : GIF_QUANTISED_COLOURS;
  }
}

void gif_encode_pixels(GifImage* image, GifPixelSource source, void* argument, const GifColourList* colours,
                       int height, int width) {
  gif_build_palette(image, source, argument, colours, height, width);
  // A palette pass returns before the cleanup below, so the octree lives on for the frames.
  if (image->palettePass) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // If the allocation fails nothing is written, but the cleanup still runs. width and height must
  // equal the image's own fields, by which gif_write_image reads this buffer.
  image->pixels = new (std::nothrow) std::uint8_t[count]();
  if (image->octree != nullptr && image->pixels != nullptr && image->palette != nullptr) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t colour = source(argument, x, y) & 0xFFFFFF;
        int index = GIF_FIRST_PALETTE_INDEX + octree_lookup(image->octree, colour);
        // Pure white and black take their exact fixed entries whatever the octree answers; other
        // colours sit 2 higher, so lookup result 0 becomes index 2.
        if (colour == GIF_WHITE) index = GIF_INDEX_WHITE;
        else if (colour == GIF_BLACK) index = GIF_INDEX_BLACK;
        image->pixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)] =
            static_cast<std::uint8_t>(index);
      }
    }
    gif_write_image(image);
  }
  // The palette is the octree's, so it must not be read once the octree is freed.
  if (single_or(image, image->lastFrame)) free_shared_octree();
  image->octree = nullptr;
  image->palette = nullptr;
  delete[] image->pixels;
  image->pixels = nullptr;
}

void gif_write_image(GifImage* image) {
  int table_size = 2;
  int bits = 1;
  // Finds the smallest power of two that holds the palette and the two fixed entries: 3 colours
  // need 5 entries, giving a table of 8 and 3 bits.
  while (table_size < image->paletteCount + GIF_FIRST_PALETTE_INDEX && bits < 8) {
    table_size *= 2;
    ++bits;
  }
  const bool first = single_or(image, image->firstFrame);
  const bool last = single_or(image, image->lastFrame);
  if (first) {
    gif_put_screen(image->width, image->height, bits);
    for (int entry = 0; entry < table_size; ++entry) {
      std::uint32_t rgb = GIF_BLACK;
      if (entry == GIF_INDEX_WHITE) rgb = GIF_WHITE;
      else if (entry >= GIF_FIRST_PALETTE_INDEX && entry - GIF_FIRST_PALETTE_INDEX < image->paletteCount)
        rgb = image->palette[entry - GIF_FIRST_PALETTE_INDEX];
      gif_put_rgb(rgb);
    }
  }
  if (image->animation && first && !last) gif_put_looping_extension();
  // The format's smallest code size is 2, even for a table of two entries.
  const int code_size = bits < 2 ? 2 : bits;
  gif_put_image_start(image->width, image->height, code_size);
  gif_lzw_compress(image->pixels, image->width, image->height, code_size);
  gif_put_byte(0x00);
  if (last) gif_put_byte(GIF_TRAILER);
}

void gif_encode(GifByteSink sink, GifPixelSource source, void* argument, const GifColourList* colours,
                int height, int width, unsigned flags) {
  if (source == nullptr || width < 1 || height < 1 || width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) return;
  GifImage image;
  image.width = width;
  image.height = height;
  image.sink = sink;
  image.animation = (flags & GIF_ANIMATION) != 0;
  image.firstFrame = image.animation && (flags & GIF_FIRST_FRAME) != 0;
  image.lastFrame = image.animation && (flags & GIF_LAST_FRAME) != 0;
  image.palettePass = image.animation && (flags & GIF_PALETTE_PASS) != 0;
  // The writer is put back afterwards, so a caller's own gif_byte_writer survives the call.
  const GifByteSink previous = gif_byte_writer;
  gif_byte_writer = sink;
  gif_encode_pixels(&image, source, argument, colours, height, width);
  gif_byte_writer = previous;
}

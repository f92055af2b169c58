// GIF encoder: byte output and LZW compression.
#include "plot/gif_encoder.h"

#include <cstddef>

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
  std::int32_t keys[GIF_HASH_SLOTS];  // prefix | byte << 12, or -1 when the slot is free
  std::int32_t codes[GIF_HASH_SLOTS];
};

LzwCoder coder;

void gif_flush_block() {
  if (coder.block_fill == 0) return;
  gif_put_byte(coder.block_fill);
  for (int i = 0; i < coder.block_fill; ++i) gif_put_byte(coder.block[i]);
  coder.block_fill = 0;
}

void append_byte(std::uint8_t byte) {
  if (coder.block_fill == GIF_SUB_BLOCK_BYTES) gif_flush_block();
  coder.block[coder.block_fill++] = byte;
}

void gif_output_code(int code) {
  coder.accumulator |= static_cast<std::uint32_t>(code) << coder.pending_bits;
  coder.pending_bits += coder.code_bits;
  while (coder.pending_bits > 7) {
    append_byte(static_cast<std::uint8_t>(coder.accumulator & 0xff));
    coder.accumulator >>= 8;
    coder.pending_bits -= 8;
  }
}

void reset_table(int code_size) {
  for (std::int32_t& key : coder.keys) key = -1;
  coder.next_code = coder.end_code + 1;
  coder.code_bits = code_size + 1;
  coder.largest_code = (1 << coder.code_bits) - 1;
}

}  // namespace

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
          gif_output_code(coder.clear_code);
          reset_table(code_size);
          continue;
        }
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

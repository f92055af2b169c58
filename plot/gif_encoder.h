// GIF encoder: the byte output and the variable-width LZW compression of GIF image data.
#pragma once

#include <cstdint>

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

// Compresses width * height pixel indices, each below 2^code_size (2 to 8), as GIF LZW data in
// sub-blocks of at most 255 bytes, each after its length byte: a clear code first, a fresh
// table whenever a code would need more than 12 bits, the end code last. The block terminator
// 0x00 is the caller's.
void gif_lzw_compress(const std::uint8_t* pixels, int width, int height, int code_size);

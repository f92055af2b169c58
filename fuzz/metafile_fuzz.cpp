// Fuzz target: bytes through the metafile reader and the BMP reader. What either accepts is
// written again, and must read back to the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit/rgb_bitmap.h"
#include "kit/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  kit::Metafile metafile;
  if (kit::Metafile::Read(bytes, metafile)) {
    kit::Metafile again;
    if (!kit::Metafile::Read(metafile.Write(), again) || !(again == metafile)) std::abort();
  }
  kit::RgbBitmap bitmap;
  if (kit::RgbBitmap::ReadBmp(bytes, bitmap)) {
    kit::RgbBitmap again;
    if (!kit::RgbBitmap::ReadBmp(bitmap.WriteBmp(), again) || !(again == bitmap)) std::abort();
  }
  return 0;
}

// The kit bitmap maker: a picture's pixels drawn into an off-screen image once.
#include "worksheet/files/kit_bitmaps.h"

#include "kit/rgb_bitmap.h"
#include "worksheet/files/bmp_codec.h"
#include "worksheet/files/kit_images.h"

// The pixels are first copied one by one into an RgbBitmap, then drawn into the off-screen image
// in a single call. Null comes back as soon as a stage fails, so the caller never gets a half-made
// bitmap.
std::shared_ptr<const ZKitBitmap> ZKitBitmapMaker::Make(const ZRasterImage& picture) {
  if (picture.IsEmpty()) return nullptr;
  const kit::Size size{picture.Width(), picture.Height()};
  kit::RgbBitmap pixels(size, kit::Color{255, 255, 255});
  if (pixels.IsEmpty()) return nullptr;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const ZRasterPixel p = picture.Pixel(x, y);
      pixels.SetPixel(kit::Point{x, y}, kit::Color{p.red, p.green, p.blue});
    }
  auto bitmap = std::make_shared<ZKitBitmap>();
  // The image needs its size before it is drawn on.
  if (!bitmap->image.SetOutputSizePixel(size)) return nullptr;
  bitmap->image.DrawBitmap(kit::Point{0, 0}, pixels);
  return bitmap;
}

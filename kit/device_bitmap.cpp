// Bitmaps on output devices: drawing them, scaled or not, and reading a device's area back.
#include <X11/Xutil.h>

#include <cstdlib>
#include <unordered_map>

#include "kit/rgb_bitmap.h"
#include "kit/device.h"
#include "kit/metafile.h"

namespace kit {

namespace {

// The colour of a pixel value of the display's default visual.
class PixelDecoder {
 public:
  explicit PixelDecoder(Display* display)
      : display_(display), visual_(DefaultVisual(display, DefaultScreen(display))) {}

  // On a TrueColor visual the colour is worked out from the pixel's bits alone. On other visuals
  // the pixel is an index into the colormap, so the server is asked, and the answer is kept in
  // known_ because each query is a round trip.
  Color operator()(unsigned long pixel) {
    if (visual_->c_class == TrueColor)
      return {Component(pixel, visual_->red_mask), Component(pixel, visual_->green_mask),
              Component(pixel, visual_->blue_mask)};
    auto found = known_.find(pixel);
    if (found != known_.end()) return found->second;
    XColor xcolor{};
    xcolor.pixel = pixel;
    XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &xcolor);
    // XColor channels are 16 bits wide; the high byte is the 8-bit value, so 0xFFFF becomes 255.
    Color c{uint8_t(xcolor.red >> 8), uint8_t(xcolor.green >> 8), uint8_t(xcolor.blue >> 8)};
    known_.emplace(pixel, c);
    return c;
  }

 private:
  // Scales one colour field to 0..255. With the mask 0xF800 the shift is 11 and top is 31, so a
  // field value of 16 gives 16 * 255 / 31 = 131. A zero mask must return first, since counting its
  // trailing zeros is undefined.
  static uint8_t Component(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long top = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
  }
  Display* display_;
  Visual* visual_;
  std::unordered_map<unsigned long, Color> known_;
};

}  // namespace

// The target has the bitmap's own size, so the scaling in the other overload maps each pixel to
// itself.
void OutputDevice::DrawBitmap(Point at, const RgbBitmap& bitmap) {
  DrawBitmap(Rectangle(at, bitmap.GetSizePixel()), bitmap);
}

void OutputDevice::DrawBitmap(const Rectangle& into, const RgbBitmap& bitmap) {
  // Recorded before the early returns and with the unclipped rectangle, so a recorder gets the
  // image even when nothing is drawn here.
  if (recorder_) recorder_->AddAction(meta::Image{into, bitmap});
  if (!display_ || !output_enabled_ || into.IsEmpty() || bitmap.IsEmpty()) return;
  // Only the part on the device is made: a scaled bitmap may be far larger than the screen.
  Rectangle visible = into.Intersection({0, 0, size_.width, size_.height});
  if (visible.IsEmpty()) return;
  int screen = DefaultScreen(display_);
  XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), unsigned(depth_),
                               ZPixmap, 0, nullptr, unsigned(visible.width),
                               unsigned(visible.height), 32, 0);
  if (!image) return;
  // The row length is known only once Xlib has laid the image out. The buffer comes from malloc
  // because XDestroyImage releases it with free.
  image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(visible.height)));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  Size source = bitmap.GetSizePixel();
  // Each distinct colour is looked up with PixelOf only once per call.
  std::unordered_map<uint32_t, unsigned long> pixels;
  for (int y = 0; y < visible.height; ++y) {
    // Nearest source row, counted from the top of the whole target and not of its visible part.
    // With into.top -5, a target height of 20 and a source height of 10, the first visible row is
    // 5 * 10 / 20 = 2. The 64-bit product keeps large scales from overflowing.
    int from_y = int(int64_t(visible.top + y - into.top) * source.height / into.height);
    for (int x = 0; x < visible.width; ++x) {
      int from_x = int(int64_t(visible.left + x - into.left) * source.width / into.width);
      Color c = bitmap.GetPixel({from_x, from_y});
      auto found = pixels.find(c.Rgb());
      if (found == pixels.end()) found = pixels.emplace(c.Rgb(), PixelOf(display_, c)).first;
      XPutPixel(image, x, y, found->second);
    }
  }
  BeginDraw();
  XSetFunction(display_, gc_, GXcopy);
  XPutImage(display_, drawable_, gc_, image, 0, 0, visible.left, visible.top,
            unsigned(visible.width), unsigned(visible.height));
  EndDraw();
  XDestroyImage(image);  // frees the data too
}

RgbBitmap OutputDevice::GetBitmap(const Rectangle& area) const {
  RgbBitmap bitmap({area.width, area.height}, kBlack);
  if (!display_ || bitmap.IsEmpty()) return bitmap;
  // XGetImage fails with an X error when the rectangle reaches outside the drawable, so only the
  // visible part is asked for; the rest of the result stays black.
  Rectangle visible = area.Intersection({0, 0, size_.width, size_.height});
  if (visible.IsEmpty()) return bitmap;
  XImage* image = XGetImage(display_, drawable_, visible.left, visible.top, unsigned(visible.width),
                            unsigned(visible.height), AllPlanes, ZPixmap);
  if (!image) return bitmap;
  PixelDecoder decode(display_);
  // The pixels are shifted back to the area's origin: with area.left -3 the first visible column
  // lands in column 3 of the bitmap.
  for (int y = 0; y < visible.height; ++y)
    for (int x = 0; x < visible.width; ++x)
      bitmap.SetPixel({visible.left - area.left + x, visible.top - area.top + y},
                      decode(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return bitmap;
}

}  // namespace kit

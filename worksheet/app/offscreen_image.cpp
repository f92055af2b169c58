// ZOffscreenImage: an off-screen image made lazily, erased on a change of size, dropped when the
// reference device changes.
#include "worksheet/app/offscreen_image.h"

namespace {
// An image of the size, white; a size of 0 on either axis leaves it unsized.
void sizeWhite(kit::VirtualDevice& image, int width, int height) {
  if (width > 0 && height > 0 && image.SetOutputSizePixel(kit::Size{width, height}))
    image.Erase(kit::Rectangle{0, 0, width, height}, kit::kWhite);
}
}  // namespace

ZOffscreenImage::ZOffscreenImage() : scratch_(std::make_unique<kit::VirtualDevice>()) {}

ZOffscreenImage::~ZOffscreenImage() {
  image_.reset();
  scratch_.reset();
}

void ZOffscreenImage::SetReferenceDevice(kit::OutputDevice* device) {
  reference_ = device;
  ReleaseDevice();
}

void ZOffscreenImage::SetSize(const ZExtent& extent) {
  if (extent.width == extent_.width && extent.height == extent_.height && extent.ascent == extent_.ascent) return;
  extent_ = extent;
  if (image_ != nullptr) sizeWhite(*image_, extent_.width, extent_.height);
}

// The kit makes every off-screen image in the default screen's depth, which is the only one its
// windows use: an image made for the reference device is the same as one made without it.
kit::VirtualDevice* ZOffscreenImage::GetDevice() {
  if (image_ == nullptr) {
    image_ = std::make_unique<kit::VirtualDevice>();
    image_->SetBrush(kit::Brush{kit::kWhite, false});
    sizeWhite(*image_, extent_.width, extent_.height);
  }
  return image_.get();
}

ZImagePixel ZOffscreenImage::GetPixelColour(int x, int y) {
  const kit::Color c = GetDevice()->GetPixel(kit::Point{x, y});
  return ZImagePixel{c.red, c.green, c.blue, 0};
}

int ZOffscreenImage::CopyToBitmap(kit::RgbBitmap* bitmap) {
  *bitmap = GetDevice()->GetBitmap(kit::Rectangle{0, 0, extent_.width, extent_.height});
  return 1;
}

void ZOffscreenImage::SetColourList(std::vector<ZRgb>* list) {
  colours_ = list;
  if (list == nullptr) return;
  for (ZRgb& entry : *list) {
    const kit::Color colour{entry.red, entry.green, entry.blue};
    scratch_->SetBrush(kit::Brush{colour, false});
    if (!scratch_->SetOutputSizePixel(kit::Size{1, 1})) continue;
    scratch_->Erase(kit::Rectangle{0, 0, 1, 1}, colour);
    const kit::Color shown = scratch_->GetPixel(kit::Point{0, 0});
    entry = ZRgb{shown.red, shown.green, shown.blue};
  }
}

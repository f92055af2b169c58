// ZOffscreenImage: the picture side of the elements that show one (bitmaps, metafiles, inline
// plots): an off-screen image of the kit made when first needed, with the element's extent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/device.h"
#include "kit/rgb_bitmap.h"
#include "worksheet/files/output_device.h"
#include "worksheet/model/services.h"

// One pixel as GetPixelColour answers it: red, green, blue, then a zero byte.
struct ZImagePixel {
  std::uint8_t red = 0, green = 0, blue = 0, zero = 0;
  friend bool operator==(const ZImagePixel&, const ZImagePixel&) = default;
};

class ZOffscreenImage {
 public:
  // No reference device, no image yet, extent 0 x 0 x 0, no colour list.
  ZOffscreenImage();
  ZOffscreenImage(const ZOffscreenImage&) = delete;
  ZOffscreenImage& operator=(const ZOffscreenImage&) = delete;

  virtual void GetExtent(ZExtent* out) const { *out = extent_; }
  virtual ZImagePixel GetPixelColour(int x, int y);
  virtual std::vector<ZRgb>* GetColourList() const { return colours_; }
  // 1 for pictures kept as they were stored (bitmaps, metafiles); drawn ones answer 0.
  virtual int IsStoredPicture() const { return 0; }
  // The image's area from (0, 0) with the extent's width and height; answers 1.
  virtual int CopyToBitmap(kit::RgbBitmap* bitmap);
  virtual ~ZOffscreenImage();

  // The device the image is made compatible with; the image made so far goes.
  void SetReferenceDevice(kit::OutputDevice* device);
  kit::OutputDevice* GetReferenceDevice() const { return reference_; }
  // A new extent (any of its three values) erases the image to white at the new size.
  void SetSize(const ZExtent& extent);
  // The image, made on first use: white, at the extent's size when it has one.
  kit::VirtualDevice* GetDevice();
  bool HasDevice() const { return image_ != nullptr; }
  void ReleaseDevice() { image_.reset(); }
  // Stores the list (not owned) and turns each entry into the colour the display shows for it.
  void SetColourList(std::vector<ZRgb>* list);

 private:
  kit::OutputDevice* reference_ = nullptr;
  std::unique_ptr<kit::VirtualDevice> image_;
  std::unique_ptr<kit::VirtualDevice> scratch_;  // 1 x 1, for how the display shows a colour
  ZExtent extent_{0, 0, 0};
  std::vector<ZRgb>* colours_ = nullptr;
};

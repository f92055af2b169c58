// The kit's pictures and bitmaps as the output devices draw them.
#pragma once

#include "kit/device.h"

// A recorded picture that plays itself into a rectangle of a kit surface.
class ZKitPicture {
 public:
  virtual ~ZKitPicture() = default;
  virtual void Play(kit::OutputDevice& surface, const kit::Rectangle& into) const = 0;
};

// A bitmap: an off-screen image of the screen's depth.
class ZKitBitmap {
 public:
  kit::VirtualDevice image;
};

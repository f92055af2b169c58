// The kit's bitmaps of the worksheet's pictures: the application installs one maker as the
// model's bitmap service, and the screen device copies what it makes.
#pragma once

#include "worksheet/model/services.h"

class ZKitBitmapMaker : public ZBitmapKit {
 public:
  // An off-screen image of the display's depth with the picture's pixels; null when the display
  // cannot make one (no display, an empty picture).
  std::shared_ptr<const ZKitBitmap> Make(const ZRasterImage& picture) override;
};

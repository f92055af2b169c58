// The application's services as the model finds them.
#include "worksheet/model/services.h"

#include "worksheet/app/error_frames.h"

namespace {
ZApplicationServices services;
ZMessageBoxes* bellBoxes = nullptr;
}  // namespace

ZApplicationServices& applicationServices() { return services; }

void setBellBoxes(ZMessageBoxes* boxes) { bellBoxes = boxes; }

void ringBell() {
  if (bellBoxes != nullptr) bellBoxes->RingBell();
}

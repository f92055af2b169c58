// The application's services as the model finds them.
#include "worksheet/model/services.h"

#include "worksheet/app/error_frames.h"
#include "worksheet/model/element.h"
#include "worksheet/model/position.h"

namespace {
ZApplicationServices services;
ZMessageBoxes* bellBoxes = nullptr;
}  // namespace

ZApplicationServices& applicationServices() { return services; }

void setBellBoxes(ZMessageBoxes* boxes) { bellBoxes = boxes; }

void ringBell() {
  if (bellBoxes != nullptr) bellBoxes->RingBell();
}

void ZMark::SavePlace(ZPositionHandle* handle) const {
  if (element_ == nullptr) {
    handle->Clear();
    return;
  }
  element_->NewTreePosition(handle, 1);
  if (auto* place = dynamic_cast<ZTreePosition*>(handle->Get())) place->GetIndex().value = offset_;
}

void ZMark::RestorePlace(const ZPositionHandle& handle) {
  const auto* place = dynamic_cast<const ZTreePosition*>(handle.Get());
  ZElement* element = place != nullptr && place->IsValid() ? place->GetElement() : nullptr;
  if (element != nullptr) Set(element, place->GetIndex().value);
}

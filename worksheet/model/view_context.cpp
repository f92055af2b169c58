// The view context's base behaviour: the selection cleared and commands broadcast.
#include "worksheet/model/view_context.h"

#include "worksheet/model/element.h"

void ZViewContext::ClearSelection() {
  pending_ = 0;
  if (selection_ != nullptr) selection_->Clear();
}

int ZViewContext::BroadcastPerform(ZElement* root, int mode, int code, void* a, void* b) {
  if (root == nullptr) return 1;
  ZVisitPerform record;
  record.mode = mode;
  record.code = code;
  record.a = a;
  record.b = b;
  root->ForEach(&ZElement::VisitPerform, &record);
  return 1;
}

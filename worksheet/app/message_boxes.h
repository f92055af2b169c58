// The worksheet's message boxes shown by the GUI kit while its event loop runs.
#pragma once

#include "worksheet/app/error_frames.h"

// The kit's boxes behind showErrorBox, askQueryBox and showInfoBox. Before the kit's event loop
// runs and after it ended they stand aside, and the texts go to standard error. An owner is the
// kit window (kit::Window*) the box belongs over; null is the main window.
class ZKitMessageBoxes : public ZMessageBoxes {
 public:
  bool CanShow() const override;
  void ShowError(const char* text, void* owner) override;
  int AskQuery(const char* text, int buttons) override;
  void ShowInfo(const char* text) override;
  void RingBell() override;
};

// Connects the kit's boxes for the rest of the program.
void connectKitMessageBoxes();

// The worksheet's message boxes over the GUI kit's.
#include "worksheet/app/message_boxes.h"

#include "kit/application.h"
#include "kit/msgbox.h"

// The answers of askQueryBox are the kit's.
static_assert(QUERY_YES == kit::answer::kYes && QUERY_NO == kit::answer::kNo &&
              QUERY_CANCEL == kit::answer::kCancel && QUERY_OK == kit::answer::kOk);

// The kit's boxes are usable only while an application object exists and its event loop runs. With
// no application the test ends before IsRunning is reached.
bool ZKitMessageBoxes::CanShow() const {
  kit::Application* app = kit::Application::Current();
  return app != nullptr && app->IsRunning();
}

void ZKitMessageBoxes::ShowError(const char* text, void* owner) {
  kit::ShowErrorBox(static_cast<kit::Window*>(owner), text ? text : "");
}

// A buttons value other than QUERY_YES_NO_CANCEL and QUERY_OK_ONLY gets Yes and No. The kit's
// answer is returned unconverted, which holds only while the static_assert above does.
int ZKitMessageBoxes::AskQuery(const char* text, int buttons) {
  kit::BoxButtons set = buttons == QUERY_YES_NO_CANCEL ? kit::BoxButtons::kYesNoCancel
                        : buttons == QUERY_OK_ONLY     ? kit::BoxButtons::kOk
                                                       : kit::BoxButtons::kYesNo;
  return kit::AskQueryBox(nullptr, text ? text : "", set);
}

void ZKitMessageBoxes::ShowInfo(const char* text) { kit::ShowInfoBox(nullptr, text ? text : ""); }

void ZKitMessageBoxes::RingBell() {
  if (kit::Application* app = kit::Application::Current()) app->Beep();
}

void connectKitMessageBoxes() {
  // Static, because setMessageBoxes is handed its address and the object must outlive this call.
  static ZKitMessageBoxes boxes;
  setMessageBoxes(&boxes);
}

// The X cut buffer 0, shared with other X programs: the middle-button paste fetches it, the end
// of a mouse selection stores the selected text.
#include <X11/Xlib.h>

#include <climits>

#include "kit/application.h"
#include "worksheet/app/platform/platform.h"
#include "worksheet/app/zstring.h"

namespace platform {

namespace {

Display* CutBufferDisplay() {
  kit::Application* app = kit::Application::Current();
  return app ? app->GetDisplay() : nullptr;
}

}  // namespace

int fetchCutBuffer(ZString& text) {
  Display* display = CutBufferDisplay();
  if (!display) return 0;
  int length = 0;
  char* bytes = XFetchBytes(display, &length);
  if (!bytes) return 0;
  // The bytes carry no terminator and may hold NULs; an empty buffer counts as no data.
  int fetched = length > 0 && length <= INT_MAX - text.Length() ? 1 : 0;
  if (fetched) {
    int at = text.Length();
    text.OpenGap(at, length);
    for (int k = 0; k < length; ++k) *text.At(at + k) = bytes[k];
  }
  XFree(bytes);
  return fetched;
}

void storeCutBuffer(const ZString& text) {
  Display* display = CutBufferDisplay();
  if (!display || text.Length() == 0) return;
  XStoreBytes(display, text.Chars(), text.Length());
}

}  // namespace platform

// oxwtool layout: a loaded worksheet laid out and drawn on the test device, its trace printed.
#include <cstdio>
#include <cstdlib>

#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"

// Formats the worksheet at the given or default width and prints the device's trace twice, once
// after layout and once after drawing the whole extent.
int oxwLayout(OxwSession& session, char** arguments, int count) {
  int width = OXW_DEVICE_WIDTH;
  if (count > 2) return 2;
  if (count == 2) {
    char* end = nullptr;
    const long w = std::strtol(arguments[1], &end, 10);
    // "12a" stops the parse before its end and an empty argument never starts it; both are
    // refused. The range is tested before the cast to int.
    if (end == arguments[1] || *end != '\0' || w < 1 || w > 100000) {
      std::fprintf(stderr, "oxwtool: a width from 1 to 100000\n");
      return 2;
    }
    width = static_cast<int>(w);
  }
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  loaded.mark.reset();
  OxwShownDocument shown(loaded, width);
  const ZRect extent = shown.Format();
  std::printf("== layout %dx%d\n%s", extent.width, extent.height, shown.device->Trace().c_str());
  // Without this the draw trace would begin with the layout's entries.
  shown.device->log.clear();
  shown.document->DrawRange(shown.device.get(), ZRect{0, 0, extent.width, extent.height});
  std::printf("== draw\n%s", shown.device->Trace().c_str());
  return 0;
}

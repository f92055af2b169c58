// The print dialog on a display, for the window tests: shown over settings that print to a file
// with no name; how it ended and the settings it gave back are printed on standard output.
#include <cstdio>

#include "kit/application.h"
#include "worksheet/app/print_dialog_kit.h"

int main(int argc, char** argv) {
  kit::Application app;
  if (!app.Open(argc, argv)) return 2;
  ZPrintSettings settings;
  settings.printCommand.Assign("lpr");
  ZKitPrintDialog dialog(nullptr);
  const bool ok = dialog.Run(&settings);
  std::printf("%s: to file %d, file \"%s\", command \"%s\", paper %d, landscape %d, colour %d\n",
              ok ? "ok" : "cancel", settings.writeToFile ? 1 : 0, settings.outputFile.Chars(),
              settings.printCommand.Chars(), settings.paperKind, settings.landscape ? 1 : 0,
              settings.monochrome ? 0 : 1);
  std::fflush(stdout);
  return 0;
}

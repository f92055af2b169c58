// oxwtool print-ps: a worksheet printed as the print command of a worksheet window prints it,
// into a file or through a print command, with the AFM files of ORVEX (else of the build's
// installation tree).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formatter/afm.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/files/print_run.h"
#include "worksheet/model/document.h"

namespace {

// The installation directory: ORVEX, else the tree beside the build's tools.
std::string installation() {
  if (const char* orvex = std::getenv("ORVEX"); orvex != nullptr && *orvex != '\0') return orvex;
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  std::string path(self, static_cast<std::size_t>(n));
  for (int up = 0; up < 3; ++up) path.resize(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  return path + "/orvex";
}

int usage() {
  std::fprintf(stderr, "oxwtool: print-ps IN OUT [--landscape] [--colour] [--paper N] [--command CMD]\n");
  return 2;
}

}  // namespace

int oxwPrintPs(OxwSession& session, char** arguments, int count) {
  ZPrintSettings settings;
  settings.outputFile.Assign(arguments[1]);
  settings.printCommand.Assign("lpr");
  for (int i = 2; i < count; ++i) {
    const char* option = arguments[i];
    if (std::strcmp(option, "--landscape") == 0) {
      settings.landscape = true;
    } else if (std::strcmp(option, "--colour") == 0) {
      settings.monochrome = false;
    } else if (std::strcmp(option, "--paper") == 0 && i + 1 < count) {
      const char* kind = arguments[++i];
      if (std::strlen(kind) != 1 || kind[0] < '0' || kind[0] > '3') return usage();
      settings.paperKind = kind[0] - '0';
    } else if (std::strcmp(option, "--command") == 0 && i + 1 < count) {
      settings.writeToFile = false;
      settings.printCommand.Assign(arguments[++i]);
    } else {
      return usage();
    }
  }
  afm_set_directory((installation() + "/afm").c_str());
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  loaded.mark.reset();
  ZDocument* document = loaded.document;
  loaded.document = nullptr;  // the printing device ends it
  const int printed = printWorksheet(document, nullptr, ZRatio{1, 1}, settings);
  return printed ? 0 : 1;
}

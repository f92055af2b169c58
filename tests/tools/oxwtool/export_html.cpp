// oxwtool's HTML export: a worksheet's pages, named after the worksheet, written into a
// directory the way the export command of a worksheet window writes them, its failure shown as
// the window shows it.
#include <string>

#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/model/document.h"

int oxwExportHtml(OxwSession& session, const char* in, const char* directory) {
  ZLoadedWorksheet loaded;
  if (!session.Open(in, &loaded)) return 1;
  std::string base = in;
  if (const std::size_t slash = base.rfind('/'); slash != std::string::npos) base.erase(0, slash + 1);
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  const std::string path = std::string(directory) + "/" + base + ".html";
  std::string error;
  const int exported = loaded.document->ExportHtml(path.c_str(), &error);
  loaded.Clear();
  if (!exported) {
    session.ShowError(error.c_str(), nullptr);
    return 1;
  }
  return 0;
}

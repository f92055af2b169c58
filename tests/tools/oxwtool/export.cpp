// oxwtool's export command: a worksheet written as LaTeX or as line-wrapped text, the way the
// export command of a worksheet window writes them, into a file replaced whole.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/sysio/atomic_file.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/model/document.h"

namespace {

// The page width the LaTeX export dialog proposes: 6 inches.
constexpr int LATEX_PAGE_POINTS = 432;

// The output's directory and its name without the extension, for the pictures of the export.
void splitPath(const std::string& path, std::string* directory, std::string* base) {
  const std::size_t slash = path.rfind('/');
  *directory = slash == std::string::npos ? "." : path.substr(0, slash);
  *base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base->rfind('.');
  if (dot != std::string::npos && dot > 0) base->resize(dot);
}

}  // namespace

int oxwExport(OxwSession& session, char** arguments, int) {
  const char* kind = arguments[0];
  if (std::strcmp(kind, "html") == 0) return oxwExportHtml(session, arguments[1], arguments[2]);
  const bool latex = std::strcmp(kind, "latex") == 0;
  if (!latex && std::strcmp(kind, "text") != 0) {
    std::fprintf(stderr, "oxwtool: export latex, text or html, not %s\n", kind);
    return 2;
  }
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[1], &loaded)) return 1;
  AtomicFile file;
  std::FILE* out = file.open(arguments[2]) ? file.stream() : nullptr;
  if (out == nullptr) {
    std::fprintf(stderr, "oxwtool: cannot write %s\n", arguments[2]);
    loaded.Clear();
    return 1;
  }
  int exported = 0;
  if (latex) {
    std::string directory;
    std::string base;
    splitPath(arguments[2], &directory, &base);
    ZLatexWriter writer(out, TEXT_EXPORT_WIDTH);
    exported = loaded.document->ExportLatex(&writer, LATEX_PAGE_POINTS, 1, directory.c_str(), base.c_str());
  } else {
    ZTextWriter writer(out, TEXT_EXPORT_WIDTH);
    exported = loaded.document->ExportText(&writer);
  }
  loaded.Clear();
  if (!exported || !file.commit()) {
    std::fprintf(stderr, "oxwtool: cannot write %s\n", arguments[2]);
    return 1;
  }
  return 0;
}

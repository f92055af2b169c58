// oxwtool launch: a text launched into a worksheet served by kserver, as "BM_LAUNCH_TEXT" does;
// the worksheet is saved afterwards and the caret's place printed.
#include <cstdio>

#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/launch_event.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/paragraph.h"

// Runs the kernel until the worksheet is idle, launches the text into it, and runs the kernel
// again so that the results are in the document before it is saved. The caret's place is printed
// before the save. A kernel failure or a refused text returns 1 and writes no output.
int oxwLaunch(OxwSession& session, char** arguments, int) {
  TestKernelConnection kernel(OXW_KSERVER, OXW_ORVEX_TREE, 3);
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  loaded.mark.reset();
  auto* document = static_cast<ZSessionDocument*>(loaded.document);
  OxwShownDocument shown(loaded);
  shown.Format();
  // The document is asked whether it takes the text only after the kernel has gone idle; a kernel
  // error, if there is one, is printed in place of the refusal.
  if (!kernel.RunUntilIdle(document) || !acceptsLaunchedText(document)) {
    std::fprintf(stderr, "oxwtool: %s\n", kernel.Error().empty() ? "the worksheet takes no launched text" : kernel.Error().c_str());
    return 1;
  }
  launchText(document, arguments[1]);
  if (!kernel.RunUntilIdle(document)) {
    std::fprintf(stderr, "oxwtool: %s\n", kernel.Error().c_str());
    return 1;
  }
  ZElement* at = shown.Caret().Element();
  const auto* paragraph = at != nullptr ? dynamic_cast<const ZParagraph*>(at->GetParagraph()) : nullptr;
  std::printf("caret: element type %d, offset %d, in a paragraph of style %d\n", at != nullptr ? at->GetType() : -1,
              shown.Caret().Offset(), paragraph != nullptr ? paragraph->StyleNumber() : -1);
  return session.Save(document, arguments[2], nullptr, nullptr) ? 0 : 1;
}

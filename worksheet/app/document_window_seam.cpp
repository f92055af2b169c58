// The document windows as the application commands reach them (app_commands.h): the document
// windows' own layer, met here only.
#include <vector>

#include "worksheet/app/app_commands.h"
#include "worksheet/app/document_window.h"
#include "worksheet/app/resources/resource_ids.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/window_adapter.h"
#include "worksheet/app/window_list.h"
#include "worksheet/files/worksheet_file.h"

namespace {

// Lets callers hold document windows as plain ZFocusWindow pointers. The calls that need the
// concrete window downcast it here, so null or a window of another kind comes out as null and is
// passed over. Opening creates the adapter first and hands it to the new window, while the count
// and the mass deletion read the shared window list.
ZAppDocumentWindow* documentWindow(ZFocusWindow* window) { return dynamic_cast<ZAppDocumentWindow*>(window); }

}  // namespace

ZFocusWindow* openDocumentWindow(ZSessionDocument* document, const ZLoadedWorksheet* loaded) {
  ZOwnWindowAdapter* adapter = ZOwnWindowAdapter::Create();
  // Without a loaded worksheet the window gets neither a view nor, below, a mark.
  auto* window = new ZAppDocumentWindow(document, adapter, loaded != nullptr ? loaded->view.get() : nullptr,
                                        MENU_BAR_WORKSHEET, TOOL_BAR_MAIN);
  window->Show(loaded != nullptr ? loaded->mark.get() : nullptr);
  return window;
}

ZFocusWindow* activeDocumentWindowOf() { return activeDocumentWindow(); }

ZSessionDocument* documentOfWindow(ZFocusWindow* window) {
  ZAppDocumentWindow* shown = documentWindow(window);
  return shown != nullptr ? dynamic_cast<ZSessionDocument*>(shown->GetDocument()) : nullptr;
}

int documentWindowCount() {
  ZWindowList* list = windowList();
  return list != nullptr ? list->Count() : 0;
}

void restoreDocumentWindow(ZFocusWindow* window) {
  if (ZAppDocumentWindow* shown = documentWindow(window)) {
    shown->RestoreIfMinimized();
    shown->Update();
  }
}

void bringDocumentWindowToTop(ZFocusWindow* window) {
  if (ZAppDocumentWindow* shown = documentWindow(window)) shown->ToTop();
}

bool closeDocumentWindow(ZFocusWindow* window) {
  ZWindowAdapter* adapter = window != nullptr ? window->GetAdapter() : nullptr;
  return adapter != nullptr ? adapter->Close() : window->Close();
}

void deleteDocumentWindows() {
  ZWindowList* list = windowList();
  // The count is read afresh because closing is expected to shrink the list. With three windows,
  // Entry(2) goes first; if the count is still 3 afterwards, the loop ends instead of trying the
  // same entry forever.
  while (list != nullptr && list->Count() > 0) {
    const int before = list->Count();
    if (ZAppDocumentWindow* window = list->Entry(before - 1).window) window->CloseNow();
    if (list->Count() == before) break;  // a window that would not go
  }
}

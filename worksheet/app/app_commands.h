// The application commands' reach into the document windows: making one for a document, the
// active one and its document. Everything the commands do with a document window goes through
// these, so that the document-window layer is met in one place.
#pragma once

#include <string>

class ZFocusWindow;
class ZSessionDocument;
struct ZLoadedWorksheet;

// Shows the document in a new document window inside an own-window adapter, with menu bar 1021
// and tool bar 1000, at the position and state the loader gave (null: a new worksheet).
ZFocusWindow* openDocumentWindow(ZSessionDocument* document, const ZLoadedWorksheet* loaded);
// The document window that last took the focus, or null.
ZFocusWindow* activeDocumentWindowOf();
ZSessionDocument* documentOfWindow(ZFocusWindow* window);
// The number of document windows open.
int documentWindowCount();
// The frame is restored when minimised; its pending repaints run.
void restoreDocumentWindow(ZFocusWindow* window);
void bringDocumentWindowToTop(ZFocusWindow* window);
// Asks the window to close (its save question included): false when it refused.
bool closeDocumentWindow(ZFocusWindow* window);

// Deletes every document window left, without a question (the end of the program).
void deleteDocumentWindows();

// The file name without a pair of the same quote character (", ' or `) around it.
std::string unquotedFileName(const char* name);

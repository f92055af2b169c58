// What the element tree needs of the application: geometry records, marks and the caret, the
// selection's zone test, the document and plot windows, settings and the clipboard. The
// application supplies the real ones; headless.h supplies recording ones for tests and tools
// without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZDocument;
class ZElement;
class ZPositionHandle;
class ZWorksheetOutput;
class ZViewContext;

struct ZRect {
  int x = 0, y = 0, width = 0, height = 0;
};
struct ZPoint {
  int x = 0, y = 0;
};
// Width, height and ascent of a laid-out leaf.
struct ZExtent {
  int width = 0, height = 0, ascent = 0;
};

// A place in the tree: an element and an offset inside it, with the screen rectangle the mark
// last computed. The caret is one.
class ZMark {
 public:
  virtual ~ZMark() = default;
  virtual void Set(ZElement* element, int offset) {
    element_ = element;
    offset_ = offset;
  }
  // To the end of the element the mark stands on.
  virtual void MoveToEnd() = 0;
  // To the element position under a point of the document.
  virtual void MoveToPoint(int x, int y) = 0;
  // Saves the mark's place into the handle, and goes back to a saved place; undo keeps the
  // caret's place across a step this way.
  virtual void SavePlace(ZPositionHandle* handle) const;
  virtual void RestorePlace(const ZPositionHandle& handle);
  // Forgets the selection anchor the mark keeps, if any.
  virtual void ClearMark() {}
  // The mark's MARK record in a save.
  virtual void Write(ZWorksheetOutput*) const {}
  // The rectangle of the text line the mark lies in; 0 when it lies in none.
  virtual int GetLine(ZRect*) const { return 0; }
  ZElement* Element() const { return element_; }
  int Offset() const { return offset_; }
  void SetOffset(int offset) { offset_ = offset; }
  ZRect rect;       // the mark's screen rectangle
  int column = 0;   // the remembered column of up and down moves
  int line = -1;    // for a mark on a leaf: the paragraph line and the place in it
  int placeInLine = -1;

 private:
  ZElement* element_ = nullptr;
  int offset_ = 0;
};
class ZCaret : public ZMark {
 public:
  // Offers an event to the elements the caret stands in, innermost first; their answer.
  virtual int ForEachElement(int) { return 0; }
};

// The selection's zone test on a rectangle in document coordinates: 1 inside, 2 partly inside,
// 3 above, 4 below.
class ZSelection {
 public:
  virtual ~ZSelection() = default;
  virtual int ZoneTest(const ZRect& bounds) const = 0;
  virtual void Set(ZMark* mark) = 0;     // collapse at the mark
  virtual void Extend(ZMark* mark) = 0;  // extend to the mark
  virtual void Clear() = 0;              // forget both ends
};

// The record a document window hands to elements with each mouse event.
struct ZMouseEvent {
  int x = 0, y = 0;              // pointer, document coordinates
  int originX = 0, originY = 0;  // the element's origin
  int onCapturingElement = 0;    // on release: 1 when over the capturing element (1 on press)
  int button = 0;
  int shift = 0;
  int control = 0;
  int clicks = 1;  // 2 for a double click
};

// A kit popup menu, owned by the popup-menu cache.
class ZPopupMenu {
 public:
  virtual ~ZPopupMenu() = default;
};

// The window that shows a document, as far as elements use it.
class ZDocumentWindow {
 public:
  virtual ~ZDocumentWindow() = default;
  virtual void Invalidate(const ZRect* rect) = 0;  // null: the whole window
  virtual void DocumentSizeChanged(int widthChange, int heightChange, int x, int y) = 0;
  virtual void HighlightBand(const ZRect& band) = 0;  // inverts the band
  virtual void ShowCaretIn(const ZRect& rect) = 0;
  virtual void ShowCaret() = 0;
  virtual void ShowContextBar() = 0;
  virtual int ContentWidth() const = 0;  // the width less the left and right margins
  virtual ZSelection* GetSelection() = 0;
  virtual ZViewContext* GetViewContext() { return nullptr; }
  // For undo steps with a partner in another window: its document, brought up to date first.
  virtual ZDocument* GetWindowDocument() { return nullptr; }
  virtual void BringUpToDate() {}
};

// A plot window as the model reaches it: the view context it reports.
class ZPlotWindow {
 public:
  virtual ~ZPlotWindow() = default;
  virtual ZViewContext* GetViewContext() { return nullptr; }
};

// The program's settings, by section and key.
class ZSettingsStore {
 public:
  virtual ~ZSettingsStore() = default;
  virtual int GetInt(const char* section, const char* key) const = 0;
  virtual std::string GetString(const char* section, const char* key) const = 0;
  virtual void SetInt(const char* section, const char* key, int value) = 0;
  virtual void SetString(const char* section, const char* key, const char* value) = 0;
};

// The worksheet's own clipboard format on the clipboard and on the primary selection.
class ZClipboard {
 public:
  virtual ~ZClipboard() = default;
  virtual bool Available(bool primary) const = 0;
  virtual std::vector<std::uint8_t> Data(bool primary) const = 0;
  virtual void SetData(bool primary, const std::vector<std::uint8_t>& data) = 0;
};

// The application's services for the model; null members mean the service is absent.
struct ZApplicationServices {
  ZSettingsStore* settings = nullptr;
  ZClipboard* clipboard = nullptr;
};
ZApplicationServices& applicationServices();

// The bell, through the message boxes that the kit (or a headless run) connects.
class ZMessageBoxes;
void setBellBoxes(ZMessageBoxes* boxes);
void ringBell();

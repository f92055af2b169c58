// What the element tree needs of the application: geometry records, the document and plot
// windows, settings, the command states and the clipboard. The application supplies the real
// ones; headless.h supplies recording ones for tests and tools without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZDocument;
class ZElement;
class ZPositionHandle;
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
// What measuring a piece of text or a flowing leaf yields; in a paragraph line the x is an
// offset inside the child.
struct ZBox {
  int x = 0, y = 0, width = 0, height = 0;
  int ascent = 0;  // from the top to the baseline
};

// Marks and the caret (mark.h) and the selection (selection.h).
class ZMark;
class ZViewMark;
class ZCaret;
class ZSelection;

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

// A kit popup menu, owned by the popup-menu cache; elements mark and enable its items.
class ZPopupMenu {
 public:
  virtual ~ZPopupMenu() = default;
  virtual void CheckItem(int id, int checked) = 0;
  virtual void EnableItem(int id, int enabled) = 0;
};

// One of the main window's context bars as the element it shows fills it: its edit field and
// its items.
class ZContextBar {
 public:
  virtual ~ZContextBar() = default;
  virtual std::string EntryText() const = 0;
  virtual void SetEntryText(const char* text) = 0;
  virtual void CheckItem(int id, int checked) = 0;
  virtual void EnableItem(int id, int enabled) = 0;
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
  // Switches the main window to the bar of that index for the owner (null: without a target);
  // null when the window does not have the focus.
  virtual ZContextBar* SetContextBar(int index, ZElement* owner) = 0;
  // Whether the window lets input be executed now (no kernel busy with this document).
  virtual int PermitsExecution() const = 0;
  virtual int ContentWidth() const = 0;  // the width less the left and right margins
  virtual ZSelection* GetSelection() = 0;
  virtual ZViewContext* GetViewContext() { return nullptr; }
  // Mouse capture: until the release every mouse event goes to the element, with the origin.
  virtual void CaptureMouse(ZElement*, int /*originX*/, int /*originY*/) {}
  virtual void ReleaseMouse() {}
  // Installs the window's standard menu bar while it has the focus.
  virtual void ShowStandardMenu() {}
  // The window's mouse pointer: one of the pointer resources (POINTER_...), 0 the plain arrow.
  virtual void SetPointer(int /*resource*/) {}
  // Scrolls so that the document rectangle is visible.
  virtual void ShowRect(const ZRect&, int /*flag*/) {}
  // For undo steps with a partner in another window: its document, brought up to date first.
  virtual ZDocument* GetWindowDocument() { return nullptr; }
  virtual void BringUpToDate() {}
  // What links ask of the window: the main window's status text (null clears it), raising the
  // window, loading a worksheet in place of its document (0 on failure), a document point on the
  // screen, the output size in pixels, and the hyperlink dialog on a link (0 when cancelled).
  virtual void SetStatusText(const char*) {}
  virtual void ToTop() {}
  virtual int LoadInPlace(const char*) { return 0; }
  virtual ZPoint DocumentToScreen(ZPoint point) { return point; }
  virtual ZPoint OutputSize() { return ZPoint{ContentWidth(), 0}; }
  virtual int EditHyperlink(ZElement*) { return 1; }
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

// Pointer resources of the resize handles.
constexpr int POINTER_SIZE_VERTICAL = 1002;
constexpr int POINTER_SIZE_HORIZONTAL = 1003;
constexpr int POINTER_SIZE_RISING = 1004;   // top-right and bottom-left
constexpr int POINTER_SIZE_FALLING = 1005;  // top-left and bottom-right

// The kit's bitmaps: a picture of the model made into the image a screen device copies.
class ZKitBitmap;
class ZRasterImage;
class ZBitmapKit {
 public:
  virtual ~ZBitmapKit() = default;
  // Null when the kit cannot make the image (no display).
  virtual std::shared_ptr<const ZKitBitmap> Make(const ZRasterImage& picture) = 0;
};

// The application's menus and bars as the model reaches them.
class ZCommandStates {
 public:
  virtual ~ZCommandStates() = default;
  // Refreshes the enabled state of an application command in the menus and bars.
  virtual void UpdateToggleItem(int command) = 0;
  // The main window's status text; "" clears it.
  virtual void SetStatusText(const char*) {}
};

// The application's services for the model; null members mean the service is absent.
struct ZApplicationServices {
  ZSettingsStore* settings = nullptr;
  ZClipboard* clipboard = nullptr;
  ZCommandStates* application = nullptr;
  ZBitmapKit* bitmaps = nullptr;
};
ZApplicationServices& applicationServices();

// The bell, through the message boxes that the kit (or a headless run) connects.
class ZMessageBoxes;
void setBellBoxes(ZMessageBoxes* boxes);
void ringBell();

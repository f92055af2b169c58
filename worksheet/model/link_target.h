// ZLinkTarget: where a hyperlink or an area of a linked image leads (a worksheet file, a help
// topic or a help popup, with an optional bookmark), its description, its activation through the
// application's windows and its target fields in worksheet records.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "worksheet/app/zstring.h"
#include "worksheet/model/services.h"

class ZInStream;
class ZWorksheetOutput;

// Target kinds, stored in worksheet files: never renumber.
constexpr int LINK_NONE = 0;
constexpr int LINK_WORKSHEET = 1;
constexpr int LINK_HELP_TOPIC = 2;
constexpr int LINK_HELP_POPUP = 3;

// Kinds of the application's window list.
constexpr int WINDOW_KIND_WORKSHEET = 1;
constexpr int WINDOW_KIND_HELP_TOPIC = 2;

// The pointer over a link (a pointing hand), and the popup menus and commands of links.
constexpr int POINTER_LINK = 1006;
constexpr int LINK_COMMAND_EDIT = 1852;
constexpr int LINK_COMMAND_OPEN_HERE = 1853;
constexpr int LINK_COMMAND_OPEN_NEW = 1854;
constexpr int LINK_COMMAND_SHOW_AREAS = 1855;

// The system's words about links.
constexpr const char* LINK_DESCRIPTION_PREFIX = "LINK: ";
constexpr const char* LINK_NO_TARGET = "no target defined";
constexpr const char* LINK_BOOKMARK_SEPARATOR = " :: ";
constexpr const char* LINK_BOOKMARK_MISSING = "Unable to locate bookmark";
constexpr const char* HELP_POPUP_TITLE = "Orvex Library Help";
// A help document of this name is the topic chooser: it goes into no history.
constexpr const char* HELP_CHOICE_TITLE = "Help Choice";
constexpr int HELP_CHOICE_COMPARED = 12;

// Help popup geometry: the margins around the laid-out text and the gap kept from screen edges.
constexpr int HELP_POPUP_EXTRA_WIDTH = 35;
constexpr int HELP_POPUP_EXTRA_HEIGHT = 5;
constexpr int HELP_POPUP_EDGE_GAP = 5;
constexpr int HELP_POPUP_FIRST_HEIGHT = 10;

// A small window showing a help document beside the pointer.
class ZHelpPopupWindow {
 public:
  virtual ~ZHelpPopupWindow() = default;
  // The popup's help document, titled, made of the root section.
  virtual void SetContents(std::unique_ptr<ZElement> root, const char* title) = 0;
  virtual void SetPosSize(const ZRect& rect) = 0;
  // Lays the document out at the width; answers the laid-out contents' size in pixels.
  virtual ZPoint LayOut(int width) = 0;
  virtual void Show(int on) = 0;
  // Returns when the popup closes.
  virtual void Run() = 0;
};
// Raised while a help popup is being built and shown.
extern int helpPopupNesting;

// What activating a link needs of the application beyond the window it was clicked in.
class ZLinkServices {
 public:
  virtual ~ZLinkServices() = default;
  // The first window of the list whose kind is the kind and whose name is exactly the name.
  virtual ZDocumentWindow* FindWindow(const char* name, int kind) = 0;
  // Loads the worksheet into a new window; null when it could not be loaded (the loading code
  // reported why).
  virtual ZDocumentWindow* OpenWorksheet(const char* path) = 0;
  // Shows the help page of the topic, in the window or a new one; 0 when there is none (the help
  // system reported it).
  virtual int MakeHelpPage(const char* topic, int newWindow, ZDocumentWindow* window) = 0;
  virtual void PushHelpHistory(const char* name) = 0;
  // The frontmost worksheet window, or null.
  virtual ZDocumentWindow* ActiveWindow() = 0;
  virtual ZPoint ScreenSize() = 0;
  virtual std::unique_ptr<ZHelpPopupWindow> MakeHelpPopup() = 0;
};
// Null until the application (or a test) connects its services: links then open nothing.
void setLinkServices(ZLinkServices* services);
ZLinkServices* linkServices();

// The window's go-to-bookmark: the caret to the paragraph bearing the bookmark in the document
// the window shows; a missing bookmark shows "Unable to locate bookmark". 1 when found.
int goToBookmark(ZDocumentWindow* window, const char* bookmark);

class ZLinkTarget {
 public:
  ZLinkTarget() = default;
  ZLinkTarget(int kind, const char* target, const char* bookmark);
  ZLinkTarget(const ZLinkTarget&) = default;
  ZLinkTarget& operator=(const ZLinkTarget&) = default;
  virtual ~ZLinkTarget() = default;

  // Null strings are stored empty.
  void Set(int kind, const char* target, const char* bookmark);
  int GetKind() const { return kind_; }
  const ZString& GetTarget() const { return target_; }
  const ZString& GetBookmark() const { return bookmark_; }
  // A kind this program knows other than none: only those lead anywhere.
  bool HasKnownKind() const { return kind_ >= LINK_WORKSHEET && kind_ <= LINK_HELP_POPUP; }

  // The full path of a worksheet target, normalised; an empty target is the document's own file
  // (none without a file name).
  std::optional<std::string> GetPath(const ZDocument* document) const;
  // "LINK: " and "no target defined", or the kind in brackets, the target and the bookmark.
  void Describe(ZString& out) const;
  void ShowDescription(ZDocumentWindow* window) const;
  static void ClearDescription(ZDocumentWindow* window);
  // Opens the target from the window showing the document; point: where a popup appears, in
  // document coordinates.
  void Activate(int newWindow, ZDocument* document, ZDocumentWindow* window, ZPoint point) const;
  void ShowPopup(ZDocumentWindow* window, ZPoint screenPoint) const;

  // Kind, target and bookmark as record fields; reading rewrites a worksheet path written on
  // another platform into the local syntax.
  void WriteTarget(ZWorksheetOutput* stream) const;
  void ReadTarget(ZInStream& in);

 protected:
  int kind_ = LINK_NONE;
  ZString target_;
  ZString bookmark_;
};

// Where a help popup of the final size goes for a screen point: centred under the point, kept on
// the screen with a gap.
// width: the popup's first width; contents: the size of the text laid out at that width.
ZRect helpPopupPlacement(ZPoint screenSize, ZPoint point, int width, ZPoint contents);
// The popup's first width: the window's output width within a quarter and three quarters of the
// screen.
int helpPopupWidth(int screenWidth, int outputWidth);

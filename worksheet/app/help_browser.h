// The help browser's behaviour: five columns over the help databases' browser tree, the
// splitter's fraction, the status line, the layout of its parts, the synchronising of the
// columns with the page shown, and the closing rule of help popups. The kit's browser window
// draws this state and calls these operations for what the user does.
#pragma once

#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "tty/help/helpdb.h"
#include "worksheet/model/services.h"

class ZDocumentWindow;

constexpr int HELP_BROWSER_COLUMNS = 5;
constexpr int HELP_SPLITTER_HEIGHT = 5;
constexpr int HELP_STATUS_LINE_HEIGHT = 14;
constexpr int HELP_COLUMN_GAP = 3;
constexpr double HELP_SPLIT_MIN = 0.05;
constexpr double HELP_SPLIT_MAX = 0.95;
constexpr int HELP_LOCATION_BUFFER = 1024;
inline constexpr char HELP_BROWSER_ARENA[] = "HelpBrowser";
inline constexpr char HELP_BRANCH_SUFFIX[] = "...";

// Where the parts go in a frame of inner size w by h; laidOut is false (and only the split
// position set) for a frame under 5 pixels high.
struct ZHelpBrowserLayout {
  int split = 0;
  bool laidOut = false;
  ZRect splitter, pane, status, document;
  ZRect columns[HELP_BROWSER_COLUMNS];
};
ZHelpBrowserLayout helpBrowserLayout(int width, int height, double fraction);
// The fraction after the splitter was dragged to position in a window of the height, clamped to
// 0.05..0.95; the current one when the height is 0.
double helpBrowserSplit(int position, int height, double current);
// The fraction every new browser starts from: the preference "Browser Percent" / 100.
double& helpBrowserSharedFraction();

class ZHelpBrowserColumn {
 public:
  ZHelpBrowserColumn();
  ~ZHelpBrowserColumn();
  ZHelpBrowserColumn(const ZHelpBrowserColumn&) = delete;
  ZHelpBrowserColumn& operator=(const ZHelpBrowserColumn&) = delete;
  void Clear();
  // The entries under the path, each listed by its name, with "..." after a branch's.
  void Fill(HelpSet* database, const std::string& browserPath);
  // The entry whose list text is text; null when none.
  const HelpBrowserEntry* Find(const std::string& text) const;

  std::string path;
  std::vector<std::string> items;
  int selected = -1;

 private:
  Arena arena_;
  std::vector<const HelpBrowserEntry*> entries_;
};

class ZHelpBrowser {
 public:
  ZHelpBrowser();
  // The user chose text in column index.
  void SelectInColumn(int index, const std::string& text);
  // After opening and after the embedded window's document was replaced: the title and the
  // columns follow the topic shown.
  void Synchronise(const char* topic);
  void ClearColumnsFrom(int index);
  void Split(int position, int height);

  ZHelpBrowserColumn columns[HELP_BROWSER_COLUMNS];
  std::string title;
  std::string status;
  double fraction;
  ZDocumentWindow* documentWindow = nullptr;
  int loadingFromBrowser = 0;
};

// A help popup closes on its first dismissing event, once, when the idle handler next runs.
struct ZHelpPopupState {
  int closing = 0;
  int dismissRequested = 0;
  // A key or button press, the loss of the focus or a menu command.
  void Dismiss() { dismissRequested = 1; }
  // The idle handler: true once, when the popup is to close now.
  bool Idle();
};

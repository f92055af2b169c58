// ZHelpManager: the worksheet's side of the help system: the help databases the kernel names,
// the kernel's HELP stream records, topics made into displayed help documents (or a choice
// page), topic navigation and the visited-topic history. Help on a word takes its word from
// getWordAt of the document model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "tty/help/helpdb.h"
#include "worksheet/app/help_history.h"
#include "worksheet/app/zstring.h"

class ZDocumentWindow;
class ZMark;
class ZSessionDocument;
struct ZViewOptions;
class ZTopicSearchDialog;
class ZFullTextSearchDialog;
class ZHelpHistoryDialog;

// What the help manager asks of the windows that show help pages; the application implements
// it over its document windows, window list and help browsers. The manager never looks inside
// a window.
class ZHelpWindows {
 public:
  virtual ~ZHelpWindows() = default;
  // The window that shows the topic already: the window list's help-topic entry named topic,
  // else its plain entry named topic when that window shows a help document; null when none.
  virtual ZDocumentWindow* FindTopicWindow(const char* topic) = 0;
  // Frame to the front, restored, with the focus.
  virtual void BringForward(ZDocumentWindow* window) = 0;
  virtual ZDocumentWindow* ActiveDocumentWindow() = 0;
  virtual ZSessionDocument* DocumentOf(ZDocumentWindow* window) = 0;
  virtual bool ShowsHelpDocument(ZDocumentWindow* window) = 0;
  // The window takes the document, without a mark or view options.
  virtual void ReplaceDocument(ZDocumentWindow* window, ZSessionDocument* document) = 0;
  // An active page: a new worksheet window at the stored mark with the stored view options,
  // made the active document window.
  virtual void OpenWorksheetWindow(ZSessionDocument* document, std::unique_ptr<ZMark> mark,
                                   std::unique_ptr<ZViewOptions> view) = 0;
  // A new help browser on the document, titled when a title is given.
  virtual void OpenHelpBrowser(ZSessionDocument* document, const char* title) = 0;
  virtual void SetWaitPointer(bool on) = 0;
};
// Connects the application's windows; without any, pages are read and then dropped.
void setHelpWindows(ZHelpWindows* windows);

// The request that travels with a page load.
struct ZHelpDisplayRequest {
  int addToHistory = 0;
  int sameWindow = 0;
  const char* section = nullptr;
  ZDocumentWindow* targetWindow = nullptr;
};

using ZHelpErrorRoutine = void (*)(const char* message);

class ZHelpManager {
 public:
  ZHelpManager();
  ~ZHelpManager();
  ZHelpManager(const ZHelpManager&) = delete;
  ZHelpManager& operator=(const ZHelpManager&) = delete;

  // ---- Database access ----
  // The open databases, opened first when none are; may still be null.
  HelpSet* GetDatabase();
  HelpHistory* GetHistory();
  int* GetSameWindow() { return &sameWindow_; }
  void CloseDatabases();
  void OpenDatabases();
  void ReopenDatabases();
  void ClearPaths();
  void AddPath(const char* directory);
  void FinishPaths();
  int HasPath(const char* file);
  // The database files, null-terminated once a setpath has been finished.
  const std::vector<char*>& Paths() const { return paths_; }

  // ---- Dialogs ----
  void OpenDialogs(int flags);
  void SyncDialogs(int flags);
  void RefreshDialogs(int flags);
  ZTopicSearchDialog*& TopicDialog() { return topicDialog_; }
  ZFullTextSearchDialog*& FullTextDialog() { return fullTextDialog_; }
  ZHelpHistoryDialog*& HistoryDialog() { return historyDialog_; }

  // ---- Kernel stream ----
  // One HELP record (the request's arguments) of the document.
  void helpStream(Dag record, ZSessionDocument* document);

 private:
  std::vector<char*> paths_;
  HelpSet* database_ = nullptr;
  HelpHistory* history_ = nullptr;
  int sameWindow_ = 0;
  ZTopicSearchDialog* topicDialog_ = nullptr;
  ZFullTextSearchDialog* fullTextDialog_ = nullptr;
  ZHelpHistoryDialog* historyDialog_ = nullptr;
  Arena* streamArena_ = nullptr;
};

// The program's one help manager.
ZHelpManager& helpManager();
// The same, or null once it is being destroyed.
ZHelpManager* liveHelpManager();
// Connects the sessions' HELP records and "?topic" lines to the manager.
void connectHelpManager();

// ---- Showing help ----
// 1 when a page was loaded or a window showing it was brought forward.
int MakeHelpPage(const char* topic, int sameWindow, int addToHistory, const char* section,
                 ZDocumentWindow* targetWindow, ZHelpErrorRoutine errorRoutine);
// The page loader (help_load's callback, and pages that arrive as text).
void ShowHelpPage(const ZHelpDisplayRequest* request, std::uint32_t topicLength, const char* topic,
                  std::uint32_t textLength, const std::uint8_t* text, int active);
// candidates: a list of the help library's results.
void ShowHelpChoice(const char* message, const char* typedTopic, const HelpResult* candidates);
void OpenHelpSections(ZSessionDocument* document, const char* sectionName, int redraw);
void HelpNext(int sameWindow);
void HelpPrev(int sameWindow);
void HelpParent(int sameWindow);
// The Help commands' moves through the history: the topic shown, or the bell.
void HelpBack();
void HelpForward();
int HelpTopicExists(const char* topic);
// The first run's introduction page; lastRevisionStartup is the setting of that name.
void showIntroductionOnce(int* lastRevisionStartup);
void reportHelpError(const char* message);
void reportHelpStreamError(const char* message);
// reportHelpError as the help library's message routine.
int helpLibraryError(const char* message);

// The module state the dialogs share with the manager.
// Set to 1 before a library call; cleared when an error was reported.
extern int helpErrorFlag;
// The window error boxes appear over (null: the main window).
extern void* helpDialogParent;

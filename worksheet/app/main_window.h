// ZMainWindow: the worksheet program's one top-level frame, in which every document window lives
// as an MDI child; its menu bars, tool bars, context bars and status bar, the links of the open
// documents with the 18 ms kernel poll, the recent files and the application commands.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/mdi.h"
#include "kit/menu.h"
#include "kit/statusbar.h"
#include "kit/toolbox.h"
#include "worksheet/app/kernel_server.h"
#include "worksheet/app/resources/resource_ids.h"
#include "worksheet/app/window_adapter.h"

class ZSettings;
class ZSessionDocument;

inline constexpr const char* MAIN_WINDOW_TITLE = "Orvex V ";
inline constexpr const char* RELEASE_NAME = "Release 5";
inline constexpr int RECENT_FILE_COUNT = 4;
inline constexpr int POSTED_ACTIONS_STEP = 32;

// The recent-file list: at most four full paths, the newest first, and their short names.
class ZRecentFiles {
 public:
  void Add(const std::string& path);
  int Count() const { return count_; }
  const std::string& Path(int n) const { return paths_[static_cast<std::size_t>(n)]; }
  const std::string& ShortName(int n) const { return names_[static_cast<std::size_t>(n)]; }
  std::vector<std::string> Paths() const { return {paths_.begin(), paths_.begin() + count_}; }

 private:
  std::array<std::string, RECENT_FILE_COUNT> paths_;
  std::array<std::string, RECENT_FILE_COUNT> names_;
  int count_ = 0;
};

// The File popup's recent-file items 1140.. refreshed from the list, in front of the item
// before Exit, with one separator ahead of them the first time.
void refreshRecentFileItems(kit::Menu& file, const ZRecentFiles& recent);

// The status bar: the message area and the kernel's time (field 1) and memory (field 2).
class ZStatusBar : public kit::StatusBar {
 public:
  ZStatusBar(kit::Window* parent, bool shown);
  // Both texts given: "Time:% 6ss" and "Bytes:% 6s"; otherwise both fields empty.
  void SetUsage(const char* bytes, const char* time);

 private:
  kit::Idle lowMemoryCheck_;
};

// Something to run once the event loop is idle; the newest runs first.
class ZPostedAction {
 public:
  virtual ~ZPostedAction() = default;
  virtual void Run() = 0;
};

// The main window's list of document links, polled with the kit's input test.
class ZMainWindowLinks : public ZKernelLinks {
 protected:
  bool InputWaiting() override;
};

class ZMainWindow : public kit::WorkWindow, public ZMainWindowBars {
 public:
  explicit ZMainWindow(ZSettings* settings);
  ~ZMainWindow() override;

  // Bars by resource id (menus 1020-1025, tool bars 1000-1004), made on first use; context
  // bars by index 0-8. Id 1 (BAR_UNCHANGED) changes nothing.
  kit::MenuBar* GetMenu(int id);
  int GetCurrentMenuId() const { return currentMenu_; }
  kit::ToolBox* GetToolBar(int id);
  int GetCurrentToolBarId() const { return currentToolBar_; }
  kit::ToolBox* GetContextBar(int index) const;
  int GetCurrentContextBarIndex() const { return currentContextBar_; }
  void* GetContextBarTarget() const { return contextBarTarget_; }
  // Heights of the visible bars chosen by the flags: 1 tool bar, 2 context bar, 4 status bar.
  int GetBarsHeight(int flags) const;

  // ZMainWindowBars, as the focus windows switch them.
  void SetMenu(int id) override;
  void SetToolBar(int id) override;
  void SetContextBar(int index, void* element, void* argument) override;
  kit::ToolBox* CurrentToolBar() override { return GetToolBar(currentToolBar_); }
  kit::ToolBox* ToolBar(int id) override { return GetToolBar(id); }
  kit::MenuBar* CurrentMenuBar() override { return currentMenu_ != 0 ? GetMenu(currentMenu_) : nullptr; }
  kit::MenuBar* MenuBar(int id) override { return GetMenu(id); }
  kit::ToolBox* CurrentContextBar() override { return GetContextBar(currentContextBar_); }
  kit::ToolBox* ContextBar(int index) override { return GetContextBar(index); }
  void UpdateToggleItems() override;
  void RestoreDefaultBars() override;

  // The status bar: a text switches it into help mode and shows the text; null leaves it.
  void SetStatusText(const char* text);
  void SetUsage(const char* bytes, const char* time) { status_.SetUsage(bytes, time); }
  ZStatusBar& StatusBar() { return status_; }

  ZRecentFiles& RecentFiles() { return recent_; }
  void AddRecentFile(const std::string& path) { recent_.Add(path); }
  ZMainWindowLinks& Links() { return links_; }
  void PollKernels();

  // The application commands (app_commands.cpp): 0 when the command failed in its frame.
  int ExecuteCommand(uint16_t command, void* argument);
  // Opens a worksheet file (null: the Open dialog); whether a document window opened.
  bool OpenWorksheet(const char* name, bool quiet);
  // Command 1101: a new untitled worksheet in a window.
  void NewWorksheet();
  // False when a window refused to close.
  bool CloseAllWindows();
  void PostAction(ZPostedAction* action);
  void RunPostedActions();
  // Enables and checks a popup's items as it opens; refreshes the File menu's recent files.
  void UpdateMenu(kit::Menu& popup);
  void UpdateToggleItem(int command);

  // kit::WorkWindow
  void Resize() override;
  void Activate() override;
  bool Close() override;

 private:
  void ConnectMenu(kit::MenuBar& bar);
  void ConnectToolBar(kit::ToolBox& box);
  void ToolSelected(kit::ToolBox& box);
  void LayoutBars();

  ZSettings* settings_;
  ZStatusBar status_;
  std::array<std::unique_ptr<kit::ToolBox>, CONTEXT_BAR_COUNT> contextBars_;
  int currentContextBar_ = CONTEXT_BAR_NONE;
  void* contextBarTarget_ = nullptr;
  std::array<std::unique_ptr<kit::MenuBar>, MENU_BAR_COUNT> menus_;
  int currentMenu_ = 0;
  std::array<std::unique_ptr<kit::ToolBox>, TOOL_BAR_COUNT> toolBars_;
  int currentToolBar_ = 0;
  ZMainWindowLinks links_;
  kit::AutoTimer pollTimer_;
  kit::Idle postedActionsIdle_;
  int menuDepth_ = 0;
  ZRecentFiles recent_;
  bool recentItemsShown_ = false;
  bool closing_ = false;
};

// The one main window, while it exists.
ZMainWindow* mainWindow();

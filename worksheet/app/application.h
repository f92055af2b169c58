// ZApplication: the worksheet program's one application object: start-up in a fixed order, the
// event loop inside the outermost error frame, shutdown, application events from other programs
// and the kit's fatal errors.
#pragma once

#include <memory>
#include <string>

#include "kit/application.h"
#include "worksheet/app/settings.h"
#include "worksheet/app/zstring.h"
#include "worksheet/model/services.h"

class ZMainWindow;
class ZScreenFontPool;

inline constexpr const char* APPLICATION_CLASS = "OrvexVR5";
inline constexpr const char* DATA_EXCHANGE_FORMAT = "WORVEXV5";
inline constexpr const char* HELP_DIRECTORY = "oxwhelp";
inline constexpr const char* AFM_DIRECTORY = "afm";
inline constexpr const char* PREFERENCES_FILE = ".xorvexv5rc";
inline constexpr unsigned long AUTO_SCROLL_MS = 100;
inline constexpr int FATAL_CODE_SILENT = 768;

inline constexpr const char* PASTE_TEXT_EVENT = "BM_PASTE_TEXT";
inline constexpr const char* OPEN_EVENT = "Open";
inline constexpr const char* PRINT_EVENT = "Print";

// A window that scrolls one step per tick of the application timer while a selection is dragged
// beyond its edge.
class ZAutoScrolled {
 public:
  virtual ~ZAutoScrolled() = default;
  virtual void AutoScrollStep() = 0;
};

class ZApplication : public kit::Application, public ZCommandStates {
 public:
  ZApplication();
  ~ZApplication() override;

  // Start-up, the event loop, shutdown; the process's status.
  int Main(int argc, char** argv);
  void AppEvent(const kit::AppEvent& event) override;
  // "Fatal Application Error: code %d", shown unless the code is 768; then the program ends.
  [[noreturn]] void Exception(int code);
  void ShowProgress(bool on, const char* message);
  void UpdateToggleItem(int command) override;
  void SetStatusText(const char* text) override;
  bool IsMonochrome() const;

  void StartAutoScroll(ZAutoScrolled* window);
  void StopAutoScroll();
  void AutoScrollTimeout();

  ZMainWindow* GetMainWindow() const { return mainWindow_; }
  ZSettings* GetSettings() const { return settings_.get(); }
  const ZString& InstallDirectory() const { return installDirectory_; }
  // Where the help databases of the installation live.
  const std::string& HelpDirectory() const { return helpDirectory_; }
  const std::string& StartDirectory() const { return startDirectory_; }
  unsigned long DataFormat() const { return dataFormat_; }

 private:
  void StartUp(int argc, char** argv);
  void OpenCommandLineWorksheets();
  void ShutDown();
  void LaunchText(const kit::AppEvent& event, bool paste);
  void OpenOrPrint(const kit::AppEvent& event, bool print);

  ZMainWindow* mainWindow_ = nullptr;  // lives in Main's frame
  std::unique_ptr<ZSettings> settings_;
  std::unique_ptr<ZScreenFontPool> fontPool_;  // the screen fonts every window shares
  std::string startDirectory_;
  ZString installDirectory_;
  std::string helpDirectory_;
  kit::AutoTimer autoScrollTimer_;
  ZAutoScrolled* autoScrolled_ = nullptr;
  unsigned long dataFormat_ = 0;
  bool formatterStarted_ = false;
};

// The one application object (made by the program's main, before the display opens).
ZApplication& theApplication();
// The installation directory: ORVEX when set, else two levels above the program's path.
std::string installationDirectory(const char* programPath, const char* orvexVariable);
// The preferences file: in HOME, else in the working directory.
std::string preferencesPath(const char* home);

// The application object: start-up in its fixed order, the event loop in the outermost error
// frame, shutdown, application events and fatal errors of the kit.
#include "worksheet/app/application.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "formatter/afm.h"
#include "formatter/name_classes.h"
#include "kit/clipboard.h"
#include "kit/trace.h"
#include "worksheet/app/app_commands.h"
#include "worksheet/app/document_window.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/launch_event.h"
#include "worksheet/app/main_window.h"
#include "worksheet/app/message_boxes.h"
#include "worksheet/app/messages.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/window_list.h"
#include "worksheet/files/kit_bitmaps.h"
#include "worksheet/files/screen_fonts.h"
#include "worksheet/model/services.h"
#include "worksheet/plots/plot_devices.h"
#include "worksheet/plots/plot_records.h"

namespace {

// The model's settings by section and key, over the preferences file.
class PreferencesStore : public ZSettingsStore {
 public:
  // Only a reference is kept, so the settings must outlive the store.
  explicit PreferencesStore(ZSettings& settings) : settings_(settings) {}
  int GetInt(const char* section, const char* key) const override {
    // The group is a state of the shared file, and other readers may have moved it, so every
    // access sets it first, the reading ones included. A missing number reads as 0, a missing text
    // as empty.
    settings_.File().SetGroup(section);
    return settings_.ReadInt(key, 0);
  }
  std::string GetString(const char* section, const char* key) const override {
    settings_.File().SetGroup(section);
    return settings_.ReadString(key, "");
  }
  void SetInt(const char* section, const char* key, int value) override {
    settings_.File().SetGroup(section);
    settings_.WriteInt(key, value);
  }
  void SetString(const char* section, const char* key, const char* value) override {
    settings_.File().SetGroup(section);
    settings_.WriteString(key, value != nullptr ? value : "");
  }

 private:
  ZSettings& settings_;
};

// Owned here, while applicationServices() holds a plain pointer to it; ShutDown clears that
// pointer before the store goes.
std::unique_ptr<PreferencesStore> preferences_store;
ZKitBitmapMaker bitmap_maker;  // pictures of bitmap elements made into the display's images

void processPendingEvents() {
  // The model calls this through sessionServices(); without an application object it does nothing.
  if (kit::Application* app = kit::Application::Current()) app->Reschedule();
}

// The kernel's resource use, shown while its document's window is the active one.
void showKernelUsage(ZSessionDocument* document) {
  ZMainWindow* main = mainWindow();
  // Kernels of background documents report too, and their figures must not replace those of the
  // active window. The main window may also be missing, before Main has made it or after it ended.
  if (main == nullptr || documentOfWindow(activeDocumentWindowOf()) != document) return;
  main->SetUsage(document->GetMemoryText(), document->GetTimeText());
}

std::string workingDirectory() {
  char buffer[PATH_MAX];
  // When the directory cannot be read, for instance because its path is longer than the buffer,
  // "." stands for it.
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// Names separated by newlines: an empty text holds none.
std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // The last name has no newline after it and runs to the end of the text: "a\nb" gives a, then
    // b, and the loop ends there.
    names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

}  // namespace

namespace {
ZApplication* the_application = nullptr;
}  // namespace

// Valid only while a ZApplication exists, since the pointer is not tested.
ZApplication& theApplication() { return *the_application; }

std::string installationDirectory(const char* programPath, const char* orvexVariable) {
  // A variable that is set and not empty decides alone; the program's path is not looked at then.
  if (orvexVariable != nullptr && *orvexVariable != '\0') return orvexVariable;
  std::string path = programPath != nullptr ? programPath : "";
  // The program's path with its last two components cut: .../bin/xorvex gives ...
  for (int cut = 0; cut < 2; ++cut) {
    const std::size_t slash = path.rfind('/');
    // A path that runs out of slashes is relative to the working directory. Plain "xorvex" is
    // taken to lie in bin, so the installation is ".."; "bin/xorvex" loses one component and then
    // gives ".".
    if (slash == std::string::npos) return cut == 0 ? std::string("..") : std::string(".");
    path.erase(slash);
  }
  // "/bin/xorvex" is cut down to an empty text, which means the root directory.
  return path.empty() ? std::string("/") : path;
}

std::string preferencesPath(const char* home) {
  // Without a home directory the file is looked for in the working directory.
  if (home == nullptr) return PREFERENCES_FILE;
  return std::string(home) + "/" + PREFERENCES_FILE;
}

ZApplication::ZApplication() {
  the_application = this;
  std::set_new_handler(outOfMemoryHandler);
  // The timer is only prepared here; StartAutoScroll sets it running.
  autoScrollTimer_.SetTimeout(AUTO_SCROLL_MS);
  autoScrollTimer_.SetHandler([this] { AutoScrollTimeout(); });
}

ZApplication::~ZApplication() {
  fontPool_.reset();
  // Cleared only if it still points to this object, so that a later application object keeps its
  // place.
  if (the_application == this) the_application = nullptr;
}

// ---- start-up, loop, shutdown

int ZApplication::Main(int argc, char** argv) {
  // The reserve is taken before anything else can use up memory.
  allocateMemoryReserve();
  // The settings must exist before the main window, which is built on them.
  StartUp(argc, argv);
  ZMainWindow main(settings_.get());
  // The window is a local object of this method, so the pointer is valid only until Main returns
  // and is cleared at its end.
  mainWindow_ = &main;
  // Document frames are made inside the application's window.
  SetAppWindow(&main);
  applicationServices().application = this;
  sessionServices().links = &main.Links();
  // The stored list is added from its end to its start, so that its first name is added last, like
  // the file used most recently.
  for (const std::string& file : [&] {
         std::vector<std::string> files = settings_->LoadRecentFiles();
         return std::vector<std::string>(files.rbegin(), files.rend());
       }())
    main.AddRecentFile(file);
  int x = 0, y = 0, width = 800, height = 600;
  settings_->GetWindowPosition(&x, &y);
  settings_->GetWindowSize(&width, &height);
  main.SetPosSizePixel({x, y}, {width, height});
  if (settings_->mainMaximized) main.Maximize();

  setWindowList(new ZWindowList);
  fontPool_ = std::make_unique<ZScreenFontPool>();
  installDocumentWindows();
  // The kernel code built into the program and the formatter, once.
  ws_kernel_init();
  ws_dag_arena_init();
  registerPlotRecordReaders();
  registerInlinePlotDevices();  // plotdevice inline and gdi draw into the worksheet
  ZSessionDocument::StreamTable();
  fmt_init_name_classes();
  // Set once the kernel, the plot readers and the formatter are ready, and before the first
  // worksheet is opened; ShutDown takes it back before it releases the arenas.
  formatterStarted_ = true;

  OpenCommandLineWorksheets();
  // An empty worksheet is made when no file was named, and also when none of the named files could
  // be opened.
  if (documentWindowCount() == 0) main.ExecuteCommand(cmd::kNew, nullptr);
  main.Show();
  main.ToTop();

  connectKitMessageBoxes();
  const bool ended = runInErrorFrame([this] {
    try {
      Execute();
    } catch (const std::exception&) {
      // A failure of the kit or the program that no frame took: the same end as a raise.
      raiseFailure(nullptr);
    }
  });
  // A failed loop is reported and then takes the same way out as a normal end, so the settings are
  // still saved and the windows removed.
  if (!ended) showError(app_messages::internal_error_exit);
  // The main window's position is read in here, so mainWindow_ may be cleared only afterwards.
  ShutDown();
  mainWindow_ = nullptr;
  sessionServices().links = nullptr;
  return 0;
}

void ZApplication::StartUp(int argc, char** argv) {
  ZSettingsDisplay display;
  const kit::Size screen = GetScreenSize();
  // A screen size of 0 or less leaves the value that ZSettingsDisplay starts with.
  if (screen.width > 0) display.screenWidth = screen.width;
  if (screen.height > 0) display.screenHeight = screen.height;
  // Made first, because the preferences store and the session services below point into it.
  settings_ = std::make_unique<ZSettings>(argc, argv, preferencesPath(std::getenv("HOME")).c_str(), display);
  sessionServices().settings = settings_.get();
  sessionServices().processEvents = processPendingEvents;
  sessionServices().showUsage = showKernelUsage;
  preferences_store = std::make_unique<PreferencesStore>(*settings_);
  applicationServices().settings = preferences_store.get();
  applicationServices().bitmaps = &bitmap_maker;

  installDirectory_.Assign(installationDirectory(argc > 0 ? argv[0] : nullptr, std::getenv("ORVEX")).c_str());
  const std::string install = installDirectory_.Chars();
  // The kernel server takes its library from ORVEX: it is to use this installation too.
  ::setenv("ORVEX", install.c_str(), 0);
  helpDirectory_ = install + "/" + HELP_DIRECTORY;
  afm_set_directory((install + "/" + AFM_DIRECTORY).c_str());
  dataFormat_ = kit::RegisterClipboardFormat(DATA_EXCHANGE_FORMAT);
  // Taken at start-up, before a worksheet or a dialog can have changed the working directory.
  startDirectory_ = workingDirectory();
}

void ZApplication::OpenCommandLineWorksheets() {
  // A file that cannot be opened shows its message and the next one is tried.
  for (const std::string& file : settings_->WorksheetFiles()) mainWindow_->OpenWorksheet(file.c_str(), false);
}

void ZApplication::ShutDown() {
  // Frames that closed are deleted on the loop's next turn; a loop that ended by a failure
  // leaves windows open, which go now without a question.
  Reschedule();
  // The turn of the loop before this removes frames that were already closed, and the one after it
  // lets the kit finish with those deleted here.
  deleteDocumentWindows();
  Reschedule();
  runReleaseCallbacks();
  // The window's state goes into the settings before they are saved, and while the window still
  // exists.
  ZSettingsDisplay& display = settings_->Display();
  const kit::Rectangle frame = mainWindow_->GetFrameRect();
  display.mainMaximized = mainWindow_->IsMaximized();
  display.mainIconified = mainWindow_->IsMinimized();
  display.mainX = frame.left;
  display.mainY = frame.top;
  display.mainWidth = frame.width;
  display.mainHeight = frame.height;
  // The options, the window's place among them, are kept only if the user asked for it; the list
  // of recent files is saved in either case.
  if (settings_->saveOptions) settings_->Save();
  settings_->SaveRecentFiles(mainWindow_->RecentFiles().Paths());
  formatterStarted_ = false;
  ws_release_default_arena();
  ws_release_static_arena();
  // The services are emptied before the store they point to is deleted, so that late callers find
  // no dangling pointer.
  applicationServices() = ZApplicationServices{};
  delete windowList();
  setWindowList(nullptr);
  fontPool_.reset();
  preferences_store.reset();
  // Asked first, because the reserve may have been given up during the run.
  if (memoryReserveHeld()) releaseMemoryReserve();
}

// ---- application events

void ZApplication::AppEvent(const kit::AppEvent& event) {
  // Events can come before the main window exists or after it has gone; they are dropped then, as
  // are events with a name not listed here.
  if (mainWindow_ == nullptr) return;
  if (event.name == LAUNCH_TEXT_EVENT)
    LaunchText(event, false);
  else if (event.name == PASTE_TEXT_EVENT)
    LaunchText(event, true);
  else if (event.name == OPEN_EVENT)
    OpenOrPrint(event, false);
  else if (event.name == PRINT_EVENT)
    OpenOrPrint(event, true);
}

void ZApplication::LaunchText(const kit::AppEvent& event, bool paste) {
  if (mainWindow_->IsMinimized()) mainWindow_->Restore();
  ZFocusWindow* window = activeDocumentWindowOf();
  if (window == nullptr) {
    mainWindow_->ExecuteCommand(cmd::kNew, nullptr);
    window = activeDocumentWindowOf();
  }
  ZSessionDocument* document = documentOfWindow(window);
  // The active worksheet may be unable to take the text, and then a new one is made for it.
  // Windows and documents are fetched again after each New command, because it changes the active
  // window.
  if (document == nullptr || !acceptsLaunchedText(document)) {
    mainWindow_->ExecuteCommand(cmd::kNew, nullptr);
    window = activeDocumentWindowOf();
    document = documentOfWindow(window);
  }
  // New can fail inside its error frame and leave no window, so both are tested before use.
  if (window == nullptr || document == nullptr) return;
  restoreDocumentWindow(window);
  if (paste) {
    // Pasting worksheet records comes with the clipboard of the document window; the name is
    // shown as the failure to read it.
    showError(event.data.c_str());
    return;
  }
  launchText(document, event.data.c_str());
}

// Opening leaves each worksheet open. Printing prints each and closes it again, returning to the
// window that was active before. If there was none, the first printed worksheet takes that part
// and the program ends afterwards: for a, b and c, a stays open, b and c are closed after
// printing, and then Exit runs.
void ZApplication::OpenOrPrint(const kit::AppEvent& event, bool print) {
  ZFocusWindow* const activeBefore = activeDocumentWindowOf();
  ZFocusWindow* returnTo = activeBefore;
  bool endProgram = false;
  const std::vector<std::string> names = splitNames(event.data);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool opened = mainWindow_->OpenWorksheet(names[i].c_str(), false);
    // Only a worksheet that was opened may go on to printing; otherwise the command would act on
    // whichever window is active.
    if (!print || !opened) continue;
    ZFocusWindow* printed = activeDocumentWindowOf();
    restoreDocumentWindow(printed);
    mainWindow_->ExecuteCommand(cmd::kPrint, nullptr);
    if (i == 0 && activeBefore == nullptr) {
      returnTo = printed;
      endProgram = true;
    } else {
      mainWindow_->ExecuteCommand(cmd::kClose, nullptr);
    }
    if (returnTo != nullptr) {
      bringDocumentWindowToTop(returnTo);
      returnTo->GrabFocus();
    }
  }
  if (endProgram) mainWindow_->ExecuteCommand(cmd::kExit, nullptr);
}

// ---- the rest

void ZApplication::Exception(int code) {
  char text[64];
  // Only the low 16 bits are shown, as a signed number: 65535 appears as -1. The text is 36
  // characters at most and fits the buffer.
  std::snprintf(text, sizeof text, "Fatal Application Error: code %d", static_cast<int>(static_cast<int16_t>(code)));
  // The silent code leaves out the message, but the program ends all the same.
  if (code != FATAL_CODE_SILENT) showError(text);
  std::printf("\n");
  // _Exit runs no destructors or exit handlers and need not write out buffered output, so the
  // newline is flushed by hand. Nothing is saved on this way out.
  std::fflush(stdout);
  std::_Exit(1);
}

void ZApplication::ShowProgress(bool on, const char* message) {
  if (mainWindow_ == nullptr) return;
  if (on) {
    mainWindow_->ToTop();
    EnterWait();
    // A null message shows the dots alone.
    mainWindow_->StatusBar().StartProgressMode(std::string(message != nullptr ? message : "") + "...");
  } else {
    mainWindow_->StatusBar().EndProgressMode();
    // The test keeps the wait state balanced when progress is switched off without having been
    // switched on.
    if (IsWait()) LeaveWait();
  }
}

void ZApplication::UpdateToggleItem(int command) {
  if (mainWindow_ != nullptr) mainWindow_->UpdateToggleItem(command);
}

void ZApplication::SetStatusText(const char* text) {
  if (mainWindow_ != nullptr) mainWindow_->SetStatusText(text);
}

bool ZApplication::IsMonochrome() const { return GetScreenDepth() < 2; }

void ZApplication::StartAutoScroll(ZAutoScrolled* window) {
  // The window is not owned: StopAutoScroll must be called before it is deleted, or the next
  // timeout would reach a dead object. A second start replaces the first window.
  autoScrolled_ = window;
  autoScrollTimer_.Start();
}

void ZApplication::StopAutoScroll() {
  // The timer stops before the window is forgotten, and AutoScrollTimeout still tests for null.
  autoScrollTimer_.Stop();
  autoScrolled_ = nullptr;
}

void ZApplication::AutoScrollTimeout() {
  if (autoScrolled_ != nullptr) autoScrolled_->AutoScrollStep();
}

// The X11 platform layer.
#include "worksheet/app/platform/platform.h"

#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kit/application.h"
#include "kit/device.h"
#include "kit/window.h"

namespace platform {

namespace {

// Answers the worksheet's platform questions with POSIX, Xlib and Xt calls. The display services
// look up the current application on each call and skip their X work when there is none. The
// widget services act on the window's Xt widget; size and position fall back to the kit's own
// pixel geometry when it has none. Text is taken as one byte per character, so the text questions
// have constant or one-step answers.
constexpr const char kSettingsFile[] = ".xorvexv5rc";
constexpr const char kTempPrefix[] = "orvex";
constexpr int kSyncPauseMicros = 50000;

Display* AppDisplay() {
  kit::Application* app = kit::Application::Current();
  return app ? app->GetDisplay() : nullptr;
}

}  // namespace

const char* settingsFilePath() {
  // Built on the first call and kept, so the returned pointer stays valid and a later change of
  // HOME is not seen. HOME=/home/u gives /home/u/.xorvexv5rc; without HOME the bare name is
  // relative to the current directory.
  static const std::string path = [] {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/" + kSettingsFile : std::string(kSettingsFile);
  }();
  return path.c_str();
}

TempFile tempFileName() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp writes over the six X's in place, so the name has to
  // be a writable string and afterwards holds the real file name.
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/" + kTempPrefix + "XXXXXX";
  // mkstemp makes the file itself (O_EXCL, mode 0600): no link planted under the name is followed
  // and no other program can take the name between choosing and opening it.
  int fd = mkstemp(name.data());
  if (fd < 0) return {};
  std::FILE* stream = fdopen(fd, "w+b");
  // Until fdopen succeeds the descriptor and the file belong to this function, so a failure must
  // close the one and unlink the other. After success the stream owns the descriptor, and closing
  // the stream closes both.
  if (!stream) {
    close(fd);
    unlink(name.c_str());
    return {};
  }
  return {stream, name};
}

int remove(const char* name) { return unlink(name) == 0 ? 0 : -1; }

const char* fileNameOf(const char* path) {
  // "/tmp/a.ms" gives "a.ms", a path without a slash is returned whole, and one ending in a slash
  // gives an empty string. The result points into the caller's text.
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

int charSize() { return 1; }
int nextCharPos(const char*, int position) { return position + 1; }
// Positions are not clamped: 0 gives -1, so the caller watches the ends of the text.
int prevCharPos(const char*, int position) { return position - 1; }
int charBoundary(const char*, int position) { return position; }
int isWideChar(int) { return 0; }
int canBreakBefore(const char*, int) { return 1; }
int canBreakAfter(const char*, int) { return 1; }
int platformMultiByteText() { return 0; }

int platformShortFileNames() { return 0; }
int platformTranslatesFonts() { return 0; }
int platformNeedsCommandRefresh() { return 0; }
int plotAbortRequested() { return 0; }

long deviceColourCount(const kit::OutputDevice& device) {
  int depth = device.GetBitCount();
  // A device that reports no depth counts as having one colour; otherwise the answer is 2 to the
  // depth, so 8 bits give 256.
  if (depth <= 0) return 1;
  return 1L << (depth > 32 ? 32 : depth);
}

void* platformDeviceData(kit::Window&) { return nullptr; }
void platformReleaseDeviceData(void*) {}

void platformWindowDefaults(kit::Window&, int& a, int& b) {
  a = 5;
  b = 4;
}

void plotDrawHook() {}
void reportFatalErrorHook(const char*) {}
void platformEarlyStartup() {}
void platformStartup() {}
void platformShutdown() {}

void flushDisplay() {
  if (Display* display = AppDisplay()) XFlush(display);
}

void syncDisplay() {
  // XSync waits until the server has handled the requests sent so far; False keeps the queued
  // events.
  if (Display* display = AppDisplay()) XSync(display, False);
  timeval pause{0, kSyncPauseMicros};
  // With no descriptors to watch, select is a plain sleep of 50 ms. It happens even when there is
  // no display.
  select(0, nullptr, nullptr, nullptr, &pause);
}

void drainEvents() {
  if (kit::Application* app = kit::Application::Current()) app->DrainXEvents();
}

void repaintMainWindow() {
  kit::Application* app = kit::Application::Current();
  if (app && app->GetAppWindow()) app->GetAppWindow()->Invalidate();
}

void getWidgetSize(short& width, short& height, kit::Window& window) {
  if (Widget widget = window.GetWidget()) {
    // Xt writes through these addresses in the resource's own type, so they must be Dimension and
    // are converted to short only afterwards.
    Dimension w = 0, h = 0;
    XtVaGetValues(widget, XtNwidth, &w, XtNheight, &h, nullptr);
    width = short(w);
    height = short(h);
    return;
  }
  width = short(window.GetOutputSizePixel().width);
  height = short(window.GetOutputSizePixel().height);
}

void getWidgetPosition(short& x, short& y, kit::Window& window) {
  if (Widget widget = window.GetWidget()) {
    Position px = 0, py = 0;
    XtVaGetValues(widget, XtNx, &px, XtNy, &py, nullptr);
    x = px;
    y = py;
    return;
  }
  x = short(window.GetPosPixel().x);
  y = short(window.GetPosPixel().y);
}

void setWidgetSize(kit::Window& window, short width, short height) {
  if (Widget widget = window.GetWidget()) {
    // The arguments are variadic, so each value is widened to XtArgVal, the size Xt reads back.
    XtVaSetValues(widget, XtNwidth, XtArgVal(width), XtNheight, XtArgVal(height), nullptr);
    return;
  }
  window.SetPosSizePixel(window.GetPosPixel(), {width, height});
}

void realizeUnmapped(kit::Window& window) {
  Widget widget = window.GetWidget();
  if (!widget) return;
  if (!XtParent(widget)) {  // a top-level shell: realised, never managed by a parent
    XtRealizeWidget(widget);
    return;
  }
  // Managing a child of a realised parent realises it, and would also map it. Mapping on manage is
  // therefore off during the manage and unmanage pair, so the window does not flash up, and the
  // widget's own setting is put back last.
  Boolean mapped = True;
  XtVaGetValues(widget, XtNmappedWhenManaged, &mapped, nullptr);
  XtSetMappedWhenManaged(widget, False);
  XtManageChild(widget);
  XtUnmanageChild(widget);
  XtSetMappedWhenManaged(widget, mapped);
}

void enableTraversal(kit::Window& window) {
  Widget widget = window.GetWidget();
  if (!widget) return;
  // The kit takes keys through event handlers, not translations, so editing keys reach the
  // window whatever its translations: switching traversal on is all that is left to do.
  XtVaSetValues(widget, XmNtraversalOn, XtArgVal(True), nullptr);
}

void activateOnTab(kit::Window& window) {
  Widget widget = window.GetWidget();
  if (!widget || XtIsShell(widget)) return;  // a shell has no activate action
  // Parsed once and shared by later calls. The override replaces the Tab bindings and leaves the
  // widget's other translations in force.
  static XtTranslations tab = XtParseTranslationTable(
      "Shift<Key>Tab: activate()\n<Key>Tab: activate()\n");
  XtOverrideTranslations(widget, tab);
}

int charBearingDifference(const kit::OutputDevice& device, char a, char b) {
  if (!device.HasFont()) return 0;
  // The casts keep characters above 127 from turning negative where char is signed: byte 0xE9 is
  // looked up as 233, not -23.
  return device.GetCharExtent(static_cast<unsigned char>(a)).left_bearing -
         device.GetCharExtent(static_cast<unsigned char>(b)).left_bearing;
}

}  // namespace platform

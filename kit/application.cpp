// The GUI kit's application object and its event loop over Xt.
#include "kit/application.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "kit/device.h"
#include "kit/limits.h"
#include "kit/trace.h"
#include "kit/window.h"

namespace kit {

// Drives the kit from one Xt application context. Until Open creates that context, Execute returns
// at once and timers do not arm. The main loop and nested modal loops share RunUntil, which stops
// on the caller's flag, on quit_ or on a stored failure. Active timers and idle handlers sit in
// lists of the current application and take themselves out when they stop. An exception thrown in
// a guarded callback must not unwind through Xt's C frames, so it is kept in failure_ and rethrown
// once Xt has returned to the loop.
Application* Application::current_ = nullptr;

namespace {

// Taken from the steady clock, so setting the system time cannot make a timer look due early or
// late.
unsigned long long NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

unsigned InputKindOf(int type) {
  switch (type) {
    case ButtonPress: case ButtonRelease: case MotionNotify: case EnterNotify: case LeaveNotify:
      return input::kMouse;
    case KeyPress:
      return input::kKeyboard;
    case Expose: case GraphicsExpose:
      return input::kPaint;
    default:
      return input::kOther;
  }
}

// Looks at every queued event without taking any.
Bool NoteInputKind(Display*, XEvent* event, XPointer found) {
  *reinterpret_cast<unsigned*>(found) |= InputKindOf(event->type);
  // False means "no match", so XCheckIfEvent walks the whole queue and removes nothing.
  return False;
}

// An X protocol error is reported and the program goes on, rather than ending in Xlib.
int ReportXError(Display* display, XErrorEvent* error) {
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
  return 0;
}

}  // namespace

bool ParseAppEvent(std::string_view text, AppEvent& event) {
  size_t newline = text.find('\n');
  // "open\nfile.txt" gives the name "open" and the data "file.txt"; later newlines stay in the
  // data.
  if (newline == std::string_view::npos || newline == 0) return false;
  event.name.assign(text.substr(0, newline));
  event.data.assign(text.substr(newline + 1));
  return true;
}

Application::Application() { current_ = this; }

Application::~Application() {
  // Stop erases from the list, so the loop walks a copy. This runs while the context still exists
  // and current_ is still set, since Stop needs both.
  for (Timer* timer : std::vector<Timer*>(timers_)) timer->Stop();
  for (Idle* idle : std::vector<Idle*>(idles_)) idle->Stop();
  if (app_shell_) XtDestroyWidget(app_shell_);
  if (display_) CloseFonts(display_);
  if (display_) XtCloseDisplay(display_);
  if (context_) XtDestroyApplicationContext(context_);
  if (display_) FcFini();  // fontconfig's configuration, loaded for the fonts
  if (current_ == this) current_ = nullptr;
}

bool Application::Open(int& argc, char** argv) {
  XtToolkitInitialize();
  context_ = XtCreateApplicationContext();
  display_ = XtOpenDisplay(context_, nullptr, nullptr, kApplicationClass, nullptr, 0, &argc, argv);
  if (!display_) {
    std::fprintf(stderr, "Cannot open the X display \"%s\".\n", XDisplayName(nullptr));
    return false;
  }
  app_shell_ = XtVaAppCreateShell(nullptr, kApplicationClass, applicationShellWidgetClass, display_,
                                  XtNmappedWhenManaged, False, XtNwidth, 1, XtNheight, 1, nullptr);
  // Realized though never mapped, because the clipboard needs this shell's X window.
  XtRealizeWidget(app_shell_);
  XSetErrorHandler(ReportXError);
  app_event_atom_ = XInternAtom(display_, kAppEventProperty, False);
  Window::InstallDispatchers(display_);
  return true;
}

void Application::Fail(std::exception_ptr failure) {
  // The first failure wins; later ones are dropped until it has been rethrown.
  if (!failure_) failure_ = failure;
}

// The flag is taken by reference because a callback run inside the loop sets it.
void Application::RunUntil(const bool& done) {
  ++loop_depth_;
  while (!done && !quit_ && !failure_) {
    // One idle handler per pass, then the conditions and the pending input are tested again. The
    // loop blocks only when no idle handler is active.
    if (!XtAppPending(context_) && RunIdle()) continue;
    XtAppProcessEvent(context_, XtIMAll);  // blocks until an event or a timer
  }
  --loop_depth_;
  // Cleared before the throw. From a nested loop the exception passes through ModalLoop::Run into
  // the interrupted callback; if that lets it out, Guarded stores it again and the next loop out
  // ends too.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Application::Execute() {
  if (!context_) return;
  quit_ = false;
  const bool never = false;
  RunUntil(never);
  quit_ = false;
}

// Ends nested modal loops as well, since each tests quit_; their Run then answers 0 unless End
// gave a result.
void Application::Quit() { quit_ = true; }

bool Application::RunIdle() {
  if (idles_.empty()) return false;
  // Among equal priorities the one started earliest is chosen.
  Idle* first = *std::min_element(idles_.begin(), idles_.end(), [](const Idle* a, const Idle* b) {
    return a->priority_ < b->priority_;
  });
  Guarded([first] {
    if (first->handler_) first->handler_();
  });
  return true;
}

bool Application::TimerDue() const {
  unsigned long long now = NowMillis();
  return std::any_of(timers_.begin(), timers_.end(), [now](const Timer* t) { return t->due_ <= now; });
}

bool Application::AnyInput(unsigned mask) {
  if (!display_) return false;
  if ((mask & input::kTimer) && TimerDue()) return true;
  XEventsQueued(display_, QueuedAfterFlush);
  unsigned found = 0;
  XEvent unused;
  // With an Expose and a KeyPress queued, found is 4 | 2 = 6; a mask of mouse and keyboard (3)
  // leaves 2, so the answer is true.
  XCheckIfEvent(display_, &unused, NoteInputKind, reinterpret_cast<XPointer>(&found));
  return (found & mask) != 0;
}

void Application::Reschedule() {
  if (!context_) return;
  while (XtAppPending(context_) && !failure_) XtAppProcessEvent(context_, XtIMAll);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Application::DrainXEvents() {
  if (!context_) return;
  // Only while an X event waits: peeking an empty queue would block until the next one.
  while ((XtAppPending(context_) & XtIMXEvent) && !failure_) {
    XEvent event;
    XtAppNextEvent(context_, &event);
    XtDispatchEvent(&event);
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Application::Beep() {
  if (display_) XBell(display_, 0);
  TraceBell();
}

void Application::EnterWait() {
  // Only the change from 0 to 1 touches the windows; after two enters, one leave keeps the pointer
  // busy.
  if (++wait_count_ == 1) Window::RedefineAllPointers();
}

void Application::LeaveWait() {
  if (wait_count_ > 0 && --wait_count_ == 0) Window::RedefineAllPointers();
}

Size Application::GetScreenSize() const {
  if (!display_) return {};
  int screen = DefaultScreen(display_);
  return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

int Application::GetScreenDepth() const {
  return display_ ? DefaultDepth(display_, DefaultScreen(display_)) : 0;
}

void Application::SetAppWindow(Window* window) { app_window_ = window; }

void Application::AppEvent(const kit::AppEvent&) {}

void Application::ReadAppEvent() {
  if (!app_window_) return;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Other clients find the main window by its shell.
  ::Window target = app_window_->GetShellWindow()->GetXWindow();
  // The length is counted in 32-bit units, hence the division by 4. The True deletes the property
  // only when it was read to its end.
  if (XGetWindowProperty(display_, target, app_event_atom_, 0,
                         kMaxAppEventBytes / 4, True, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success)
    return;
  kit::AppEvent event;
  bool taken = type != None && format == 8 && after == 0 &&
               ParseAppEvent({reinterpret_cast<const char*>(data), count}, event);
  if (data) XFree(data);
  if (type == None) return;  // already taken
  // An oversized property was not deleted by the read, so it is removed here.
  if (after != 0) XDeleteProperty(display_, target, app_event_atom_);
  if (!taken) {
    std::fprintf(stderr, "Ignored an application event that is not a name and a text.\n");
    return;
  }
  AppEvent(event);
}

// ---- modal loops

int ModalLoop::Run() {
  Application* app = Application::Current();
  // Refused before any member changes, so a loop object that is already running keeps its state.
  if (!app || !app->context_ || app->modal_depth_ >= kMaxModalDepth) return kRefused;
  running_ = true;
  done_ = false;
  result_ = 0;
  ++app->modal_depth_;
  // A destructor restores the depth because RunUntil may throw; otherwise each failure would use
  // up one level for good.
  struct Leave {
    Application* app;
    bool& running;
    ~Leave() {
      --app->modal_depth_;
      running = false;
    }
  } leave{app, running_};
  app->RunUntil(done_);
  return result_;
}

// Only sets the flag: Run returns after the current callback has finished, and after any loop
// nested deeper has ended.
void ModalLoop::End(int result) {
  if (!running_) return;
  result_ = result;
  done_ = true;
}

// ---- timers

Timer::~Timer() { Stop(); }

void Timer::Arm() {
  Application* app = Application::Current();
  if (!app || !app->context_) return;
  // Xt keeps the bare pointer, so the destructor must stop the timer.
  id_ = XtAppAddTimeOut(app->context_, timeout_, Expired, this);
  due_ = NowMillis() + timeout_;
  app->timers_.push_back(this);
}

void Timer::Start() {
  // Keeps one Xt timeout and one list entry per timer.
  Stop();
  Arm();
}

void Timer::Stop() {
  if (!id_) return;
  XtRemoveTimeOut(id_);
  id_ = 0;
  if (Application* app = Application::Current()) std::erase(app->timers_, this);
}

void Timer::Expired(XtPointer self, XtIntervalId*) {
  auto* timer = static_cast<Timer*>(self);
  // Xt has already dropped this timeout, so the id is cleared before anything could try to remove
  // it.
  timer->id_ = 0;
  if (Application* app = Application::Current()) std::erase(app->timers_, timer);
  // Armed before the handler runs, so the handler can stop the repetition. The next due time
  // counts from now: 500 ms expiring at 10020 is due at 10520, even if it was meant for 10000.
  if (timer->repeating_) timer->Arm();
  Application::Guarded([timer] { timer->Timeout(); });
}

void Timer::Timeout() {
  if (handler_) handler_();
}

// ---- idle handlers

Idle::~Idle() { Stop(); }

void Idle::Start() {
  Application* app = Application::Current();
  // A second Start keeps the handler's place and adds no duplicate entry.
  if (active_ || !app) return;
  active_ = true;
  app->idles_.push_back(this);
}

void Idle::Stop() {
  if (!active_) return;
  active_ = false;
  if (Application* app = Application::Current()) std::erase(app->idles_, this);
}

}  // namespace kit

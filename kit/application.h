// The GUI kit's application: the X connection, the one event loop with its nested modal loops,
// timers, idle handlers and application events.
#pragma once

#include <X11/Intrinsic.h>

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.h"

namespace kit {

class Window;

// What the any-input test counts.
namespace input {
inline constexpr unsigned kMouse = 1;     // button presses and releases, motion, crossing
inline constexpr unsigned kKeyboard = 2;  // key presses
inline constexpr unsigned kPaint = 4;     // exposures
inline constexpr unsigned kTimer = 8;     // timers that are due
inline constexpr unsigned kOther = 16;    // every other X event
inline constexpr unsigned kAll = 31;
}  // namespace input

// An application event: a name and its text, sent by another client of the display.
struct AppEvent {
  std::string name;
  std::string data;
};

// The text of the ORVEX_APP_EVENT property split into its event: the name up to the first
// newline, the data after it. False when the text holds no newline or no name.
bool ParseAppEvent(std::string_view text, AppEvent& event);

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application object, or null.
  static Application* Current() { return current_; }

  // Opens the X connection with the application class "OrvexVR5"; takes the toolkit's options
  // out of argv. False, with a message on standard error, when there is no display.
  bool Open(int& argc, char** argv);
  Display* GetDisplay() const { return display_; }
  XtAppContext GetContext() const { return context_; }
  // The hidden application shell, the parent of dialogs' shells.
  Widget GetAppShell() const { return app_shell_; }

  // Runs the main loop until Quit. A failure inside a callback ends the loop and is rethrown.
  void Execute();
  void Quit();
  bool IsRunning() const { return loop_depth_ > 0; }

  // Whether input of the kinds in the mask (input::...) is waiting.
  bool AnyInput(unsigned mask = input::kAll);
  // Handles every event and due timer that is waiting, without blocking.
  void Reschedule();
  // Dispatches the X events that are waiting (no timers), without blocking.
  void DrainXEvents();

  void Beep();
  // The busy pointer on every window, counted: as many leaves as enters.
  void EnterWait();
  void LeaveWait();
  bool IsWait() const { return wait_count_ > 0; }

  Size GetScreenSize() const;
  int GetScreenDepth() const;

  // The main window: application events arrive on it; a close of it ends the main loop.
  void SetAppWindow(Window* window);
  Window* GetAppWindow() const { return app_window_; }

  // An application event from another client (see ORVEX_APP_EVENT).
  virtual void AppEvent(const kit::AppEvent& event);

  // Every entry from Xt, Motif or Xlib callbacks runs through here: an exception is caught,
  // ends every loop and is rethrown where the outermost interrupted loop returns.
  template <class F>
  static void Guarded(F&& body) noexcept {
    try {
      body();
    } catch (...) {
      if (current_) current_->Fail(std::current_exception());
    }
  }

 private:
  friend class ModalLoop;
  friend class Window;
  friend class Timer;
  friend class Idle;

  void Fail(std::exception_ptr failure);
  // Runs events until *done is set or a failure; rethrows the failure.
  void RunUntil(const bool& done);
  bool RunIdle();
  bool TimerDue() const;
  void ReadAppEvent();

  static Application* current_;

  Display* display_ = nullptr;
  XtAppContext context_ = nullptr;
  Widget app_shell_ = nullptr;
  Window* app_window_ = nullptr;
  int loop_depth_ = 0;
  int modal_depth_ = 0;
  int wait_count_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
  std::vector<class Timer*> timers_;  // the active ones
  std::vector<class Idle*> idles_;    // the active ones
  Atom app_event_atom_ = 0;
};

// A nested modal loop: Run blocks on the event loop until End is called and answers End's
// result. A loop deeper than kMaxModalDepth is refused: Run answers kRefused at once.
class ModalLoop {
 public:
  static constexpr int kRefused = -1;
  int Run();
  void End(int result);
  bool IsRunning() const { return running_; }

 private:
  bool running_ = false;
  bool done_ = false;
  int result_ = 0;
};

// A one-shot timer: after Start, its handler runs once when the timeout has passed.
class Timer {
 public:
  Timer() = default;
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetTimeout(unsigned long millis) { timeout_ = millis; }
  unsigned long GetTimeout() const { return timeout_; }
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  void Start();  // restarts an active timer
  void Stop();
  bool IsActive() const { return id_ != 0; }
  // Runs the handler; an auto timer has already been started again.
  virtual void Timeout();

 protected:
  explicit Timer(bool repeating) : repeating_(repeating) {}

 private:
  friend class Application;
  static void Expired(XtPointer self, XtIntervalId* id);
  void Arm();

  unsigned long timeout_ = 0;
  std::function<void()> handler_;
  XtIntervalId id_ = 0;
  unsigned long long due_ = 0;  // milliseconds on the monotonic clock
  bool repeating_ = false;
};

// A repeating timer: its handler runs every timeout until Stop.
class AutoTimer : public Timer {
 public:
  AutoTimer() : Timer(true) {}
};

// An idle handler: while active, it runs whenever the loop finds no input waiting; the active
// handler with the lowest priority number runs first.
class Idle {
 public:
  Idle() = default;
  ~Idle();
  Idle(const Idle&) = delete;
  Idle& operator=(const Idle&) = delete;

  void SetPriority(int priority) { priority_ = priority; }
  int GetPriority() const { return priority_; }
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  void Start();
  void Stop();
  bool IsActive() const { return active_; }

 private:
  friend class Application;
  int priority_ = 0;
  bool active_ = false;
  std::function<void()> handler_;
};

}  // namespace kit

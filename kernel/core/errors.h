// Kernel errors, non-local transfers and polled interrupts.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Unwinding codes delivered to catchers.
enum UnwindCode : int {
  UNWIND_RESTART = 1,
  UNWIND_RETURN = 2,  // RETURN or goto; value in unwind_value
  UNWIND_BREAK = 3,   // break or next; the name in unwind_value
  UNWIND_ERROR = 4,   // value in lasterror
  UNWIND_QUIT = 99,
};

// Error state: what kind of error is unwinding.
enum ErrorState : int {
  ERRSTATE_ORDINARY = 0,
  ERRSTATE_TIME_EXPIRED = 1,
  ERRSTATE_INTERRUPTED = 2,
  ERRSTATE_SYSTEM = 3,
  ERRSTATE_ASSERTION = 4,
  ERRSTATE_RECURSION = 5,
};

// The exception that carries an unwinding code to the innermost catcher.
struct KernelUnwind {
  int code;
};

// The evaluation context a catcher pushes. has_catcher is false only in the bottom frame.
struct ErrorFrame {
  bool has_catcher = false;
  std::int32_t depth = 0;
  Word activation = 0;
  Word float_flag = 0;
};

extern ErrorFrame* error_current_frame;
extern int error_state;
extern Word unwind_value;
extern Word error_activation;

// A catcher: pushes a frame copied from the current one and restores the current frame when it
// goes, on a normal exit and on every unwinding. Handle the codes you own in a catch of
// KernelUnwind and rethrow the rest (call error_rethrow_unwind(code) to pass a code on).
class FrameScope {
 public:
  FrameScope();
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  ErrorFrame& frame() { return frame_; }

 private:
  ErrorFrame frame_;
  ErrorFrame* saved_;
};

[[noreturn]] void kernel_error(const char* message);
[[noreturn]] void kernel_error_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void system_error(const char* message);
// An error whose value is already made (ERROR, ASSERT, the argument errors of calls): the value
// becomes lasterror's and the error unwinds as raised in the activation. No hook runs and the
// error state is left as it is.
[[noreturn]] void error_raise_value(Dag value, Word activation);
[[noreturn]] void error_raise_unwind(int code);  // jumps to the current frame with a code
[[noreturn]] inline void error_rethrow_unwind(int code) { error_raise_unwind(code); }

// The bottom frame (no catcher); error_current_frame names it at set-up.
extern ErrorFrame error_bottom_frame;
void error_frames_reset();  // current frame := bottom frame, error state 0

// The NAME that every error assigns the message to (the predefined `lasterror`).
extern Dag error_lasterror_name;

// The buffer kernel_error_fmt formats into.
extern char error_message_buffer[ERROR_MESSAGE_BUFFER];

using ErrorHook = void (*)(const char* message);
void push_error_hook(ErrorHook hook);  // a push beyond the last slot is a system error
void pop_error_hook();
std::uint32_t error_hook_depth();

// Routes the kernel errors raised while it lives to an engine's own hook (the parser, the
// printer, the .m codec, the formatter, start-up), and removes the hook however the engine's
// work ends.
class ErrorHookScope {
 public:
  explicit ErrorHookScope(ErrorHook hook) { push_error_hook(hook); }
  ~ErrorHookScope() { pop_error_hook(); }
  ErrorHookScope(const ErrorHookScope&) = delete;
  ErrorHookScope& operator=(const ErrorHookScope&) = delete;
};

// Set while the debugger runs: raise_interrupted does nothing.
extern bool error_interrupts_ignored;

int check_interrupt();
void raise_interrupted();  // returns only while error_interrupts_ignored is set

// The recursion guard, over the machine stack used since the mark that
// eval_set_stack_limit sets. error_check_recursion_depth raises "too many levels of recursion" (error
// state 5) once the stack used passes the limit; while another error unwinds it is silent up to
// a harder limit, where it raises again. Every recursive walk over user data calls it, or asks
// error_recursion_limit_reached and fails through its own error path.
void eval_set_stack_limit();
void error_check_recursion_depth();
bool error_recursion_limit_reached();

// The front end's poll callback and cookie (given to the top level).
using InterruptPoll = int (*)(void* cookie);
void error_set_interrupt_poll(InterruptPoll poll, void* cookie);
void error_interrupt_poll_soon();  // after an interface request: the next check polls at once


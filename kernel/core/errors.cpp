// Kernel errors, catcher frames, the error-hook stack and the polled interrupt check.
#include "kernel/core/errors.h"

#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/core/names.h"
#include "kernel/core/messages.h"
#include "kernel/debug/debug.h"
#include "kernel/proc/calls.h"
#include "kernel/scope/scope.h"

ErrorFrame error_bottom_frame;
ErrorFrame* error_current_frame = &error_bottom_frame;
int error_state = ERRSTATE_ORDINARY;
Word unwind_value = 0;
Word error_activation = 0;
Dag error_lasterror_name;
char error_message_buffer[ERROR_MESSAGE_BUFFER];
bool error_interrupts_ignored = false;

namespace {

constexpr char MSG_TOO_MANY_HOOKS[] = "too many error hooks";
constexpr char MSG_INTERRUPTED[] = "interrupted";
constexpr char MSG_SERIOUS[] = "Serious error, probable cause: %s\n";

// The recursion guard's stack mark and limits, in bytes of machine stack used since the mark.
std::uintptr_t stack_base = 0;
std::uintptr_t stack_limit = 0;
std::uintptr_t stack_hard_limit = 0;  // past it the guard raises even while an error unwinds

std::uintptr_t stack_position() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

std::uintptr_t stack_used() {
  std::uintptr_t here = stack_position();
  return here < stack_base ? stack_base - here : 0;
}

ErrorHook error_hooks[ERROR_HOOKS_MAX];
std::uint32_t error_hook_count = 0;

std::uint8_t interrupt_counter = 0;
InterruptPoll interrupt_poll = nullptr;
void* interrupt_cookie = nullptr;

// Set while kernel_error records the message: a failure there (no room for the name) abandons
// only the recording, without running hooks or unwinding a second time.
bool recording_lasterror = false;
struct LasterrorNotRecorded {};

void record_lasterror(const char* message) {
  if (!error_lasterror_name || recording_lasterror) return;
  int state = error_state;
  recording_lasterror = true;
  try {
    error_lasterror_name.set_op(1, intern_name(message));
  } catch (const LasterrorNotRecorded&) {
    error_state = state;  // lasterror keeps its old value
  }
  recording_lasterror = false;
}

}  // namespace

FrameScope::FrameScope() : frame_(*error_current_frame), saved_(error_current_frame) {
  frame_.has_catcher = true;
  error_current_frame = &frame_;
}

FrameScope::~FrameScope() { error_current_frame = saved_; }

void error_frames_reset() {
  error_current_frame = &error_bottom_frame;
  error_state = ERRSTATE_ORDINARY;
}

void error_raise_unwind(int code) { throw KernelUnwind{code}; }

void kernel_error(const char* message) {
  if (message == nullptr) message = "";
  if (recording_lasterror) throw LasterrorNotRecorded{};
  lexical_stack_reset();
  if (error_state == ERRSTATE_ORDINARY && error_hook_count > 0)
    error_hooks[error_hook_count - 1](message);
  record_lasterror(message);
  error_activation = error_current_frame->activation;
  if (!error_current_frame->has_catcher) {
    std::fprintf(stderr, MSG_SERIOUS, message);
    std::fflush(stderr);
    error_raise_unwind(UNWIND_QUIT);
  }
  proc_traceback_reset();
  debugger_check_error();
  error_raise_unwind(UNWIND_ERROR);
}

void kernel_error_fmt(const char* format, ...) {
  // Formatted apart first: an argument may be the message buffer itself.
  char text[ERROR_MESSAGE_BUFFER];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::memcpy(error_message_buffer, text, sizeof text);
  kernel_error(error_message_buffer);
}

void system_error(const char* message) {
  error_state = ERRSTATE_SYSTEM;
  kernel_error(message);
}

void error_raise_value(Dag value, Word activation) {
  if (error_lasterror_name) error_lasterror_name[1] = value.ref;
  unwind_value = activation;
  error_activation = activation;
  proc_traceback_reset();
  error_raise_unwind(UNWIND_ERROR);
}

void push_error_hook(ErrorHook hook) {
  if (error_hook_count >= ERROR_HOOKS_MAX) system_error(MSG_TOO_MANY_HOOKS);
  error_hooks[error_hook_count++] = hook;
}

void pop_error_hook() {
  if (error_hook_count > 0) --error_hook_count;
}

std::uint32_t error_hook_depth() { return error_hook_count; }

int check_interrupt() {
  if (++interrupt_counter == 0 && interrupt_poll != nullptr &&
      interrupt_poll(interrupt_cookie) != 0)
    return 1;
  return error_state == ERRSTATE_INTERRUPTED ? 1 : 0;
}

void raise_interrupted() {
  if (error_interrupts_ignored) return;
  error_state = ERRSTATE_INTERRUPTED;
  kernel_error(MSG_INTERRUPTED);
}

void error_set_interrupt_poll(InterruptPoll poll, void* cookie) {
  interrupt_poll = poll;
  interrupt_cookie = cookie;
}

void error_interrupt_poll_soon() { interrupt_counter = 255; }

void eval_set_stack_limit() {
  struct rlimit limit {};
  std::uintptr_t size = STACK_DEFAULT_BYTES;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    size = static_cast<std::uintptr_t>(limit.rlim_cur);
  std::uintptr_t usable = size > 2 * STACK_MARGIN_BYTES ? size - STACK_MARGIN_BYTES : size / 2;
  // Sanitised builds spend far more stack per level: a quarter stays for raising the error and
  // unwinding, half of that quarter for walks that go on while another error unwinds.
  stack_limit = usable - usable / 4;
  stack_hard_limit = usable - usable / 8;
  stack_base = stack_position();
}

bool error_recursion_limit_reached() { return stack_base != 0 && stack_used() > stack_limit; }

void error_check_recursion_depth() {
  if (!error_recursion_limit_reached()) return;
  if (error_state == ERRSTATE_ORDINARY) {
    error_state = ERRSTATE_RECURSION;
    kernel_error(core_messages::recursion_too_deep);
  }
  if (stack_used() > stack_hard_limit) kernel_error(core_messages::recursion_too_deep);
}

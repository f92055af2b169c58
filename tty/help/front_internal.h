// What the help front's modules share: failures thrown back to the help operation, the help path.
#pragma once

#include <new>

#include "kernel/core/errors.h"
#include "tty/help/front.h"
#include "tty/help/helpdb.h"
#include "tty/help/messages.h"

// A field of a help page's records that the record streams could not read; the page turns it
// into the record's own message.
struct HelpRecordFailure {
  int code;
};

// Thrown by help_throw; the message is kept by the display module (fixed_text when no copy
// could be made).
struct HelpThrown {
  const char* fixed_text;
};
[[noreturn]] void help_throw(const char* message);
const char* help_failure_text(const HelpThrown& thrown);
// The error hook of help operations: kernel errors raised inside come back as help failures.
void help_kernel_error_hook(const char* message);
// help_throw as the help library's message callback.
HelpMessageFn help_throw_callback();
// The message of the kernel error that unwound (a system error passes the hooks by).
const char* help_kernel_error_text();

// Prints "Error, " and the message on standard error: for callers that pass no error callback.
Dag help_default_on_error(void* cookie, const char* message);

// The database files of the help path, null-terminated.
const char* const* help_path_entries();

// Runs one help operation: its failures, whether help errors, kernel errors or memory, reach
// on_error once, after the hook is gone. Answers NULL, or on_error's answer.
template <class Body>
Dag help_guarded(HelpErrorFn on_error, void* cookie, Body body) {
  const char* failure = nullptr;
  {
    FrameScope frame;
    ErrorHookScope hook(help_kernel_error_hook);
    try {
      body();
      return NULL_DAG;
    } catch (const HelpThrown& thrown) {
      failure = help_failure_text(thrown);
    } catch (const std::bad_alloc&) {
      failure = HELP_MSG_MEMORY;
    } catch (const KernelUnwind& unwind) {
      if (unwind.code != UNWIND_ERROR) throw;
      failure = help_kernel_error_text();
      error_state = ERRSTATE_ORDINARY;
    }
  }
  return on_error(cookie, failure);
}

// Kernel errors: catchers and unwinding codes, hooks, lasterror, polled interrupts.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/proc/calls.h"
#include "kernel/scope/scope.h"
#include "tests/unit/core/core_fixture.h"

namespace {

using Errors = CoreTest;

// Provokes kernel errors and checks the unwinding code, the error state and the message that come
// out. Many tests run the failing code through raised_by, which sets up a catcher, returns what
// reached it and puts the error state back to ordinary. Hooks, the interrupt poll, the scoping
// stack and the traceback are global, so the tests clear what they set. recording_hook adds to
// hook_calls, which a test empties before it counts.
std::vector<std::string> hook_calls;
void recording_hook(const char* message) { hook_calls.emplace_back(message); }

TEST_F(Errors, EachCodeReachesTheCatcherAndFramesAreRestored) {
  for (int code : {UNWIND_RESTART, UNWIND_RETURN, UNWIND_BREAK, UNWIND_ERROR, UNWIND_QUIT}) {
    ErrorFrame* outer = error_current_frame;
    int caught = 0;
    try {
      // Inside the try block, so its destructor has run by the time the handler starts; declared
      // outside, it would still be the current frame there.
      FrameScope scope;
      EXPECT_EQ(error_current_frame, &scope.frame());
      EXPECT_TRUE(scope.frame().has_catcher);
      error_raise_unwind(code);
    } catch (const KernelUnwind& unwind) {
      caught = unwind.code;
      EXPECT_EQ(error_current_frame, outer) << "restored before the handler runs";
    }
    EXPECT_EQ(caught, code);
  }
}

TEST_F(Errors, NewFramesCopyTheContext) {
  FrameScope outer;
  outer.frame().depth = 7;
  outer.frame().activation = 1234;
  outer.frame().float_flag = 1;
  {
    // The copy is made when the scope is built and goes one way: the 9 set below stays with inner,
    // and outer keeps 7.
    FrameScope inner;
    EXPECT_EQ(inner.frame().depth, 7);
    EXPECT_EQ(inner.frame().activation, 1234u);
    EXPECT_EQ(inner.frame().float_flag, 1u);
    inner.frame().depth = 9;
  }
  EXPECT_EQ(error_current_frame, &outer.frame());
  EXPECT_EQ(error_current_frame->depth, 7);
}

// A procedure call inside a loop: the loop's catcher owns break and passes errors on.
TEST_F(Errors, ErrorSkipsACatcherThatDoesNotOwnIt) {
  bool loop_saw_error = false;
  auto r = raised_by([&] {
    FrameScope procedure_frame;  // the nearest owner of code 4 is raised_by's catcher
    procedure_frame.frame().activation = 55;
    try {
      // Copies activation 55 from procedure_frame, which is how an error raised in here comes to
      // report it in error_activation.
      FrameScope loop;
      kernel_error("inner failure");
    } catch (const KernelUnwind& unwind) {
      if (unwind.code != UNWIND_BREAK) {
        loop_saw_error = true;
        // The loop's own scope has ended here, so the rethrow looks for a catcher among the frames
        // outside it.
        error_rethrow_unwind(unwind.code);
      }
    }
  });
  EXPECT_TRUE(loop_saw_error);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, UNWIND_ERROR);
  EXPECT_EQ(r->message, "inner failure");
  EXPECT_EQ(error_activation, 55u);
}

TEST_F(Errors, LasterrorHoldsTheMessageAsAName) {
  raised_by([] { kernel_error("first"); });
  raised_by([] { kernel_error_fmt("bad value %d in %s", 42, "f"); });
  Dag value = error_lasterror_name.op(1);
  EXPECT_EQ(value.type(), static_cast<std::uint32_t>(NAME));
  EXPECT_STREQ(names_symbol_text(value), "bad value 42 in f");
  EXPECT_EQ(value, intern_name("bad value 42 in f"));
  EXPECT_EQ(error_lasterror_name, intern_name("lasterror"));
}

TEST_F(Errors, FormattedMessagesAreCutAt1023) {
  std::string longer(3000, 'x');
  auto r = raised_by([&] { kernel_error_fmt("%s", longer.c_str()); });
  EXPECT_EQ(r->message.size(), ERROR_MESSAGE_BUFFER - 1);
  // The message buffer may itself be an argument.
  raised_by([] { kernel_error_fmt("again: %s", error_message_buffer); });
  EXPECT_EQ(std::strncmp(error_message_buffer, "again: xxx", 10), 0);
}

TEST_F(Errors, HooksSeeOrdinaryErrorsOnly) {
  hook_calls.clear();
  raised_by([] { kernel_error("no hook yet"); });
  EXPECT_TRUE(hook_calls.empty());

  push_error_hook(recording_hook);
  auto ordinary = raised_by([] { kernel_error("seen"); });
  auto system = raised_by([] { system_error("not seen"); });
  // Set by hand, so that an ordinary kernel_error finds the state interrupted and passes over the
  // hook. raised_by resets it afterwards.
  error_state = ERRSTATE_INTERRUPTED;
  auto interrupted = raised_by([] { kernel_error("not seen either"); });
  pop_error_hook();
  raised_by([] { kernel_error("after the pop"); });

  EXPECT_EQ(hook_calls, std::vector<std::string>{"seen"});
  EXPECT_EQ(ordinary->state, ERRSTATE_ORDINARY);
  EXPECT_EQ(system->state, ERRSTATE_SYSTEM);
  EXPECT_EQ(system->message, "not seen");
  EXPECT_EQ(interrupted->state, ERRSTATE_INTERRUPTED);
  EXPECT_EQ(error_hook_depth(), 0u);
}

void throwing_hook(const char*) { error_raise_unwind(UNWIND_RESTART); }

// The hook runs before the error unwinds, so its own unwind takes the error's place and
// UNWIND_RESTART arrives instead of UNWIND_ERROR.
TEST_F(Errors, AHookMayJumpAway) {
  push_error_hook(throwing_hook);
  auto r = raised_by([] { kernel_error("taken over"); });
  pop_error_hook();
  EXPECT_EQ(r->code, UNWIND_RESTART);
}

TEST_F(Errors, The251stHookIsRefused) {
  for (std::uint32_t i = 0; i < ERROR_HOOKS_MAX; ++i) push_error_hook(recording_hook);
  EXPECT_EQ(error_hook_depth(), ERROR_HOOKS_MAX);
  hook_calls.clear();
  // The refusal is a system error, which hooks do not see, so the full stack of hooks is not run
  // for it.
  auto r = raised_by([] { push_error_hook(recording_hook); });
  EXPECT_EQ(r->state, ERRSTATE_SYSTEM);
  EXPECT_EQ(r->message, "too many error hooks");
  EXPECT_TRUE(hook_calls.empty());
  EXPECT_EQ(error_hook_depth(), ERROR_HOOKS_MAX);
  // Three pops too many: on an empty stack a pop does nothing, so the depth does not wrap below 0.
  for (std::uint32_t i = 0; i < ERROR_HOOKS_MAX + 3; ++i) pop_error_hook();
  EXPECT_EQ(error_hook_depth(), 0u);
}

TEST_F(Errors, NoCatcherQuitsWithASeriousError) {
  // raised_by would set up a frame, so this test uses a plain try block. It can catch the unwind,
  // but the kernel does not count it as a catcher.
  ASSERT_EQ(error_current_frame, &error_bottom_frame);
  ::testing::internal::CaptureStderr();
  int code = 0;
  try {
    kernel_error("nobody listens");
  } catch (const KernelUnwind& unwind) {
    code = unwind.code;
  }
  EXPECT_EQ(code, UNWIND_QUIT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Serious error, probable cause: nobody listens\n");
}

int polls = 0;
int poll_answer = 0;
void* poll_cookie_seen = nullptr;
int counting_poll(void* cookie) {
  ++polls;
  poll_cookie_seen = cookie;
  return poll_answer;
}

TEST_F(Errors, InterruptsArePolledEvery256thCheck) {
  int cookie = 0;
  error_set_interrupt_poll(counting_poll, &cookie);
  polls = 0;
  poll_answer = 0;
  error_interrupt_poll_soon();  // as after an interface request
  EXPECT_EQ(check_interrupt(), 0);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(poll_cookie_seen, &cookie);
  // 255 checks without a poll; the next one is due to ask again.
  for (int i = 1; i < 256; ++i) check_interrupt();
  EXPECT_EQ(polls, 1);
  poll_answer = 1;
  EXPECT_EQ(check_interrupt(), 1);  // the 256th
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(error_state, ERRSTATE_ORDINARY);  // polling reports; it does not raise

  poll_answer = 0;
  error_interrupt_poll_soon();
  check_interrupt();
  EXPECT_EQ(polls, 3);
  // cookie is a local variable, so the poll must go before the test returns.
  error_set_interrupt_poll(nullptr, nullptr);
}

TEST_F(Errors, InterruptedStateIsSticky) {
  error_set_interrupt_poll(counting_poll, nullptr);
  poll_answer = 0;
  auto r = raised_by([] {
    raise_interrupted();
    ADD_FAILURE() << "raise_interrupted returned";
  });
  EXPECT_EQ(r->state, ERRSTATE_INTERRUPTED);
  EXPECT_EQ(r->message, "interrupted");

  error_state = ERRSTATE_INTERRUPTED;
  // The poll answers 0, yet each check says 1 while the state is interrupted. 600 checks span more
  // than two polling intervals of 256.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(check_interrupt(), 1);
  error_state = ERRSTATE_ORDINARY;
  error_interrupt_poll_soon();
  EXPECT_EQ(check_interrupt(), 0);

  error_interrupts_ignored = true;
  raise_interrupted();  // the debugger is running: nothing happens
  error_interrupts_ignored = false;
  EXPECT_EQ(error_state, ERRSTATE_ORDINARY);
  error_set_interrupt_poll(nullptr, nullptr);
}

TEST_F(Errors, AnErrorResetsScopingAndTheTraceback) {
  ScopeRecord record{NULL_DAG, nullptr};
  scope_scoping_stack = &record;
  traceback.count = 2;
  raised_by([] { kernel_error("with a catcher"); });
  EXPECT_EQ(scope_scoping_stack, nullptr);
  EXPECT_EQ(traceback.count, 0u);

  // Without a catcher the error quits, and the traceback of the error before is kept.
  scope_scoping_stack = &record;
  // Set again, because the error above cleared both; this time only the scoping stack is reset.
  traceback.count = 2;
  ::testing::internal::CaptureStderr();
  int code = -1;
  try {
    kernel_error("without");
  } catch (const KernelUnwind& unwind) {
    code = unwind.code;
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("without"), std::string::npos);
  EXPECT_EQ(code, UNWIND_QUIT);
  EXPECT_EQ(scope_scoping_stack, nullptr);
  EXPECT_EQ(traceback.count, 2u);
  traceback.count = 0;
}

}  // namespace

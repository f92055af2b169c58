// Shared set-up for the kernel core tests: an initialised kernel, a walkable heap after each test,
// and a catcher that reports what a piece of code raised.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { kernel_core_init(); }
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    error_state = ERRSTATE_ORDINARY;
  }
};

struct Raised {
  int code;
  int state;
  std::string message;  // the text lasterror was given
};

// Runs f inside a catcher; the unwinding it raised, if any. The error state is reset after.
template <class F>
std::optional<Raised> raised_by(F&& f) {
  FrameScope scope;
  try {
    f();
  } catch (const KernelUnwind& unwind) {
    Dag value = error_lasterror_name.op(1);
    Raised r{unwind.code, error_state, value ? names_symbol_text(value) : ""};
    error_state = ERRSTATE_ORDINARY;
    return r;
  }
  return std::nullopt;
}

inline std::string error_text(const std::optional<Raised>& r) { return r ? r->message : "<none>"; }

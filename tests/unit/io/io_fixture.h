// Shared set-up for the I/O tests: an initialised kernel core and simplifier, DAG builders, a
// catcher of kernel errors, and string sinks and sources for the .m codec.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/io/mformat.h"
#include "kernel/numbers/integer.h"
#include "kernel/simpl/simplify.h"

// Starts the kernel for every I/O test, builds small DAGs and connects the .m codec to strings. A
// test makes a DAG with the builders and passes it to write_m, whose StringSink gathers bytes and
// errors; read_from feeds a StringSource back and leaves errors, warnings and end of input there
// for the test to check. TearDown checks the heap after each test and resets error_state, so a
// raised error does not reach the next test.
class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    simpl_init();  // the reader simplifies table entries
  }
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(storage_heap_check(&why)) << why;
    error_state = ERRSTATE_ORDINARY;
  }
};

// ---- Builders ----
inline Dag dag_of(Word tag, std::initializer_list<Dag> operands) {
  // The length counts the header word, so two operands give length 3 and fill slots 1 and 2.
  Dag d = new_dag_zeroed(static_cast<std::uint32_t>(operands.size()) + 1, tag);
  std::uint32_t i = 1;
  for (Dag op : operands) d.set_op(i++, op);
  return d;
}
inline Dag seq_of(std::initializer_list<Dag> elements) { return dag_of(TAG_EXPSEQ, elements); }
inline Dag list_of(std::initializer_list<Dag> elements) {
  // Elements sit one level down: element k of the list is op(1).op(k).
  return new_dag2(TAG_LIST, seq_of(elements).ref);
}
inline Dag name(const char* text) { return intern_name(text); }
inline Dag string_of(const char* text) { return intern_string(text); }
// A fresh integer DAG (not the shared small ones) from decimal text, a leading '-' allowed.
inline Dag integer(const char* text) {
  bool negative = text[0] == '-';
  const char* digits = text + (negative ? 1 : 0);
  return integer_from_decimal(digits, std::strlen(digits), negative);
}

// ---- Kernel errors ----
inline std::string& last_hooked_message() {
  // The hook receives only the message and no context, so the text has to pass through this one
  // shared string.
  static std::string message;
  return message;
}
inline void record_message_hook(const char* message) { last_hooked_message() = message; }

// Runs f inside a catcher: the message of the kernel error it raised, or nullopt.
template <class F>
std::optional<std::string> kernel_error_of(F&& f) {
  last_hooked_message().clear();
  push_error_hook(record_message_hook);
  std::optional<std::string> result;
  {
    // The inner block ends the frame scope before the hook is popped.
    FrameScope scope;
    try {
      f();
    } catch (const KernelUnwind& unwind) {
      // Any unwind other than an error is reported as "<unwind>", so a test expecting an error
      // message fails visibly.
      result = unwind.code == UNWIND_ERROR ? last_hooked_message() : "<unwind>";
      error_state = ERRSTATE_ORDINARY;
    }
  }
  pop_error_hook();
  return result;
}

// ---- The codec over strings ----
struct StringSink {
  std::string bytes;
  std::vector<std::string> errors;
};
inline void sink_put(void* context, int byte) {
  static_cast<StringSink*>(context)->bytes.push_back(static_cast<char>(byte));
}
inline void sink_error(void* context, const char* message) {
  static_cast<StringSink*>(context)->errors.emplace_back(message);
}

inline std::string write_m(Dag d, std::int32_t line_length = 0, std::uint32_t flags = 0,
                           std::vector<std::string>* errors = nullptr) {
  StringSink sink;
  mformat_write(d, sink_put, sink_error, line_length, flags, &sink);
  if (errors) {
    *errors = sink.errors;
  } else {
    // The streamed front() is evaluated only when the expectation fails, thus never on an empty
    // vector.
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  }
  return sink.bytes;
}

struct StringSource {
  explicit StringSource(std::string text) : bytes(std::move(text)) {}
  std::string bytes;
  // The read position outlives a call, so repeated read_from calls take successive objects from
  // one string.
  std::size_t next = 0;
  bool ended = false;
  std::int64_t end_offset = -1;
  std::string error;
  std::int64_t error_offset = -1;
  std::vector<std::string> warnings;
};
inline int source_get(void* context) {
  auto* s = static_cast<StringSource*>(context);
  if (s->next >= s->bytes.size()) return -1;
  // Without the unsigned cast a 0xff byte could become -1 and look like the end of input.
  return static_cast<unsigned char>(s->bytes[s->next++]);
}
inline void source_end(void* context, std::int64_t offset) {
  auto* s = static_cast<StringSource*>(context);
  s->ended = true;
  s->end_offset = offset;
}
inline void source_error(void* context, std::int64_t offset, const char* message) {
  auto* s = static_cast<StringSource*>(context);
  s->error = message;
  s->error_offset = offset;
}
inline void source_warning(void* context, std::int64_t, const char* message) {
  static_cast<StringSource*>(context)->warnings.emplace_back(message);
}
inline Dag read_from(StringSource& source, std::uint32_t flags = 0) {
  return mformat_read(source_get, source_end, source_error, source_warning, flags, &source);
}

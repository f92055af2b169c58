// Shared set-up for the formatter tests: a kernel core with shared integers, DAG builders, and
// 2-D output recorded through the put-character and put-attribute callbacks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "formatter/records.h"
#include "formatter/render.h"
#include "kernel/core/core_init.h"
#include "kernel/core/names.h"
#include "kernel/numbers/numbers.h"

class FormatterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    fmt_default_settings(FMT_DEVICE_CHARS, &settings, nullptr);
    settings.width = 20;
  }

  FmtSettings settings{};
};

inline Dag N(const char* text) { return intern_name(text); }
inline Dag I(std::int32_t v) { return make_integer(v); }

inline Dag make(Word tag, std::initializer_list<Dag> operands) {
  std::uint32_t n = static_cast<std::uint32_t>(operands.size()) + 1;
  Dag d = new_dag_untyped(n);
  d.header() = tag | n;
  std::uint32_t i = 1;
  for (Dag op : operands) d.set_op(i++, op);
  return d;
}

inline Dag Q(std::int32_t p, std::int32_t q) { return make(TAG_RATIONAL, {I(p), I(q)}); }
inline Dag F(std::int32_t mantissa, std::int32_t exponent) {
  return make(TAG_FLOAT, {I(mantissa), I(exponent)});
}
// Canonical shapes: sums of (term, coefficient) pairs, products of (base, exponent) pairs.
inline Dag SUM_(std::initializer_list<Dag> pairs) { return make(TAG_SUM, pairs); }
inline Dag PROD_(std::initializer_list<Dag> pairs) { return make(TAG_PROD, pairs); }

// Records the characters, and the attributes as "{n}" when asked for.
struct Recorder {
  std::string text;
  bool with_attributes = false;
  int stop_after = -1;  // stop (return 1) when this many characters were taken

  static int put_char(void* cookie, int c) {
    auto* r = static_cast<Recorder*>(cookie);
    if (r->stop_after >= 0 && static_cast<int>(r->text.size()) >= r->stop_after) return 1;
    r->text.push_back(static_cast<char>(c));
    return 0;
  }
  static int put_attribute(void* cookie, int a) {
    auto* r = static_cast<Recorder*>(cookie);
    r->text += '{';
    r->text += std::to_string(a);
    r->text += '}';
    return 0;
  }
};

// The 2-D character output of a DAG with the test's settings.
inline std::string print2d(Dag dag, const FmtSettings& settings, int* status = nullptr) {
  Recorder r;
  int st = fmt_print_chars(dag, &settings, Recorder::put_char, nullptr, 0, &r);
  if (status) *status = st;
  else EXPECT_EQ(st, FMT_OK) << fmt_error_text(st);
  return r.text;
}

// Rows joined with newlines, each ending in one.
inline std::string rows(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// Hardware-float arrays as text: decimal and 16-hex-digit forms, written and read.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/numbers/messages.h"
#include "kernel/printf/messages.h"
#include "kernel/printf/printf.h"
#include "kernel/printf/printf_internal.h"

using namespace printf_messages;

namespace {

// The platform's formatter into a string.
template <typename T>
std::string format_one(const std::string& conversion, T value) {
  int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), conversion.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_line_end(int c) { return c == '\n' || c == '\f' || c == '\r' || c == -1; }

// A '+' is taken as well, so that exponents as %e writes them ("1.5e+10") read back.
bool is_decimal_char(int c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'D' || c == 'E' ||
         c == 'd' || c == 'e';
}

// The conversion must be one the formatter takes with a double: "%", flags, width, precision and
// e, f, g, E, G (or a bare x or X). Answers the same specification for the names of infinities
// and NaNs: a string conversion, keeping only the flag that is defined for strings.
std::string checked_name_spec(const std::string& spec) {
  if (spec == "x" || spec == "X") return spec;
  std::size_t i = 0;
  std::string name_spec = "%";
  if (spec.empty() || spec[i++] != '%') printf_unknown_code(spec.empty() ? 0 : spec[0]);
  for (; i < spec.size() && std::strchr("-+ 0", spec[i]); ++i)
    if (spec[i] == '-') name_spec += '-';
  std::size_t digits_start = i;
  auto digits = [&] {
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') ++i;
  };
  digits();
  if (i < spec.size() && spec[i] == '.') {
    ++i;
    digits();
  }
  name_spec.append(spec, digits_start, i - digits_start);
  if (i + 1 != spec.size() || !std::strchr("eEfgG", spec[i]))
    printf_unknown_code(i < spec.size() ? spec[i] : 0);
  return name_spec + 's';
}

}  // namespace

std::string hfloat_hex_image(double value, char letter) {
  const char* hex = (letter >= 'A' && letter <= 'Z') ? "0123456789ABCDEF" : "0123456789abcdef";
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, bits >>= 4) out[static_cast<std::size_t>(i)] = hex[bits & 0xf];
  return out;
}

double hfloat_from_hex(const char* text) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int v = hex_value(static_cast<unsigned char>(text[i]));
    if (v < 0) kernel_error(hex_digit_count);  // also the terminator of a short text
    bits = bits << 4 | static_cast<std::uint64_t>(v);
  }
  return std::bit_cast<double>(bits);
}

void hfarray_printf(Dag h, const char* conversion, PrintfPutChar put, void* context) {
  std::uint32_t count = hfarray_count(h);
  const Word* elements = hfarray_data(h);
  if (count == 0 || !elements) return;
  std::uint32_t rank = hfarray_rank(h);
  std::string spec(conversion);
  std::string name_spec = checked_name_spec(spec);
  char letter = spec.back();
  bool hex = letter == 'x' || letter == 'X';
  for (std::uint32_t i = 0; i < count; ++i) {
    double v = hfarray_get(elements, i);
    std::string text;
    if (hex)
      text = hfloat_hex_image(v, letter);
    else if (std::isfinite(v))
      text = format_one(spec, v);
    else
      text = format_one(name_spec, std::isnan(v) ? "undefined" : v > 0 ? "infinity" : "-infinity");
    for (char ch : text) put(context, static_cast<unsigned char>(ch));
    if (i + 1 == count) break;
    // One newline for each trailing dimension this element completes; a blank within a row.
    int newlines = 0;
    std::int64_t block = 1;
    for (std::uint32_t d = rank; d-- > 1;) {
      if (__builtin_mul_overflow(block, hfarray_size(h, d), &block) || block <= 0 ||
          (i + 1) % block != 0)
        break;
      ++newlines;
    }
    if (newlines == 0) put(context, ' ');
    for (int k = 0; k < newlines; ++k) put(context, '\n');
  }
}

Dag hfarray_scan(char letter, ScanfGetChar get, void* context, int* lookahead,
                 std::int32_t capacity) {
  // The numbers go straight into the array's storage, which grows as they come; the rows
  // decide the rank at the end (two dimensions, or else one).
  GcRoot h(new_dag_zeroed(7, TAG_HFARRAY));
  // The width is only where the storage starts; a huge one must not be taken at its word before
  // a single number is read.
  constexpr std::int32_t reserve_max = 1 << 16;
  hfarray_alloc_data(h, capacity <= 0     ? 1000
                        : capacity < 10   ? 10
                                          : static_cast<std::uint32_t>(std::min(capacity, reserve_max)));
  std::uint32_t count = 0;
  auto push = [&](double v) {
    if (count == hfarray_count(h)) {
      if (count >= INT32_MAX) kernel_error(number_messages::object_too_large);
      std::uint64_t grown = std::uint64_t{count} + std::max<std::uint32_t>(count / 10, 1);  // by a tenth
      hfarray_resize_data(h, static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, INT32_MAX)));
    }
    hfarray_put(hfarray_data(h), count++, v);
  };
  std::size_t rows = 0, first_row = 0, row = 0;
  enum { NOTHING, NUMBER, COMMA, OPEN, CLOSE } last = NOTHING;
  bool bracketed = false;
  bool after_close = false;  // the previous character was a closing bracket
  int c = *lookahead;
  auto advance = [&] { c = get(context); };
  auto end_row = [&] {
    if (row == 0) return;
    if (rows++ == 0) first_row = row;
    row = 0;
  };
  bool hex = letter == 'x';
  for (;;) {
    if (c == '\\') {  // a line continuation
      advance();
      if (c != -1) advance();
      after_close = false;
      continue;
    }
    if (hex ? hex_value(c) >= 0 : is_decimal_char(c)) {
      if (after_close) break;
      std::string run;
      while (c != -1 && (hex ? hex_value(c) >= 0 : is_decimal_char(c))) {
        run.push_back(static_cast<char>(c));
        advance();
      }
      if (hex) {
        if (run.size() < 16) kernel_error(too_few_hex_digits);
        push(hfloat_from_hex(run.c_str()));
      } else {
        for (char& ch : run)
          if (ch == 'D' || ch == 'd') ch = 'e';
        push(std::strtod(run.c_str(), nullptr));
      }
      ++row;
      last = NUMBER;
      continue;
    }
    after_close = false;
    if (!bracketed && is_line_end(c)) {
      if (last == NUMBER) end_row();
      if (c == -1) break;
      last = NOTHING;
    } else if (c == '[') {
      bracketed = true;
      last = OPEN;
    } else if (c == ']') {
      if (bracketed && last != CLOSE) end_row();
      last = CLOSE;
      after_close = true;
    } else if (c == ',') {
      last = COMMA;
    } else if (!is_white(c)) {
      break;
    }
    advance();
  }
  end_row();  // a row the array's end cut short
  *lookahead = c;
  if (count == 0) {
    hfarray_free(h);
    return eval_predefined(PN_FAIL);
  }
  hfarray_resize_data(h, count);
  if (rows > 1 && first_row > 1 && rows * first_row == count) {
    hfarray_set_bounds(h, 0, 1, static_cast<std::int32_t>(rows));
    hfarray_set_bounds(h, 1, 1, static_cast<std::int32_t>(first_row));
  } else {
    dag_shrink(h, 7, 5);
    hfarray_set_bounds(h, 0, 1, static_cast<std::int32_t>(count));
  }
  return h;
}

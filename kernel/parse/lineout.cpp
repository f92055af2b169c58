// Line output: characters to the sink, breaking lines at the width.
#include "kernel/parse/lineout.h"

#include <climits>
#include <cstdio>

#include "kernel/parse/limits.h"
#include "kernel/parse/messages.h"

namespace {

// Sends characters one at a time to a replaceable callback while counting the column, and breaks
// the line when a set width is reached. The functions share the one static state `out`;
// lineout_puts and lineout_put_long come down to lineout_putc, which tests the width before it
// emits. lineout_save and lineout_restore copy the whole state, so a caller can borrow the sink
// and put it back.
void stdout_put(void*, int ch) { std::putchar(ch); }

void stderr_error(void*, const char* message) {
  std::fprintf(stderr, parse_messages::output_error_format, message);
}

void backslash_break() { lineout_backslash(); }

LineoutState out{stdout_put, stderr_error, backslash_break, 0, nullptr, 0};

void emit(int ch) { out.put_char(out.user_data, ch); }

// Without a width the column only grows; it stops short of overflowing.
void advance() {
  if (out.column < INT_MAX) ++out.column;
}

}  // namespace

void lineout_set(PutCharFn put_char, OutputErrorFn on_error, LineBreakHook break_hook, int width,
                 void* user_data) {
  out.put_char = put_char ? put_char : stdout_put;
  out.on_error = on_error ? on_error : stderr_error;
  out.break_hook = break_hook ? break_hook : backslash_break;
  out.width = width;
  out.user_data = user_data;
  out.column = 0;
}

void lineout_putc(int ch) {
  if (ch == '\n') {
    emit(ch);
    out.column = 0;
    return;
  }
  // A line filled exactly to the width stays whole until more follows. With width 3 and the
  // default hook, `abcd` gives `abc\`, a newline and `d`.
  if (out.width > 0 && out.column >= out.width) {
    out.break_hook();
    emit('\n');
    out.column = 0;
  }
  emit(ch);
  advance();
}

void lineout_puts(const char* text) {
  for (; *text; ++text) lineout_putc(static_cast<unsigned char>(*text));
}

void lineout_put_long(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", n);
  lineout_puts(text);
}

void lineout_space() {
  // The last column takes no blank: with width 10 a blank goes out at columns 0 to 8, and at
  // column 9 a newline replaces it without a call of the break hook.
  if (out.width <= 0 || out.column < out.width - 1) {
    lineout_putc(' ');
    return;
  }
  emit('\n');
  out.column = 0;
}

void lineout_backslash() {
  emit('\\');
  advance();
}

void lineout_error(const char* message) { out.on_error(out.user_data, message); }

int lineout_column() { return out.column; }

int lineout_width() { return out.width > 0 ? out.width : LINEOUT_UNLIMITED; }

LineoutState lineout_save() { return out; }

void lineout_restore(const LineoutState& state) { out = state; }

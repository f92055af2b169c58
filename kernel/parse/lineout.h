// Line output: the one character sink, with width, column and break hook, that the linear
// printer, the statement lister and the XML writer write through.
#pragma once

using PutCharFn = void (*)(void* user_data, int ch);
using OutputErrorFn = void (*)(void* user_data, const char* message);
using LineBreakHook = void (*)();  // called before a forced line break

// Null callbacks take the defaults: standard output, "Output Error: %s\n" on standard error, a
// backslash before each forced break. A width of 0 or less is unlimited. The column starts at 0.
void lineout_set(PutCharFn put_char, OutputErrorFn on_error, LineBreakHook break_hook, int width,
                 void* user_data);
void lineout_putc(int ch);
void lineout_puts(const char* text);
void lineout_put_long(long n);
void lineout_space();      // a blank, or the line break when the line is full
void lineout_backslash();  // a backslash past the width test
void lineout_error(const char* message);
int lineout_column();
int lineout_width();  // LINEOUT_UNLIMITED without a width

// The whole line-output state, for a caller that must leave it as it found it.
struct LineoutState {
  PutCharFn put_char;
  OutputErrorFn on_error;
  LineBreakHook break_hook;
  int width;
  void* user_data;
  int column;
};
LineoutState lineout_save();
void lineout_restore(const LineoutState& state);

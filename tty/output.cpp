// Terminal output: put functions on the current stream, attributes, the pager, tty_printf.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

std::FILE* tty_output = nullptr;

namespace {

struct PagerState {
  int line_count = 0;
  int quit = 0;
  char title[TTY_PAGER_PROMPT_BYTES] = "help";  // the topic shown; "help" until one is
};
PagerState pager;

char* printf_buffer = nullptr;

std::FILE* current_output() { return tty_output != nullptr ? tty_output : stdout; }

const char* attribute_sequence(int kind) {
  switch (kind) {
    case 3: return "\033[0;1m";
    case 4: return "\033[0;4m";
    case 5: return "\033[0;7m";
    default: return "\033[0m";
  }
}

// Without the raw keyboard a key arrives with its line: the first character counts, the rest of
// the line goes. No more input stops the paging.
int read_key() {
  if (tty_services.get_key != nullptr) {
    int key = tty_services.get_key();
    return key < 0 ? 'q' : key;
  }
  int c = std::getc(stdin);
  if (c == EOF) return 'q';
  for (int rest = c; rest != '\n' && rest != EOF;) rest = std::getc(stdin);
  return c == '\r' ? '\n' : c;
}

}  // namespace

// Whether the current output is a terminal, asked once per stream rather than at every line
// and attribute of a long print; a redirection forgets it.
struct TerminalAnswer {
  std::FILE* file = nullptr;
  bool terminal = false;
};
TerminalAnswer terminal_answer;

bool tty_output_is_terminal() {
  std::FILE* out = current_output();
  if (terminal_answer.file != out) terminal_answer = {out, isatty(fileno(out)) != 0};
  return terminal_answer.terminal;
}

void tty_output_changed() { terminal_answer = {}; }

// A terminal sees each line as it ends; other output is flushed when the request that wrote it
// is answered (tty_interface_callback), so a long print is a few large writes, not one a line.
int tty_putc(void*, int character) {
  std::FILE* out = current_output();
  putc_unlocked(character, out);  // the terminal program prints from one thread
  if (character == '\n' && tty_output_is_terminal()) std::fflush(out);
  return 0;
}

// Each line's characters go out as one run, flushed at its newline as tty_putc would.
void tty_puts(void*, const char* text) {
  std::FILE* out = current_output();
  bool terminal = tty_output_is_terminal();
  while (*text != '\0') {
    const char* newline = std::strchr(text, '\n');
    std::size_t n = newline != nullptr ? static_cast<std::size_t>(newline - text) + 1 : std::strlen(text);
    std::fwrite(text, 1, n, out);
    if (newline != nullptr && terminal) std::fflush(out);
    text += n;
  }
}

void tty_flush() { std::fflush(current_output()); }

int tty_set_attribute(void*, int kind) {
  if (tty_settings.ansi == 0 || !tty_output_is_terminal()) return 0;
  std::FILE* out = current_output();
  std::fputs(attribute_sequence(kind), out);
  std::fflush(out);
  return 0;
}

void tty_pager_reset() {
  pager.line_count = 0;
  pager.quit = 0;
}

void tty_set_pager_title(const char* title) {
  std::snprintf(pager.title, sizeof pager.title, "%s", title != nullptr ? title : "");
}

int tty_pager_putc(void* cookie, int character) {
  if (pager.quit) return 0;
  tty_putc(cookie, character);
  if (character != '\n') return 0;
  ++pager.line_count;
  if (pager.line_count < tty_settings.screenheight - 2 || !tty_output_is_terminal() ||
      !tty_input_is_interactive())
    return 0;

  // Room for the whole prompt; it is cut to the screen width below.
  char prompt[2 * TTY_PAGER_PROMPT_BYTES];
  std::snprintf(prompt, sizeof prompt, MSG_PAGER_PROMPT, pager.title);
  int width = tty_settings.screenwidth > TTY_PAGER_PROMPT_BYTES - 1 ? TTY_PAGER_PROMPT_BYTES - 1
                                                                    : tty_settings.screenwidth;
  if (width < 0) width = 0;
  if (static_cast<int>(std::strlen(prompt)) > width) prompt[width] = '\0';

  tty_flush();
  tty_set_attribute(cookie, 5);
  tty_puts(cookie, prompt);
  tty_set_attribute(cookie, 0);
  tty_flush();
  switch (read_key()) {
    case 'q': pager.quit = 1; break;
    case ' ': pager.line_count = 0; break;
    case '\n': --pager.line_count; break;
    default: break;
  }
  std::FILE* out = current_output();
  std::fputc('\r', out);
  for (std::size_t i = std::strlen(prompt); i > 0; --i) std::fputc(' ', out);
  std::fputc('\r', out);
  std::fflush(out);
  return 0;
}

void tty_printf(const char* format, ...) {
  if (printf_buffer == nullptr) {
    printf_buffer = static_cast<char*>(std::malloc(TTY_PRINTF_BYTES));
    if (printf_buffer == nullptr) return;
  }
  std::va_list args;
  va_start(args, format);
  // vsnprintf bounds the text: a longer message is cut, never written past the buffer.
  std::vsnprintf(printf_buffer, TTY_PRINTF_BYTES, format, args);
  va_end(args);
  tty_puts(nullptr, printf_buffer);
  std::fflush(stdout);
  std::fflush(stderr);
}

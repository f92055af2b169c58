// Terminal statement input: the parser's character source, reading, history, escapes, echo,
// end of input, skipping after errors, and the parser's reports with line and caret.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "kernel/core/names.h"
#include "kernel/iface/streams.h"
#include "kernel/numbers/integer.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

namespace {

// How standard input is decoded; INPUT_ENDED after a malformed mark or unit, which ends the input
// for good, as the end of the file would.
enum Utf16State : int { UTF16_PLAIN = 0, UTF16_LITTLE = 255, UTF16_BIG = 254, INPUT_ENDED = -1 };
constexpr int UTF8_MARK[3] = {0xEF, 0xBB, 0xBF};

struct InputState {
  // The current input line, whole however long it is: escapes are seen only at its start, and
  // no literal or token is cut.
  std::string line;
  std::size_t position = 0;
  bool holding = false;  // a line is held: the next request takes its next character
  char history[TTY_HISTORY_LINES][TTY_HISTORY_LINE_BYTES] = {};
  int history_slot = 0;
  int first_line = 1;
  int newline_seen = 0;
  int column = 0;
  long line_number = 0;
  int switched_to_terminal = 0;
  int quit_supplied = 0;
  int skip = 0;
  int detection_pending = 1;
  int encoding = UTF16_PLAIN;
};
InputState input;

void copy_line(char* destination, const char* source, std::size_t size) {
  std::size_t n = strnlen(source, size - 1);
  std::memmove(destination, source, n);
  destination[n] = '\0';
}

// The descriptor the echo rule looks at: 2 when the current output is standard error.
int output_descriptor() { return tty_output == stderr ? 2 : 1; }

bool output_is_standard() {
  return tty_output == nullptr || tty_output == stdout || tty_output == stderr;
}

// End of the plain input: answers true with "quit" (or an empty line at the terminal) in line.
bool end_of_plain_input(std::string& line) {
  input.skip = 0;
  if (tty_state.eof_quits != 0) {
    if (input.quit_supplied) {
      std::fputs(MSG_UNEXPECTED_END, stderr);
      kernel_exit(1);
    }
    if (tty_state.latex_mode) tty_end_of_input(nullptr, 0);
    line = "quit";
    input.quit_supplied = 1;
    return true;
  }
  close(0);
  input.switched_to_terminal = 1;
  int fd = open(TTY_DEVICE, O_RDONLY);
  if (fd != 0) {
    std::fprintf(stderr, MSG_TTY_REOPEN, fd, TTY_DEVICE);
    kernel_exit(1);
  }
  // Standard input was reopened below the C library's stream: forget its end and its buffer,
  // and read the terminal as plain bytes whatever the file was.
  clearerr(stdin);
  input.detection_pending = 0;
  input.encoding = UTF16_PLAIN;
  line.clear();
  input.line_number = 0;
  return false;
}

// Both ends are terminals: the place of the interactive line editor.
bool editor_belongs_here() { return tty_input_is_interactive() && isatty(1) != 0; }

// Reads one whole line, its newline kept when it has one, in pieces of what one plain read
// takes; false at the end of the input before any character.
bool read_whole_line(std::string& line) {
  line.clear();
  char piece[TTY_PLAIN_LINE_CHARS + 1];
  while (tty_read_input_line(piece, sizeof piece) != nullptr) {
    line += piece;
    if (!line.empty() && line.back() == '\n') break;
  }
  return !line.empty();
}

// One line by plain reading (also at the terminal until the line editor exists); answers the
// editor's key: Enter, or the end of input.
int plain_read_line(std::string& line, const char* prompt) {
  for (;;) {
    if (tty_input_is_interactive()) {
      if (editor_belongs_here()) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
      } else {
        std::fputc('\r', stderr);
        std::fputs(prompt, stderr);
        std::fflush(stderr);
      }
    }
    // The "quit" that stands for the end of the input is shown like a line that was read.
    if (!read_whole_line(line) && !end_of_plain_input(line)) continue;
    if (input.skip) continue;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      // Lines typed where the editor belongs are not numbered, as the editor's are not.
      if (!editor_belongs_here()) ++input.line_number;
    }
    if (tty_should_echo()) {
      if (line[0] != '#') tty_puts(nullptr, prompt);
      tty_puts(nullptr, line.c_str());
    }
    return TTY_KEY_ENTER;
  }
}

// The shell escape runs inside the parser's character source, where a kernel error would be
// taken for a syntax error: the refusal is checked and reported here instead of raised. False
// when the command was refused.
bool run_shell_command(const char* command) {
  if (toplevel_startup_options.restricted) {
    const char* texts[] = {MSG_ERROR_PREFIX, MSG_SYSTEM_DISABLED};
    tty_send_names("ERROR", texts, 2, nullptr);
    return false;
  }
  std::fflush(nullptr);
  // The command's own status is the user's to read; a shell that cannot start runs nothing.
  [[maybe_unused]] int status = std::system(command);
  return true;
}

// The line editor's entry: the editor where both ends are terminals and one is linked, else
// plain reading (also at the terminal, a line at a time, until an editor is linked). The editor
// edits a line of its width in a buffer of its own.
int edit_line(std::string& line, int width, int first, const char* prompt) {
  if (tty_services.edit_line != nullptr && editor_belongs_here()) {
    char edited[TTY_LINE_BYTES];
    copy_line(edited, line.c_str(), sizeof edited);
    int key = tty_services.edit_line(edited, width, first, prompt);
    line = edited;
    return key;
  }
  return plain_read_line(line, prompt);
}

// The terminal echoed the newline itself when a line was typed in cooked mode; output redirected
// to a file still needs it after the echoed line.
bool newline_already_shown() {
  return tty_services.edit_line == nullptr && editor_belongs_here() && output_is_standard() &&
         isatty(output_descriptor()) != 0;
}

// Edits one line, acting on the editor's history keys until Enter or the end of input.
int read_line_with_history(std::string& line, int width, const char* prompt) {
  int cursor = input.history_slot;
  for (int first = 1;; first = 0) {
    int key = edit_line(line, width, first, prompt);
    if (key == TTY_KEY_ENTER) return key;
    // An edited line is kept in the current slot, so browsing does not lose it.
    if (line != input.history[cursor])
      copy_line(input.history[input.history_slot], line.c_str(), TTY_HISTORY_LINE_BYTES);
    switch (key) {
      case TTY_KEY_NEXT:
      case TTY_KEY_PREVIOUS: {
        int step = key == TTY_KEY_NEXT ? 1 : TTY_HISTORY_LINES - 1;
        for (int i = 0; i < TTY_HISTORY_LINES; ++i) {
          cursor = (cursor + step) % TTY_HISTORY_LINES;
          if (std::strlen(input.history[cursor]) >= 2) {
            line = input.history[cursor];
            break;
          }
        }
        break;
      }
      case TTY_KEY_SEARCH:
        if (line.empty()) break;
        for (int i = 0; i < TTY_HISTORY_LINES; ++i) {
          cursor = (cursor + TTY_HISTORY_LINES - 1) % TTY_HISTORY_LINES;
          if (std::strstr(input.history[cursor], line.c_str()) != nullptr) {
            line = input.history[cursor];
            break;
          }
        }
        break;
      case TTY_KEY_END: return TTY_KEY_END;
      default: break;
    }
  }
}

}  // namespace

bool tty_input_is_interactive() { return input.switched_to_terminal != 0 || isatty(0) != 0; }

void tty_begin_statement() {
  input.first_line = 1;
  input.newline_seen = 0;
  input.column = 0;
  // The kernel may have changed latexwidth with interface.
  if (tty_state.latex_mode) latex_set_width(tty_settings.latexwidth);
}

const std::string& tty_current_input_line() { return input.line; }

int tty_statement_char(void*) {
  if (input.newline_seen) {
    input.newline_seen = 0;
    input.first_line = 0;
    input.column = 0;
  }
  int c = tty_next_char(tty_settings.quiet != 0 ? "" : tty_settings.prompt, true);
  if (c == '\n') input.newline_seen = 1;
  ++input.column;
  return c;
}

int tty_next_char(const char* prompt, bool escapes) {
  if (input.holding && input.position < input.line.size() && input.line[input.position] != '\0')
    return static_cast<unsigned char>(input.line[input.position++]);

  for (;;) {
    tty_window_size_check();
    int width = tty_settings.screenwidth - static_cast<int>(std::strlen(prompt));
    if (2 * width < tty_settings.screenwidth) {
      std::fputs(prompt, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      prompt = "> ";
      width = tty_settings.screenwidth - 2;
    }
    if (width > TTY_LINE_CHARS) width = TTY_LINE_CHARS;

    std::string& line = input.line;
    line.clear();
    input.holding = false;
    if (read_line_with_history(line, width, prompt) == TTY_KEY_END) return -1;

    if (!newline_already_shown() && (tty_input_is_interactive() ||
                                     (tty_settings.quiet == 0 && tty_settings.echo > 0)))
      tty_putc(nullptr, '\n');
    copy_line(input.history[input.history_slot], line.c_str(), TTY_HISTORY_LINE_BYTES);
    input.history_slot = (input.history_slot + 1) % TTY_HISTORY_LINES;
    line.push_back('\n');
    input.position = 1;
    input.holding = true;

    if (escapes && tty_input_escape(line.data())) continue;
    return static_cast<unsigned char>(line[0]);
  }
}

void tty_reset_line() {
  input.position = 0;
  input.holding = false;
}

void tty_skip_input_on_error() { input.skip = tty_input_is_interactive() ? 0 : 1; }

bool tty_should_echo() {
  if (tty_settings.quiet != 0 || tty_settings.echo == 0) return false;
  bool shown_at_terminal = tty_input_is_interactive() && isatty(output_descriptor()) != 0;
  switch (tty_settings.echo) {
    case 1: return !(shown_at_terminal && output_is_standard());
    case 2: return !shown_at_terminal;
    case 3: return false;
    default: return true;
  }
}

int tty_input_escape(char* line) {
  // Only blanks may stand before the escape: a line that begins with a tab goes to the parser.
  char* p = line;
  while (*p == ' ') ++p;
  if (*p != '!' && *p != '?') return 0;
  if (tty_state.latex_mode) {
    // The filter takes escapes only inside an input environment, and shows the line there.
    if (latex_input_state() != 1) return 0;
    latex_switch_env(LATEX_ENV_INPUT);
    tty_puts(nullptr, line);
    latex_switch_env(LATEX_ENV_TTYOUT);
  }
  if (*p == '!') {
    // The command ends at the line's end; the newline is not part of it.
    std::string command = p + 1;
    if (!command.empty() && command.back() == '\n') command.pop_back();
    *p = '\0';
    if (run_shell_command(command.c_str())) {
      if (tty_state.latex_mode) tty_reset_line();
      tty_puts(nullptr, "!\n");
    }
    return 1;
  }
  if (*p == '?') {
    std::size_t n = std::strlen(p);
    if (n > 0 && p[n - 1] == '\n') p[n - 1] = '\0';
    tty_help_query(p);
    if (tty_state.latex_mode) tty_reset_line();
    return 1;
  }
  return 0;
}

void tty_help_query(const char* text) {
  tty_pager_reset();
  if (tty_services.help_query != nullptr) {
    tty_services.help_query(text);
    return;
  }
  tty_help_error(nullptr, MSG_NO_HELP);
}

int tty_read_input_char() {
  if (input.encoding == INPUT_ENDED) return -1;
  int byte = std::getc(stdin);
  if (byte == EOF) return -1;
  if (input.detection_pending) {
    input.detection_pending = 0;
    input.encoding = INPUT_ENDED;
    if (byte == UTF8_MARK[0]) {
      // A UTF-8 byte-order mark opens many scripts saved by editors: skip it, read the script.
      if (std::getc(stdin) != UTF8_MARK[1] || std::getc(stdin) != UTF8_MARK[2]) return -1;
      byte = std::getc(stdin);
      if (byte == EOF) return -1;
    }
    if (byte == UTF16_LITTLE || byte == UTF16_BIG) {
      int expected = byte == UTF16_LITTLE ? UTF16_BIG : UTF16_LITTLE;
      if (std::getc(stdin) != expected) return -1;
      input.encoding = byte;
      byte = std::getc(stdin);
      if (byte == EOF) return -1;
    } else if ((byte >= 8 && byte <= 13) || (byte >= 32 && byte <= 126)) {
      input.encoding = UTF16_PLAIN;
    } else {
      return -1;
    }
  }
  if (input.encoding == UTF16_PLAIN) return byte;
  int second = std::getc(stdin);
  if (second == EOF) return -1;
  int unit = input.encoding == UTF16_LITTLE ? byte | second << 8 : byte << 8 | second;
  if (unit > 255) {
    input.encoding = INPUT_ENDED;
    return -1;
  }
  return unit;
}

char* tty_read_input_line(char* buffer, int size) {
  if (size < 2) return nullptr;
  if (!input.detection_pending && input.encoding == UTF16_PLAIN)
    return std::fgets(buffer, size, stdin);
  int n = 0;
  while (n < size - 1) {
    int c = tty_read_input_char();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}

namespace {

// INTERFACE_<stream>(elements...) sent through the default table.
Dag send_request(const char* stream, const Dag* elements, int count, void* cookie) {
  Dag seq = new_dag_untyped(static_cast<std::uint32_t>(count) + 1);
  seq.header() = (seq.header() & ~HDR_TYPE_MASK) | TAG_EXPSEQ;
  for (int i = 0; i < count; ++i) seq.set_op(static_cast<std::uint32_t>(i) + 1, elements[i]);
  char head[64];
  std::snprintf(head, sizeof head, "INTERFACE_%s", stream);
  Dag request = new_dag3(TAG_FUNCTION, intern_name(head).ref, seq.ref);
  return stream_dispatch(nullptr, request, cookie);
}

constexpr int MAX_REQUEST_NAMES = 4;

}  // namespace

Dag tty_send_names(const char* stream, const char* const* texts, int count, void* cookie) {
  Dag names[MAX_REQUEST_NAMES];
  if (count > MAX_REQUEST_NAMES) count = MAX_REQUEST_NAMES;
  for (int i = 0; i < count; ++i) names[i] = intern_name(texts[i]);
  return send_request(stream, names, count, cookie);
}

void tty_syntax_error(void* cookie, long, const char* message) {
  if (tty_state.latex_mode) latex_after_syntax_error();
  tty_reset_line();
  if (tty_settings.errorbreak > 0) tty_skip_input_on_error();
  if (input.line_number > 0) {
    char where[48];
    std::snprintf(where, sizeof where, MSG_ON_LINE, input.line_number);
    const char* texts[] = {where, MSG_SYNTAX_ERROR, message, ":"};
    tty_send_names("ERROR", texts, 4, cookie);
  } else {
    const char* texts[] = {MSG_SYNTAX_ERROR, message};
    tty_send_names("ERROR", texts, 2, cookie);
    if (tty_settings.errorcursor != 0 && input.first_line && tty_input_is_interactive() &&
        tty_output_is_terminal() && tty_services.queue_keys != nullptr) {
      // The editor brings the failed line back with the cursor on the error.
      int keys[TTY_LINE_BYTES];
      int count = 0;
      keys[count++] = TTY_KEY_PREVIOUS;
      for (int i = 0; i < input.column - 2 && count < TTY_LINE_BYTES; ++i) keys[count++] = TTY_KEY_RIGHT;
      if (tty_services.queue_keys(keys, count)) return;
    }
  }
  std::string text = input.line.c_str();  // up to a NUL, as the parser saw it
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const char* line_text[] = {text.c_str()};
  tty_send_names("ERROR", line_text, 1, cookie);

  // The caret stands under the character before the last one that the parser read.
  std::string marker;
  for (int i = 0; i <= input.column - 3; ++i) {
    std::size_t at = static_cast<std::size_t>(i);
    marker.push_back(at < input.line.size() && input.line[at] == '\t' ? '\t' : ' ');
  }
  marker.push_back('^');
  const char* marker_text[] = {marker.c_str()};
  tty_send_names("ERROR", marker_text, 1, cookie);
}

void tty_parse_warning(void* cookie, long, const char* message) {
  if (tty_state.latex_mode) latex_switch_env(LATEX_ENV_TTYOUT);
  Dag elements[3];
  int count = 0;
  elements[count++] = make_integer(3);
  if (input.line_number > 0) {
    char where[48];
    std::snprintf(where, sizeof where, MSG_ON_LINE, input.line_number);
    elements[count++] = intern_name(where);
  }
  elements[count++] = intern_name(message);
  send_request("WARN", elements, count, cookie);
}

// The source-statement reader: the stack of open text files, the line reader with its echo,
// shell escapes and comment lines, and the syntax-error display with the line and a caret.
#include "kernel/files/source_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/files/files.h"
#include "kernel/files/limits.h"
#include "kernel/files/messages.h"
#include "kernel/iface/interface.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/lexer.h"
#include "kernel/parse/parser.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace files_messages;

enum class Encoding { text, utf16_little, utf16_big };

struct InputLevel {
  std::FILE* file = nullptr;
  Encoding encoding = Encoding::text;
  char line[INPUT_LINE_BYTES] = {};
  int position = -1;  // the character last handed out; -1 before the first
  int length = 0;
  int line_number = 0;  // lines read so far that ended with a newline
};

// Level 0 is never used: it stands for "no file".
InputLevel levels[INPUT_FILES_MAX + 1];
int depth = 0;

struct ReaderState {
  int lookahead = CHAR_NONE;  // the character after the read position; none: a line is needed
  int pushback = CHAR_NONE;   // the character the next statement starts with
  int last_char = '\n';       // the last character handed out
  bool end_of_input = false;  // the current parse ran out of input
  bool message_recorded = false;
  int parse_level = 0;          // the level the current parse reads
  bool comment_continues = false;  // the next line read belongs to a comment
  bool comment_backslash = false;  // the comment's last part ended in a backslash, no newline
};
ReaderState reader;

FileStatementHook statement_hook = nullptr;

InputLevel& current() { return levels[depth]; }

bool line_ends_with_newline(const InputLevel& level) {
  return level.length > 0 && level.line[level.length - 1] == '\n';
}

// Counted prompt length, so that a long prompt still leaves room to read.
int prompt_length() {
  int n = static_cast<int>(std::strlen(kernel_settings.prompt));
  return n < INPUT_PROMPT_COUNTED_MAX ? n : INPUT_PROMPT_COUNTED_MAX;
}

bool echo_wanted() { return kernel_settings.quiet == 0 && kernel_settings.echo >= 2; }

void send_error_line(std::initializer_list<const char*> texts) {
  Dag seq = new_dag_zeroed(static_cast<std::uint32_t>(texts.size()) + 1, TAG_EXPSEQ);
  std::uint32_t i = 1;
  for (const char* text : texts) seq.set_op(i++, intern_name(text));
  toplevel_send(toplevel_make_request("ERROR", seq));
}

void send_warning(int level, const char* message) {
  toplevel_send(toplevel_make_request("WARN", new_dag3(TAG_EXPSEQ, make_integer(level).ref, intern_name(message).ref)));
}

// The prompt, the text and a newline when the text has none, as raw character output.
void echo_line(const char* text, int length) {
  std::string out = kernel_settings.prompt;
  out.append(text, static_cast<std::size_t>(length));
  if (length == 0 || text[length - 1] != '\n') out.push_back('\n');
  interface_char(out.c_str());
}

// The rest of a shell-escape line runs through the checked system call.
void shell_escape(const char* command_text) {
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
  std::string command = command_text;
  if (!command.empty() && command.back() == '\n') command.pop_back();
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  (void)status;  // the statement goes on whatever the command did
  interface_char(shell_escape_echo);
}

// A NUL inside a line: the file is given up.
void refuse_nul(const InputLevel& level, int from) {
  if (std::memchr(level.line + from, '\0', static_cast<std::size_t>(level.length - from)) == nullptr) return;
  parser_pop_input();
  kernel_error(invalid_characters);
}

// Reads up to `limit` characters into the level's buffer at `at`; the count, or -1 at the end
// of the file before any character.
int read_part(InputLevel& level, int at, int limit) {
  int n = 0;
  while (n < limit) {
    int c = input_getc();
    if (c < 0) break;
    level.line[at + n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  level.line[at + n] = '\0';
  return n == 0 ? -1 : n;
}

// A comment line, or a part of one: its continuation state and its echo. Never reaches the
// parser.
void take_comment_line(InputLevel& level) {
  int limit = INPUT_LINE_CHARS - prompt_length();
  while (!line_ends_with_newline(level) && level.length < limit) {
    int c = input_getc();
    if (c < 0) break;
    level.line[level.length++] = static_cast<char>(c);
  }
  level.line[level.length] = '\0';
  if (line_ends_with_newline(level)) {
    bool backslash = (level.length >= 2 && level.line[level.length - 2] == '\\') ||
                     (level.length == 1 && reader.comment_backslash);
    reader.comment_continues = backslash;
    reader.comment_backslash = false;
    ++level.line_number;
  } else {
    reader.comment_backslash = level.length > 0 && level.line[level.length - 1] == '\\';
    level.line[level.length++] = '\n';
    level.line[level.length] = '\0';
    reader.comment_continues = true;
  }
  bool empty = level.length <= 1;
  if (echo_wanted() && !empty) {
    std::string out = level.line[0] != '#' ? "#" : "";
    out += level.line;
    interface_char(out.c_str());
  }
}

// Reads lines until one for the parser is in the buffer: false at the end of the file.
bool load_statement_line() {
  InputLevel& level = current();
  for (;;) {
    int n = read_part(level, 0, INPUT_LINE_CHARS - prompt_length());
    if (n < 0) {
      if (reader.last_char == '\n') return false;
      // The last statement of a file without a final newline still ends.
      std::strcpy(level.line, "\n");
      level.length = 1;
      ++level.line_number;
      reader.comment_continues = reader.comment_backslash = false;
      level.position = -1;
      reader.lookahead = '\n';
      return true;
    }
    level.length = n;
    level.position = -1;
    if (!reader.comment_continues) {
      const char* p = level.line;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == '!') {
        if (line_ends_with_newline(level)) ++level.line_number;
        shell_escape(p + 1);
        continue;
      }
      if (level.line[0] != '#') {
        if (line_ends_with_newline(level)) ++level.line_number;
        refuse_nul(level, 0);
        if (echo_wanted()) echo_line(level.line, level.length);
        reader.lookahead = static_cast<unsigned char>(level.line[0]);
        return true;
      }
    }
    take_comment_line(level);
  }
}

// The handed-out character was the last of a line without a newline: the line goes on in the
// buffer, behind the characters kept for the caret display.
void continue_line(InputLevel& level) {
  if (level.position > INPUT_KEPT_CHARS - 1) {
    std::memmove(level.line, level.line + level.position - (INPUT_KEPT_CHARS - 1), INPUT_KEPT_CHARS);
    level.position = INPUT_KEPT_CHARS - 1;
    level.length = INPUT_KEPT_CHARS;
  }
  int start = level.length;
  int n = read_part(level, start, INPUT_CONTINUATION_CHARS - prompt_length());
  if (n < 0) {  // the handed-out character was no newline: the line ends here
    level.line[start] = '\n';
    level.line[start + 1] = '\0';
    n = 1;
  }
  level.length = start + n;
  if (line_ends_with_newline(level)) ++level.line_number;
  refuse_nul(level, start);
  if (echo_wanted()) echo_line(level.line + start, n);
}

void set_lookahead_after_position(const InputLevel& level) {
  int next = level.position + 1;
  reader.lookahead = next < level.length ? static_cast<unsigned char>(level.line[next]) : CHAR_NONE;
}

// The reader's next character, -1 at the end of the file.
int reader_next() {
  if (reader.lookahead == CHAR_NONE && !load_statement_line()) return CHAR_END;
  InputLevel& level = current();
  ++level.position;
  int c = static_cast<unsigned char>(level.line[level.position]);
  if (level.position + 1 >= level.length && !line_ends_with_newline(level)) continue_line(level);
  set_lookahead_after_position(level);
  return c;
}

int file_char_source(void*) {
  if (depth == 0) return CHAR_END;
  int c;
  if (reader.pushback != CHAR_NONE) {
    c = reader.pushback;
    reader.pushback = CHAR_NONE;
    ++current().position;
    set_lookahead_after_position(current());
  } else {
    c = reader_next();
  }
  if (c == CHAR_END) return -1;
  reader.last_char = c;
  return c;
}

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

void file_syntax_error(void*, long, const char* message) {
  if (reader.message_recorded) return;
  reader.message_recorded = true;
  int level_index = reader.parse_level > 0 ? reader.parse_level : depth;
  InputLevel& level = levels[level_index];
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, line_prefix, level.line_number);
  if (reader.end_of_input) {
    send_error_line({prefix, message});
  } else {
    send_error_line({prefix, syntax_error, message, syntax_error_end});
    std::string text;
    bool replaced = false;
    for (int i = 0; i < level.length && level.line[i] != '\n'; ++i) {
      unsigned char c = static_cast<unsigned char>(level.line[i]);
      if (c == '\t' || printable(c)) {
        text.push_back(static_cast<char>(c));
      } else {
        text.push_back(' ');
        replaced = true;
      }
    }
    std::string caret;
    for (int i = 0; i + 1 < level.position && i < level.length; ++i)
      caret.push_back(level.line[i] == '\t' ? '\t' : ' ');
    caret.push_back('^');
    send_error_line({text.c_str()});
    send_error_line({caret.c_str()});
    if (replaced) send_warning(READ_WARNING_LEVEL, unprintable_characters);
  }
  read_mark_syntax_error(SEVERITY_SYNTAX);
  // The parse of the following statements resumes after the rest of the line.
  if (level_index == depth && depth > 0) {
    std::strcpy(level.line, ";\n");
    level.length = 2;
    level.position = -1;
    reader.lookahead = ';';
    if (!reader.end_of_input) reader.pushback = ';';
  }
}

void file_end_of_input(void* user_data, long position) {
  reader.end_of_input = true;
  file_syntax_error(user_data, position, unexpected_end_of_input);
}

void file_warning(void*, long, const char* message) { send_warning(LEXICAL_WARNING_LEVEL, message); }

// The parser's state around one statement of a file, however the parse ends.
struct ParserStateScope {
  ParserStateScope() { push_parser_state(); }
  ~ParserStateScope() { pop_parser_state(); }
  ParserStateScope(const ParserStateScope&) = delete;
  ParserStateScope& operator=(const ParserStateScope&) = delete;
};

// The byte-order marks: UTF-16 either way, UTF-8 (skipped).
bool take_byte_order_mark(InputLevel& level, int first) {
  if (first == 0xff || first == 0xfe) {
    int second = std::getc(level.file);
    if (first == 0xff && second == 0xfe) {
      level.encoding = Encoding::utf16_little;
      return true;
    }
    if (first == 0xfe && second == 0xff) {
      level.encoding = Encoding::utf16_big;
      return true;
    }
    return false;
  }
  if (first == 0xef) return std::getc(level.file) == 0xbb && std::getc(level.file) == 0xbf;
  return false;
}

}  // namespace

int files_input_depth() { return depth; }

int input_push_file(const char* path) {
  if (depth >= INPUT_FILES_MAX) kernel_error(too_many_files);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  ++depth;
  InputLevel& level = current();
  level = InputLevel{};
  level.file = file;
  reader.lookahead = CHAR_NONE;
  reader.pushback = CHAR_NONE;
  reader.comment_continues = reader.comment_backslash = false;
  int first = std::getc(file);
  // An empty file is text with nothing in it.
  if (first == EOF || (first >= 8 && first <= 13) || (first >= 32 && first <= 126)) {
    if (first != EOF) std::ungetc(first, file);
    return 1;
  }
  if (take_byte_order_mark(level, first)) return 1;
  input_pop_file();
  kernel_error_fmt(not_a_text_file, path);
}

int input_getc() {
  if (depth == 0) return -1;
  InputLevel& level = current();
  int a = std::getc(level.file);
  if (a == EOF) return -1;
  if (level.encoding == Encoding::text) return a;
  int b = std::getc(level.file);
  if (b == EOF) return -1;
  if (level.encoding == Encoding::utf16_little && b == 0) return a;
  if (level.encoding == Encoding::utf16_big && a == 0) return b;
  kernel_error(non_ascii_unicode);
}

char* input_gets(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  std::size_t n = 0;
  while (n + 1 < size) {
    int c = input_getc();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n == 0 ? nullptr : buffer;
}

void input_pop_file() {
  if (depth == 0) return;
  InputLevel& level = current();
  if (level.file != nullptr) std::fclose(level.file);
  level.file = nullptr;
  --depth;
}

int parser_pop_input() {
  input_pop_file();
  if (depth == 0) {
    reader.lookahead = CHAR_NONE;
  } else {
    set_lookahead_after_position(current());
  }
  return reader.lookahead;
}

Dag parse_from_file(int* ended_with_semicolon) {
  if (statement_hook != nullptr) statement_hook();
  reader.message_recorded = false;
  reader.end_of_input = false;
  reader.parse_level = depth;
  int print_flag = 0;
  Dag statement;
  {
    ParserStateScope state;
    statement = parse_statement(file_char_source, file_end_of_input, file_syntax_error, file_warning,
                                nullptr, PARSE_RESET_LOOKAHEAD, &print_flag, nullptr);
  }
  reader.parse_level = 0;
  if (ended_with_semicolon != nullptr) *ended_with_semicolon = statement ? print_flag : 0;
  // The character the lexer read beyond the statement starts the next one.
  if (depth > 0 && !reader.message_recorded && reader.pushback == CHAR_NONE &&
      reader.lookahead != CHAR_NONE && current().position >= 0) {
    --current().position;
    reader.pushback = reader.last_char;
  }
  return statement ? statement : NULL_DAG;
}

void set_file_statement_hook(FileStatementHook hook) { statement_hook = hook; }

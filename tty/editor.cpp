// The line editor: Emacs-style control keys, a vi-style command state, ANSI arrow keys, tabs,
// bracket matching, undo, completion from a command list, and the line's drawing on the screen.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/toplevel/services.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

namespace {

// Edits one line in place in the caller's buffer, key by key, and keeps the terminal row in step
// with it. tty_edit_line reads a key, act_on_key offers it first to control_key and then to the
// handler of the current state, and display repaints only the columns that differ. Many commands
// do no work themselves but push control keys to the front of the key queue, so they take effect
// on the next turns of the loop. An Edit lasts for one call, while the global editor keeps the
// state, screen image and window start for a call that carries on with the same line.
enum EditorState : int {
  STATE_INSERT = 1,
  STATE_ANSI_FROM_INSERT = 2,
  STATE_COMMAND = 3,
  STATE_ESCAPE_IN_COMMAND = 4,
  STATE_ANSI_FROM_COMMAND = 5,
};

// The value 7 serves twice: read as a key it clears the line, and written by bell() it sounds the
// bell.
constexpr int KEY_COMPLETE = 0, KEY_START = 1, KEY_LEFT = 2, KEY_DELETE = 4, KEY_END_OF_LINE = 5,
              KEY_RIGHT = 6, KEY_CLEAR = 7, KEY_RUBOUT = 8, KEY_TAB = 9, KEY_ENTER = 10,
              KEY_KILL = 11, KEY_REDRAW = 12, KEY_NEXT = 14, KEY_PREVIOUS = 16, KEY_SEARCH = 18,
              KEY_LIST = 20, KEY_UNDO = 21, KEY_TOGGLE = 22, KEY_WORD_RIGHT = 23,
              KEY_CLEAR_TOO = 24, KEY_WORD_LEFT = 25, KEY_ESCAPE = 27, KEY_MATCH = 29,
              KEY_DEL = 127, KEY_BELL = 7;

// What lives from line to line.
struct Editor {
  // Survives the call, so when a history key ends one call in command state, the next goes on
  // there unless it is told the line is new.
  int state = STATE_INSERT;
  int insert = 1;           // 1 insert, 0 overwrite
  bool replace_one = false; // r: one character in overwrite, then command state
  int find_char = 0;
  int find_direction = 1;
  char screen[TTY_LINE_BYTES] = {};  // what the line's window shows, one per column
  int screen_column = 0;
  int window_start = 0;
  // Completion list, loaded once; the run of matching lines remembered for the listing.
  std::string commands;
  bool commands_loaded = false;
  bool have_run = false;
  // Offsets into commands, the end exclusive; they mean something only while have_run is true.
  std::size_t run_first = 0, run_end = 0;
};
Editor editor;

// One call: the line being edited and what the keys do to it.
struct Edit {
  // The caller's buffer, changed in place. While keys are handled there may be no NUL at length,
  // because tty_edit_line writes it at the end, so code here must go by length.
  char* line;
  int length;
  int cursor = 0;
  int width;
  const char* tail;  // the prompt after its last control character
  char undo[TTY_LINE_BYTES];
  // True once the line has held text in this call. Holding down the delete key until the line is
  // empty is therefore not taken as end of input.
  bool was_nonempty;
  int count = 0;
  bool has_count = false;
};

void out(char c) { std::fputc(c, stdout); }
void out(const char* text) { std::fputs(text, stdout); }
void bell() { out(static_cast<char>(KEY_BELL)); }

bool is_word_char(int c) { return std::isalnum(c) != 0 || c == '_'; }
// Space, word characters and all the rest form three classes, so the word motions see "a+=b" as
// three runs.
int char_class(int c) { return c == ' ' ? 0 : is_word_char(c) ? 1 : 2; }

// ---- Drawing ----

char shown_at(const Edit& e, int index) { return index < e.length ? e.line[index] : ' '; }

// Moves the terminal cursor to a column of the window: right by writing what the screen holds,
// left by backspaces or, when shorter, from the line's start.
void move_to(const Edit& e, int column) {
  if (column > editor.screen_column) {
    for (int c = editor.screen_column; c < column; ++c) out(editor.screen[c]);
  } else if (column < editor.screen_column) {
    int back = editor.screen_column - column;
    // Weighs the backspaces against a return plus the tail and the leading columns. With a tail of
    // 2, going from column 70 to 5 compares 7 with 65 and reprints; going from 10 to 8 compares 10
    // with 2 and backs up.
    if (static_cast<int>(std::strlen(e.tail)) + column < back) {
      out('\r');
      out(e.tail);
      for (int c = 0; c < column; ++c) out(editor.screen[c]);
    } else {
      for (int i = 0; i < back; ++i) out('\b');
    }
  }
  editor.screen_column = column;
}

// Changes only the image and writes nothing. Spaces say that the row is empty; NUL differs from
// whatever display wants to show, so the whole window is painted again.
void blank_screen(char fill) {
  std::memset(editor.screen, fill, sizeof editor.screen);
  editor.screen_column = 0;
}

// A new window start: the head of the line scrolled off stays above as continuation lines.
void scroll_to(const Edit& e, int start) {
  int from = editor.window_start;
  // Going back, the continuation rows above no longer fit, so the head is printed again from index
  // 0. Going forward, only the part between the old and new start is added.
  if (start < editor.window_start) {
    out(TTY_SCROLL_BACK);
    from = 0;
  }
  if (start != 0) {
    int row = e.width - 1;
    out('\r');
    out(e.tail);
    int column = 0;
    for (int i = from; i < start; ++i) {
      out(shown_at(e, i));
      if (++column == row) {
        out("\\\n\r");
        out(e.tail);
        column = 0;
      }
    }
    if (column > 0) {
      out('\\');
      // The backslash took a column, hence the first increment: 3 characters in a row of 10 become
      // 4, and six spaces follow.
      for (++column; column % row != 0; ++column) out(' ');
      out('\n');
    }
  }
  out('\r');
  out(e.tail);
  blank_screen(' ');
  editor.window_start = start;
}

void display(const Edit& e) {
  // The window moves by half its width, so the cursor does not land at the edge it just crossed.
  // With width 80 and the cursor at 80, start goes from 0 to 40 and the cursor shows in column 40.
  int step = e.width / 2 > 0 ? e.width / 2 : 1;
  int limit = TTY_LINE_CHARS - e.width > 0 ? TTY_LINE_CHARS - e.width : 0;
  int start = editor.window_start;
  while (e.cursor < start) start = start - step > 0 ? start - step : 0;
  while (e.cursor >= start + e.width && start < limit) start += step;
  if (start > limit) start = limit;
  if (start != editor.window_start) scroll_to(e, start);

  // Only the span from the first to the last differing column is rewritten: typing at the end of a
  // line sends one character, and an unchanged row sends none.
  int first = -1, last = -1;
  for (int c = 0; c < e.width; ++c) {
    if (editor.screen[c] != shown_at(e, start + c)) {
      if (first < 0) first = c;
      last = c;
    }
  }
  if (first >= 0) {
    move_to(e, first);
    for (int c = first; c <= last; ++c) {
      editor.screen[c] = shown_at(e, start + c);
      out(editor.screen[c]);
    }
    editor.screen_column = last + 1;
  }
  move_to(e, e.cursor - start);
}

void redraw(const Edit& e) {
  out('\r');
  out(e.tail);
  blank_screen('\0');
}

// ---- Line changes ----

void delete_range(Edit& e, int from, int to) {
  // Cutting the range to the length makes a delete at the end of the line do nothing. The cursor
  // is not touched, so a caller that deletes before it must move it afterwards.
  if (to > e.length) to = e.length;
  if (from >= to) return;
  std::memmove(e.line + from, e.line + to, static_cast<std::size_t>(e.length - to));
  e.length -= to - from;
}

// The caller must make sure that length is below TTY_LINE_CHARS, as no check is made here.
void insert_char(Edit& e, char c) {
  std::memmove(e.line + e.cursor + 1, e.line + e.cursor, static_cast<std::size_t>(e.length - e.cursor));
  e.line[e.cursor++] = c;
  ++e.length;
}

// Leaves the cursor alone, so the caller has to bring it back within the new length.
void set_line(Edit& e, const char* text) {
  e.length = static_cast<int>(strnlen(text, TTY_LINE_CHARS));
  std::memcpy(e.line, text, static_cast<std::size_t>(e.length));
}

// Passes the rest of the run under the cursor and then the spaces after it: in "foo  bar" it goes
// from 0 to 5, the b.
void word_right(Edit& e) {
  if (e.cursor >= e.length) return;
  int kind = char_class(e.line[e.cursor]);
  while (e.cursor < e.length && char_class(e.line[e.cursor]) == kind) ++e.cursor;
  while (e.cursor < e.length && e.line[e.cursor] == ' ') ++e.cursor;
}

void word_left(Edit& e) {
  while (e.cursor > 0 && e.line[e.cursor - 1] == ' ') --e.cursor;
  if (e.cursor == 0) return;
  int kind = char_class(e.line[e.cursor - 1]);
  while (e.cursor > 0 && char_class(e.line[e.cursor - 1]) == kind) --e.cursor;
}

int bracket_depth(char c) {
  if (c == '(' || c == '[' || c == '{') return 1;
  if (c == ')' || c == ']' || c == '}') return -1;
  return 0;
}

// The partner of the bracket under the cursor, all three kinds counted together.
void match_bracket(Edit& e) {
  int direction = e.cursor < e.length ? bracket_depth(e.line[e.cursor]) : 0;
  if (direction == 0) {
    bell();
    return;
  }
  // The scan starts on the bracket itself, so depth leaves 0 at once and comes back to it at the
  // partner. In "(a[b])" from index 0 the depths are 1, 1, 2, 2, 1, 0, and the cursor lands on 5.
  int depth = 0;
  for (int i = e.cursor; i >= 0 && i < e.length; i += direction) {
    depth += bracket_depth(e.line[i]);
    if (depth == 0) {
      e.cursor = i;
      return;
    }
  }
  bell();
}

void find(Edit& e, int c, int direction, int times) {
  int at = e.cursor;
  for (int found = 0; found < times;) {
    at += direction;
    if (at < 0 || at >= e.length) return;  // not found often enough: the cursor stays
    if (e.line[at] == c) ++found;
  }
  e.cursor = at;
}

// Keys that one command expands into act before keys typed after it.
void queue_keys_first(const char* keys, int count) {
  // Each push goes in front of the one before, so the keys are pushed last to first: for "nt" the
  // t goes in, then the n, and n is read first.
  for (int i = count - 1; i >= 0; --i) tty_push_key_front(static_cast<unsigned char>(keys[i]));
}
void queue_key_times(int key, int times) {
  for (int i = 0; i < times; ++i) tty_push_key_front(key);
}

// ---- Completion ----

void load_commands() {
  if (editor.commands_loaded) return;
  char path[TTY_INSTALL_DIR_BYTES];
  std::FILE* file = nullptr;
  if (const char* home = std::getenv("HOME")) {
    std::snprintf(path, sizeof path, TTY_USER_COMMANDS, home);
    file = std::fopen(path, "r");
  }
  if (file == nullptr) {
    std::string first_directory = library_path();
    first_directory = first_directory.substr(0, first_directory.find(','));
    std::snprintf(path, sizeof path, TTY_LIBRARY_COMMANDS, first_directory.c_str());
    file = std::fopen(path, "r");
  }
  if (file == nullptr) return;
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c != '#') {
      text.push_back(static_cast<char>(c));
      continue;
    }
    // A # and a space drop everything through the newline, so a comment line leaves no empty entry
    // behind. Before any other character only the # is dropped: "#x" gives "x".
    int next = std::fgetc(file);
    if (next == ' ') {
      while ((next = std::fgetc(file)) != EOF && next != '\n') {}
    } else if (next != EOF) {
      text.push_back(static_cast<char>(next));
    }
  }
  std::fclose(file);
  editor.commands = text;
  editor.commands_loaded = true;
}

bool starts_with(const std::string& text, std::size_t at, const std::string& word) {
  return text.compare(at, word.size(), word) == 0 && at + word.size() <= text.size();
}

std::size_t line_end(const std::string& text, std::size_t at) {
  std::size_t end = text.find('\n', at);
  return end == std::string::npos ? text.size() : end;
}

}  // namespace

// Extends the word left of the cursor as far as the matching lines agree, by queueing the missing
// characters as keys instead of changing the line. Answers 1 only when something was queued.
int tty_complete(const char* line, int cursor) {
  load_commands();
  int start = cursor;
  while (start > 0 && (is_word_char(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '['))
    --start;
  if (start == cursor || !editor.commands_loaded) return 0;
  std::string word(line + start, static_cast<std::size_t>(cursor - start));
  const std::string& list = editor.commands;

  std::size_t first = std::string::npos;
  for (std::size_t at = 0; at < list.size(); at = line_end(list, at) + 1) {
    if (starts_with(list, at, word)) {
      first = at;
      break;
    }
  }
  editor.have_run = false;
  if (first == std::string::npos) return 0;
  std::size_t prefix_end = line_end(list, first);  // the common prefix is list[first, prefix_end)
  std::size_t end = prefix_end;
  int matches = 1;
  // Only lines directly after the first match are looked at, so the list must keep lines with the
  // same beginning together, as sorting does.
  for (std::size_t at = end + 1; at < list.size() && starts_with(list, at, word); at = end + 1) {
    end = line_end(list, at);
    // Both lines already share the word, so the comparison starts behind it and can only shorten
    // the common prefix. For pri with the lines print, printf and printlevel, prefix_end stays at
    // the end of print and "nt" is queued.
    std::size_t n = first + word.size();
    while (n < prefix_end && at + (n - first) < end && list[n] == list[at + (n - first)]) ++n;
    prefix_end = n;
    ++matches;
  }
  if (matches > 1) {
    editor.have_run = true;
    editor.run_first = first;
    editor.run_end = end;
  }
  std::size_t rest = first + word.size();
  if (prefix_end <= rest) return 0;
  queue_keys_first(list.data() + rest, static_cast<int>(prefix_end - rest));
  return 1;
}

int tty_list_matches() {
  if (!editor.have_run) return 0;
  out("\r\n");
  for (std::size_t i = editor.run_first; i < editor.run_end; ++i) {
    unsigned char c = static_cast<unsigned char>(editor.commands[i]);
    if (c == '\n') out(' ');
    else if (c >= 32 && c != 127) out(static_cast<char>(c));
  }
  out(TTY_LIST_END);
  return 1;
}

namespace {

// ---- Keys ----

// Keys that act the same in every state; false for the others.
bool control_key(Edit& e, int key, int* result) {
  switch (key) {
    case KEY_COMPLETE:
      if (!tty_complete(e.line, e.cursor)) bell();
      return true;
    case KEY_START: e.cursor = 0; return true;
    case KEY_LEFT: if (e.cursor > 0) --e.cursor; return true;
    case KEY_DELETE:
      // On a line that has been empty since the call began, this key means end of input and
      // becomes the statement quit with Enter; otherwise it deletes under the cursor.
      if (tty_state.eof_quits != 0 && e.length == 0 && !e.was_nonempty) {
        set_line(e, "quit");
        e.cursor = e.length;
        *result = KEY_ENTER;
      } else {
        delete_range(e, e.cursor, e.cursor + 1);
      }
      return true;
    case KEY_END_OF_LINE: e.cursor = e.length; return true;
    case KEY_RIGHT: if (e.cursor < e.length) ++e.cursor; return true;
    case KEY_CLEAR:
    case KEY_CLEAR_TOO: e.length = 0; e.cursor = 0; return true;
    case KEY_RUBOUT:
    case KEY_DEL:
      if (e.cursor > 0) {
        delete_range(e, e.cursor - 1, e.cursor);
        --e.cursor;
      }
      return true;
    case KEY_ENTER: e.cursor = e.length; *result = KEY_ENTER; return true;
    case KEY_KILL: e.length = e.cursor; return true;
    case KEY_REDRAW: redraw(e); return true;
    case KEY_NEXT:
    case KEY_PREVIOUS:
    // The key itself becomes the result, which ends the call and tells the caller which history
    // action was asked for.
    case KEY_SEARCH: e.cursor = 0; *result = key; return true;
    case KEY_LIST:
      tty_complete(e.line, e.cursor);
      tty_list_matches();
      redraw(e);
      return true;
    case KEY_UNDO:
      // Goes back to the line as the call found it, not by one step, and the text given up is not
      // kept.
      set_line(e, e.undo);
      if (e.cursor > e.length) e.cursor = e.length;
      return true;
    case KEY_TOGGLE:
      editor.insert = editor.state == STATE_COMMAND ? 1 : !editor.insert;
      editor.state = STATE_INSERT;
      return true;
    case KEY_WORD_RIGHT: word_right(e); return true;
    case KEY_WORD_LEFT: word_left(e); return true;
    case KEY_ESCAPE:
      // ESC leaves insert state at once. The ESC [ A of an arrow key thus passes through command
      // state, where [ leads to ansi_key and back to insert. An ESC typed in command state takes
      // the other path, which returns to command state.
      editor.state = editor.state == STATE_INSERT ? STATE_COMMAND : STATE_ESCAPE_IN_COMMAND;
      return true;
    case KEY_MATCH: match_bracket(e); return true;
    default: return false;
  }
}

void insert_state_key(Edit& e, int key) {
  if (key >= 32 && key <= 126) {
    if (editor.insert || e.cursor == e.length) {
      if (e.length >= TTY_LINE_CHARS) bell();
      else insert_char(e, static_cast<char>(key));
    } else if (e.cursor > TTY_LINE_CHARS - 1) {
      bell();
    } else {
      e.line[e.cursor++] = static_cast<char>(key);
    }
  } else if (key == KEY_TAB) {
    int tab = tty_settings.indentamount >= 1 && tty_settings.indentamount <= TTY_TAB_WIDTH
                  ? tty_settings.indentamount : TTY_TAB_WIDTH;
    // The next multiple of tab past the cursor: with tab 4, cursors 4 to 7 all go to 8.
    int target = (e.cursor / tab + 1) * tab;
    if (target > TTY_LINE_CHARS) target = TTY_LINE_CHARS;
    while (e.cursor < target) {
      if (editor.insert) {
        if (e.length >= TTY_LINE_CHARS) break;
        insert_char(e, ' ');
      } else {
        if (e.cursor == e.length) e.line[e.length++] = ' ';
        ++e.cursor;
      }
    }
  }
  if (editor.replace_one) {
    editor.replace_one = false;
    editor.state = STATE_COMMAND;
  }
}

void command_state_key(Edit& e, int key) {
  // Ends the overwriting that r or R left on, so that commands entering insert state really
  // insert; r and R switch it off again below.
  editor.insert = 1;
  if ((key >= '1' && key <= '9') || (e.has_count && key == '0')) {
    e.count = (e.count * 10 + (key - '0')) % TTY_COUNT_MODULUS;
    e.has_count = true;
    return;
  }
  int times = e.has_count ? e.count : 1;
  // Limited to the length so that x or s on an empty line queues no delete key, which control_key
  // could take for end of input.
  int deletions = times < e.length ? times : e.length;
  e.count = 0;
  e.has_count = false;
  switch (key) {
    case ' ':
    case 'l': e.cursor = e.cursor + times < e.length ? e.cursor + times : e.length; break;
    case 'h': e.cursor = e.cursor - times > 0 ? e.cursor - times : 0; break;
    case '0':
    case '^': e.cursor = 0; break;
    case '$': e.cursor = e.length > 0 ? e.length - 1 : 0; break;
    case '%': queue_key_times(KEY_MATCH, 1); break;
    case '?': queue_key_times(KEY_SEARCH, 1); editor.state = STATE_INSERT; break;
    case 'a': if (e.cursor < e.length) ++e.cursor; editor.state = STATE_INSERT; break;
    case 'A': e.cursor = e.length; editor.state = STATE_INSERT; break;
    case 'i': editor.state = STATE_INSERT; break;
    case 'I': e.cursor = 0; editor.state = STATE_INSERT; break;
    case 'C': e.length = e.cursor; editor.state = STATE_INSERT; break;
    case 'D':
      e.length = e.cursor;
      if (e.cursor > 0 && e.cursor >= e.length) e.cursor = e.length - 1;
      break;
    case 'R': editor.insert = 0; editor.state = STATE_INSERT; break;
    case 'S': e.length = 0; e.cursor = 0; editor.state = STATE_INSERT; break;
    case 'r':
      editor.insert = 0;
      editor.state = STATE_INSERT;
      editor.replace_one = true;
      break;
    case 's': queue_key_times(KEY_DELETE, deletions); editor.state = STATE_INSERT; break;
    case 'x': queue_key_times(KEY_DELETE, deletions); break;
    case 'X': queue_key_times(KEY_RUBOUT, times); break;
    case 'w': queue_key_times(KEY_WORD_RIGHT, times); break;
    case 'b': queue_key_times(KEY_WORD_LEFT, times); break;
    // Each queued history key ends a call of tty_edit_line, so with a count the remaining keys are
    // read by the calls that follow.
    case 'j': queue_key_times(KEY_NEXT, times); break;
    case 'k': queue_key_times(KEY_PREVIOUS, times); break;
    case 'U': queue_key_times(KEY_UNDO, 1); break;
    case 'd': {
      int what = tty_read_key();
      if (what == 'h' || what == KEY_LEFT) queue_key_times(KEY_RUBOUT, 1);
      else if (what == '$' || what == KEY_END_OF_LINE) queue_key_times(KEY_KILL, 1);
      else if (what == 'l' || what == ' ' || what == KEY_RIGHT) queue_key_times(KEY_DELETE, 1);
      else if (what == 'd') queue_key_times(KEY_CLEAR, 1);
      break;
    }
    case 'f':
    case 'F': {
      int what = tty_read_key();
      if (what < 0) break;
      editor.find_char = what;
      editor.find_direction = key == 'f' ? 1 : -1;
      find(e, editor.find_char, editor.find_direction, times);
      break;
    }
    case ';': find(e, editor.find_char, editor.find_direction, times); break;
    case ',': find(e, editor.find_char, -editor.find_direction, times); break;
    case '[': editor.state = STATE_ANSI_FROM_INSERT; break;
    default: bell(); break;
  }
}

// After ESC "[": arrow keys and Home; sequences with digits are not supported.
void ansi_key(Edit& e, int key) {
  int back_to = editor.state == STATE_ANSI_FROM_COMMAND ? STATE_COMMAND : STATE_INSERT;
  if (key >= '0' && key <= '9') {
    // Reads on to the first key that is no digit and drops that one too. For ESC [ 5 ~ this uses
    // up the whole sequence, so no stray ~ is typed into the line.
    int after = key;
    while (after >= '0' && after <= '9') after = tty_read_key();
    if (after == '~') bell();
  } else {
    switch (key) {
      case 'A': queue_key_times(KEY_PREVIOUS, 1); break;
      case 'B': queue_key_times(KEY_NEXT, 1); break;
      case 'C': if (e.cursor < e.length) ++e.cursor; break;
      case 'D': if (e.cursor > 0) --e.cursor; break;
      case 'H': e.cursor = 0; break;
      default: bell(); break;
    }
  }
  editor.state = back_to;
}

// The key's action; Enter or a history key when the call is to end, else 0.
int act_on_key(Edit& e, int key) {
  if (key == ' ') {
    // A stop uses up the space that let it through, whereas after a quit request that returns, the
    // space is still handled as typed.
    if (tty_stop_pending()) {
      tty_do_stop();
      return 0;
    }
    if (tty_quit_pending()) tty_do_quit();
  }
  int result = 0;
  if (control_key(e, key, &result)) return result;
  switch (editor.state) {
    case STATE_INSERT: insert_state_key(e, key); break;
    case STATE_COMMAND: command_state_key(e, key); break;
    case STATE_ESCAPE_IN_COMMAND:
      if (key == '[') {
        editor.state = STATE_ANSI_FROM_COMMAND;
      } else {
        bell();
        editor.state = STATE_COMMAND;
      }
      break;
    default: ansi_key(e, key); break;
  }
  return 0;
}

// Only what follows the last control character stands on the current row, so only that is
// reprinted after a carriage return. For "a", a newline and "> " the tail is "> "; without control
// characters it is the whole prompt.
const char* prompt_tail(const char* prompt) {
  const char* tail = prompt;
  for (const char* p = prompt; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 32 || *p == 127) tail = p + 1;
  return tail;
}

}  // namespace

// Answers Enter, a history key, or the negative value of a failed read. The buffer needs room for
// TTY_LINE_CHARS characters and a NUL. With first at 0 the state, window and screen image of the
// previous call are carried on.
int tty_edit_line(char* line, int width, int first, const char* prompt) {
  Edit e{};
  e.line = line;
  e.length = static_cast<int>(strnlen(line, TTY_LINE_CHARS));
  // At least 2, because scroll_to takes a remainder by the width less one, which must not be zero.
  e.width = width < 2 ? 2 : width > TTY_LINE_CHARS ? TTY_LINE_CHARS : width;
  e.tail = prompt_tail(prompt);
  std::memcpy(e.undo, line, static_cast<std::size_t>(e.length));
  e.undo[e.length] = '\0';
  e.was_nonempty = e.length > 0;

  tty_raw_on();
  out('\r');
  out(prompt);
  editor.screen_column = 0;
  if (first) {
    // A new line starts in insert state on a blank screen line.
    editor.state = STATE_INSERT;
    editor.replace_one = false;
    blank_screen(' ');
    editor.window_start = 0;
  }
  display(e);
  int key;
  for (;;) {
    key = tty_read_key();
    if (key < 0) break;
    key = act_on_key(e, key);
    if (e.length > 0) e.was_nonempty = true;
    // Runs before the loop is left, so the row shows the final text even for the key that ends the
    // call.
    display(e);
    if (key != 0) break;
  }
  line[e.length] = '\0';
  tty_raw_off();
  if (key != KEY_ENTER) return key;
  if (tty_should_echo()) {
    tty_putc(nullptr, '\n');
    if (line[0] != '#') tty_puts(nullptr, prompt);
    tty_puts(nullptr, line);
    if (tty_output != stdout) std::fputc('\n', stdout);
  }
  return KEY_ENTER;
}

// olint's syntax diagnostics: construct tracker, caret line and hints.
#include "tools/olint/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/olint/lexer.h"
#include "tools/olint/run.h"
#include "tools/olint/startup.h"

namespace {

// Follows the nesting of if/fi, do/od and proc/end on a stack and turns a syntax error into a
// caret line with an explanation. Each token fed in goes through update, which pushes, rewrites
// the top or pops, and on a mismatch composes a message in the shared tracker. The error report
// later prints that message, or, when it is empty, a hint drawn from the lexer's view and the
// innermost open construct. After the first composed message no other is built until the tracker
// is initialised again, though the stack keeps moving.
struct Tracker {
  std::vector<int> stack;
  bool seen[OLINT_SEEN_FLAGS] = {};
  bool enabled = true;
  char message[OLINT_MESSAGE_BUFFER] = {};
};

Tracker tracker;

int top() { return tracker.stack.empty() ? -1 : tracker.stack.back(); }
// An empty stack gives -1, which equals no token, so the test is also the guard that makes set_top
// and pop_back valid.
bool top_is(std::initializer_list<int> tokens) {
  int t = top();
  for (int token : tokens)
    if (token == t) return true;
  return false;
}
// Needs a non-empty stack; update calls it only after top_is has matched.
void set_top(int token) { tracker.stack.back() = token; }
void push(int token) { tracker.stack.push_back(token); }

// strchr also finds the terminating null, so an empty text needs the second test to count as no
// vowel.
bool begins_with_vowel(const char* text) { return std::strchr("aeiouAEIOU", text[0]) != nullptr && text[0] != '\0'; }

// What a mismatched keyword needs before it, and the keyword that closes its construct.
const char* needed_before(int token) {
  switch (token) {
    case TOK_OD: return "do";
    case TOK_THEN: return "if";
    case TOK_END: return "proc";
    // The inner quotes pair with those of the format, so the message reads "if" or "then".
    default: return "if\" or \"then";
  }
}
int closing_of_mismatched(int token) {
  switch (token) {
    case TOK_OD: return TOK_OD;
    case TOK_END: return TOK_END;
    default: return TOK_FI;
  }
}
int closing_of_open(int token) {
  switch (token) {
    case TOK_IF:
    case TOK_THEN:
    case TOK_ELIF:
    case TOK_ELSE: return TOK_FI;
    case TOK_PROC: return TOK_END;
    default: return TOK_OD;
  }
}

void append_message(const char* format, const char* a, const char* b = "", const char* c = "",
                    const char* d = "") {
  // Appends after the text already there; snprintf cuts off whatever does not fit and keeps the
  // terminator.
  std::size_t used = std::strlen(tracker.message);
  std::snprintf(tracker.message + used, sizeof tracker.message - used, format, a, b, c, d);
}

// Example: od while an if is open gives 'An "od" was found without a previous matching "do".' and
// then 'A "fi" may be needed to close the previous "if" construct.' The stack is left as it was.
void mismatch(int token) {
  if (!tracker.enabled) return;
  tracker.message[0] = '\0';
  const char* text = olint_token_text(token);
  append_message("%s", "Syntax error\n");
  append_message("A%s \"%s\" was found without a previous matching \"%s\".\n", begins_with_vowel(text) ? "n" : "",
                 text, needed_before(token));
  int closing = closing_of_mismatched(token);
  // An earlier closing keyword of the same kind may have ended the construct too soon, which would
  // leave this token without its partner.
  bool misplaced = tracker.seen[closing];
  if (misplaced) append_message("There may have been a misplaced \"%s\" earlier", olint_token_text(closing));
  if (!tracker.stack.empty()) {
    const char* close = olint_token_text(closing_of_open(top()));
    append_message("%s%s \"%s\" may be needed to close the previous \"%s\" construct", misplaced ? "\nor a" : "A",
                   begins_with_vowel(close) ? "n" : "", close, olint_token_text(top()));
  }
  if (misplaced || !tracker.stack.empty()) append_message("%s", ".\n");
  tracker.enabled = false;
}

void clause_order(int token) {
  if (!tracker.enabled) return;
  tracker.message[0] = '\0';
  append_message("Syntax error: The %s clause should come before the %s clause\n", olint_token_text(token),
                 olint_token_text(top()));
  tracker.enabled = false;
}

// A construct holds one stack entry, rewritten as its clauses pass: if, then, elif, then, else and
// finally popped by fi.
void update(int token) {
  switch (token) {
    case TOK_IF:
    case TOK_PROC: push(token); break;
    case TOK_THEN:
      if (top_is({TOK_IF, TOK_ELIF})) set_top(TOK_THEN);
      else mismatch(token);
      break;
    case TOK_ELIF:
    case TOK_ELSE:
      if (top_is({TOK_THEN, TOK_ELIF})) set_top(token);
      else mismatch(token);
      break;
    case TOK_FI:
      if (top_is({TOK_THEN, TOK_ELIF, TOK_ELSE})) tracker.stack.pop_back();
      else mismatch(token);
      break;
    case TOK_END:
      if (top_is({TOK_PROC})) tracker.stack.pop_back();
      else mismatch(token);
      break;
    case TOK_OD:
      if (top_is({TOK_DO})) tracker.stack.pop_back();
      else mismatch(token);
      break;
    case TOK_FOR:
      // With a loop header still open, a for comes too late; after do it starts a nested loop and
      // is pushed.
      if (top_is({TOK_BY, TOK_FROM, TOK_TO, TOK_WHILE, TOK_IN})) clause_order(token);
      else push(TOK_FOR);
      break;
    case TOK_FROM:
    case TOK_BY:
    case TOK_TO:
      // A loop that opens with by or to is entered as TOK_FROM, since the checks treat these three
      // alike.
      if (top_is({TOK_FOR, TOK_FROM, TOK_TO, TOK_BY, TOK_WHILE})) set_top(token);
      else if (top_is({TOK_DO})) clause_order(token);
      else push(TOK_FROM);
      break;
    case TOK_IN:
      if (top_is({TOK_FOR})) set_top(TOK_IN);
      else if (top_is({TOK_DO, TOK_WHILE})) clause_order(token);
      else push(TOK_IN);
      break;
    case TOK_WHILE:
      if (top_is({TOK_FOR, TOK_FROM, TOK_BY, TOK_TO, TOK_IN})) set_top(TOK_WHILE);
      else if (top_is({TOK_DO})) clause_order(token);
      else push(TOK_WHILE);
      break;
    case TOK_DO:
      // A do completes an open header in the same entry; without a header it opens a loop of its
      // own.
      if (top_is({TOK_FOR, TOK_FROM, TOK_BY, TOK_TO, TOK_WHILE, TOK_IN})) set_top(TOK_DO);
      else push(TOK_DO);
      break;
    default: break;
  }
}

void print_hint(const char* message, const OlintLexerView& view) {
  FILE* out = olint_run.output;
  // The hints go from the most specific to the plain message, and the first that applies is the
  // one printed.
  if (tracker.message[0] != '\0') {
    std::fprintf(out, "^ %s\n", tracker.message);
    return;
  }
  // The bounds tests come first because the character before the token is read from the line
  // buffer.
  if (view.token_start > 0 && view.token_start <= view.line_length && view.line[view.token_start - 1] == '`') {
    std::fprintf(out, "^ %s - Probably missing a previous `\n", message);
    return;
  }
  if (view.last_token == TOK_INTEGER && top() == TOK_FOR) {
    std::fprintf(out, "^ %s - A name must used for the for clause\n", message);
    return;
  }
  if (view.last_token == TOK_NAME || view.last_token == TOK_INTEGER) {
    std::fprintf(out, "^ %s - Probably missing ", message);
    bool keyword_hint = true;
    if (top() == TOK_IF) std::fputs("the keyword then or ", out);
    else if (top_is({TOK_FOR, TOK_FROM, TOK_BY, TOK_TO, TOK_WHILE, TOK_IN})) std::fputs("the keyword do or ", out);
    else keyword_hint = false;
    // When the offending token is the first on its line, the statement above may lack its
    // terminator.
    if (!keyword_hint && view.tokens_on_line == 1) std::fputs("a ; on the previous line or ", out);
    std::fputs("an operator such as *\n", out);
    return;
  }
  std::fprintf(out, "^ %s\n", message);
}

}  // namespace

void olint_tracker_init() {
  // The assignment replaces the vector too, so the capacity has to be reserved after it.
  tracker = Tracker();
  tracker.stack.reserve(OLINT_TRACKER_CAPACITY);
}

void olint_tracker_feed(int token) {
  update(token);
  // Marked after update, so a mismatch sees only earlier occurrences and not the token that caused
  // it.
  if (token >= 0 && token < OLINT_SEEN_FLAGS) tracker.seen[token] = true;
}

int olint_tracker_top() { return top(); }

const char* olint_tracker_message() { return tracker.message; }

void olint_report_syntax_error(const char* message) {
  ++olint_run.syntax_errors;
  if (olint_run.info_level != 0 || olint_run.syntax_only) {
    FILE* out = olint_run.output;
    OlintLexerView view = olint_lexer_view();
    int indent = OLINT_REPORT_INDENT;
    // On a terminal the typed line already stands after the prompt, so it is not printed again and
    // the caret is shifted by the prompt's length.
    if (olint_input_is_terminal()) {
      indent = static_cast<int>(std::strlen(olint_run.prompt));
    } else {
      std::fprintf(out, "on line %5ld: %s", view.line_count, view.line);
    }
    for (int i = 0; i < indent; ++i) std::fputc(' ', out);
    // Tabs are copied as tabs so that the caret lands under the token whatever the tab width.
    for (int i = 0; i < view.token_start && i < view.line_length; ++i) std::fputc(view.line[i] == '\t' ? '\t' : ' ', out);
    print_hint(message, view);
    // Cleared once shown, so a later error does not repeat it.
    tracker.message[0] = '\0';
  }
  olint_record_finding(1);
  if (olint_input_is_terminal()) olint_tracker_init();
  if (olint_run.syntax_errors >= OLINT_SYNTAX_ERROR_LIMIT) olint_finish();
}

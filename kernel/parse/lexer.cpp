// The lexer: white space, comments, continuations, escapes, names, strings, numbers, operators.
#include "kernel/parse/lexer.h"

#include <cstring>
#include <string>

#include "kernel/core/dag_services.h"
#include "kernel/parse/messages.h"
#include "kernel/parse/parser.h"

// Turns the characters of a source callback into tokens, with one decoded character of look-ahead.
// Characters pass from read_source through read_escaped_char, which resolves backslashes, to
// lexer_next_char; lexer_next_token skips white space and comments and picks a scanning function
// by the first character. Each scanner leaves the first character it does not use in the
// look-ahead and reports through set_token. All state sits in this one shared object, so a nested
// parse must be bracketed by push_parser_state and pop_parser_state.
LexerState lexer_state;

namespace {

namespace msg = parse_messages;

// One spelling and its token. Several spellings may share a token, as done, quit and stop do, and
// the table must fill all RESERVED_WORD_COUNT entries because the search hands each text it meets
// to strcmp.
struct ReservedWord {
  const char* text;
  int token;
};

// Sorted for the binary search.
constexpr ReservedWord reserved_words[RESERVED_WORD_COUNT] = {
    {"and", T_AND},        {"by", T_BY},       {"description", T_DESCRIPTION},
    {"do", T_DO},          {"done", T_QUIT},   {"elif", T_ELIF},
    {"else", T_ELSE},      {"end", T_END},     {"fi", T_FI},
    {"for", T_FOR},        {"from", T_FROM},   {"global", T_GLOBAL},
    {"if", T_IF},          {"in", T_IN},       {"intersect", T_INTERSECT},
    {"local", T_LOCAL},    {"minus", T_UNION}, {"mod", T_MOD},
    {"not", T_NOT},        {"od", T_OD},       {"option", T_OPTION},
    {"options", T_OPTION}, {"or", T_OR},       {"proc", T_PROC},
    {"quit", T_QUIT},      {"read", T_READ},   {"save", T_SAVE},
    {"stop", T_QUIT},      {"then", T_THEN},   {"to", T_TO},
    {"union", T_UNION},    {"while", T_WHILE},
};

// Names, strings and numbers longer than a DAG can hold are refused by the storage manager
// itself, before the text grows without bound.
constexpr std::size_t SYMBOL_MAX_CHARS = (DAG_MAX_LENGTH - 4) * 4 + 3;

void refuse_if_too_long(const std::string& text, std::size_t limit) {
  // Asking for one word more than a DAG may have makes the storage manager raise its own error; a
  // text of exactly limit characters still passes.
  if (text.size() > limit) dag_alloc(DAG_MAX_LENGTH + 1);
}

int read_source() {
  if (lexer_state.source_ended || lexer_state.source == nullptr) return CHAR_END;
  int c = lexer_state.source(lexer_state.user_data);
  // A zero byte, a negative value or one above 255 ends the input. The flag then keeps the
  // callback from being asked again until end_token, reset_lookahead or pop_parser_state changes
  // it.
  if (c <= 0 || c > 255) {
    lexer_state.source_ended = true;
    return CHAR_END;
  }
  return c;
}

int escape_value(int c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    // These three get codes of their own instead of plain characters, so that scan_quoted can tell
    // an escaped quote from a closing one and an escaped newline from a real line break.
    case 'n': return CHAR_ESCAPED_NEWLINE;
    case '`': return CHAR_ESCAPED_BACKQUOTE;
    case '"': return CHAR_ESCAPED_DQUOTE;
    default: return c;
  }
}

// The defaults clear the value and character of the previous token, so nothing stale is left for
// the parser.
int set_token(int kind, Dag value = DAG_NULLREF, int ch = 0) {
  lexer_state.token = kind;
  lexer_state.value = value;
  lexer_state.token_char = ch;
  return kind;
}

// The source ran dry before a token began or inside one: the next parse asks the source again.
int end_token() {
  lexer_state.end_of_input = true;
  lexer_state.lookahead = CHAR_NONE;
  lexer_state.source_ended = false;
  return set_token(T_EOF);
}

bool is_name_char(int c) { return lex_is_letter(c) || lex_is_digit(c) || c == '_'; }

// Appends characters while the look-ahead satisfies `accept`.
template <class Accept>
void collect(std::string& text, Accept accept) {
  // accept must turn down CHAR_END: lexer_next_char does not move past it, and the text would grow
  // up to the limit.
  while (accept(lexer_state.lookahead)) {
    text.push_back(static_cast<char>(lexer_next_char()));
    refuse_if_too_long(text, SYMBOL_MAX_CHARS);
  }
}

int scan_number(int c) {
  std::string digits;  // without the leading zeros
  std::int64_t count = 0;
  for (;;) {
    ++count;
    // Leading zeros count as digits read but are not stored: 007 gives a count of 3 and the text
    // 7. A number made of zeros alone leaves the text empty and becomes 0 below.
    if (!(digits.empty() && c == '0')) {
      digits.push_back(static_cast<char>(c));
      refuse_if_too_long(digits, INTEGER_MAX_DECIMAL_DIGITS);
    }
    if (!lex_is_digit(lexer_state.lookahead)) break;
    c = lexer_next_char();
  }
  lexer_state.digit_count = count;
  lexer_state.exponent = 0;
  Dag value = digits.empty() ? make_integer(0) : integer_from_decimal(digits.data(), digits.size());
  // An e or E right after the digits makes the token a float. Its value stays the integer before
  // the e and the exponent goes to lexer_state: 12e-3 gives 12 and -3, and 12e without further
  // digits gives exponent 0.
  if (lexer_state.lookahead != 'e' && lexer_state.lookahead != 'E') return set_token(T_INTEGER, value);

  lexer_next_char();
  bool negative = false;
  if (lexer_state.lookahead == '-' || lexer_state.lookahead == '+') negative = lexer_next_char() == '-';
  std::int32_t exponent = 0;
  while (lex_is_digit(lexer_state.lookahead)) {
    int digit = lexer_next_char() - '0';
    // The exponent is built as a positive number, so 2147483647 is the largest accepted for either
    // sign, and negating it afterwards cannot overflow.
    if (__builtin_mul_overflow(exponent, 10, &exponent) ||
        __builtin_add_overflow(exponent, digit, &exponent)) {
      lexer_next_char();
      report_syntax_error(msg::exponent_too_large);
    }
  }
  lexer_state.exponent = negative ? -exponent : exponent;
  return set_token(T_FLOAT, value);
}

int scan_name(int c) {
  std::string text(1, static_cast<char>(c));
  collect(text, is_name_char);
  Dag name = intern_name(text.c_str());
  if (text.size() >= 2) {
    int word = lex_reserved_word_token(text.c_str());
    // These operators keep their name as the value: union and minus share T_UNION, and only the
    // name tells them apart.
    if (word == T_UNION || word == T_INTERSECT) return set_token(word, name);
    if (word != 0) return set_token(word);
  }
  return set_token(T_NAME, name);
}

int scan_percent() {
  std::string text = "%";
  int la = lexer_state.lookahead;
  // Before a digit the percent sign is an operator, and the digit stays for the next token.
  if (lex_is_digit(la)) return set_token('%', DAG_NULLREF, '%');
  if (lex_is_letter(la) || la == '_' || la == '?') {
    collect(text, [](int ch) { return is_name_char(ch) || ch == '?'; });
  } else {
    // Takes at most two more signs, giving the names %, %% and %%%; a fourth sign starts a new
    // token.
    for (int i = 0; i < 2 && lexer_state.lookahead == '%'; ++i)
      text.push_back(static_cast<char>(lexer_next_char()));
  }
  return set_token(T_NAME, intern_name(text.c_str()));
}

bool ends_neutral_operator(int c) {
  // The end marker and the escape codes are settled before strchr, which narrows its argument to a
  // char and could take a code for one of the listed characters.
  if (c == CHAR_END || c >= CHAR_ESCAPED_NEWLINE) return true;
  if (is_name_char(c) || lex_is_white(c)) return true;
  return std::strchr(":;'`[]{}()#%&|", c) != nullptr;
}

int scan_neutral() {
  std::string text = "&";
  if (lex_is_letter(lexer_state.lookahead) || lexer_state.lookahead == '_') {
    collect(text, is_name_char);
  } else {
    collect(text, [](int ch) { return !ends_neutral_operator(ch); });
  }
  // A lone & becomes the token ' ', which cannot clash with real input because white space never
  // reaches the parser as a token.
  if (text.size() == 1) return set_token(' ', DAG_NULLREF, ' ');
  if (text == "&*") return set_token(T_AMPSTAR, intern_name("&*"));
  return set_token(T_NEUTRAL, intern_name(text.c_str()));
}

// A quoted name (backquotes) or a string (double quotes); strings and names may span lines.
int scan_quoted(int quote) {
  const char* warning = msg::incomplete_name;
  if (quote == '"') {
    int first = lexer_state.lookahead;
    warning =
        lex_is_letter(first) || lex_is_digit(first) ? msg::incomplete_string : msg::incomplete_string_ditto;
  }
  std::string text;
  for (;;) {
    if (lexer_state.lookahead == CHAR_END) {
      // Set before the error is raised, so its handler can see that the text ran out inside the
      // quotes.
      lexer_state.end_of_input = true;
      report_syntax_error(msg::syntax_error);
    }
    // Looks at the raw look-ahead, so only a real line break warns; a newline written as an escape
    // arrives as a code and passes silently.
    if (lexer_state.lookahead == '\n') report_warning(warning);
    int c = lexer_next_char();
    if (c == quote) {
      // Two quotes in a row inside the text stand for one: `a``b` is the name a`b. A quote
      // followed by anything else closes the text.
      if (lexer_state.lookahead != quote) break;
      lexer_next_char();
    } else if (c == CHAR_ESCAPED_NEWLINE) {
      c = '\n';
    } else if (c == CHAR_ESCAPED_BACKQUOTE) {
      c = '`';
    } else if (c == CHAR_ESCAPED_DQUOTE) {
      c = '"';
    }
    text.push_back(static_cast<char>(c));
    refuse_if_too_long(text, SYMBOL_MAX_CHARS);
  }
  // c_str() cuts nothing off, since read_source treats a zero byte as the end and no escape
  // produces one.
  if (quote == '`') return set_token(T_NAME, intern_name(text.c_str()));
  return set_token(T_STRING, intern_string(text.c_str()));
}

// Operators of one or two characters; anything else is its own token.
int scan_operator(int c) {
  int la = lexer_state.lookahead;
  // Consumes the second character before setting the token; the one-character cases leave it in
  // the look-ahead.
  auto pair = [](int kind, int ch, Dag value = DAG_NULLREF) {
    lexer_next_char();
    return set_token(kind, value, ch);
  };
  switch (c) {
    case '*':
      // Alternative spellings get the token of the usual one: ** reads as ^, *) as }, and further
      // down (* as {, (| as [ and |) as ].
      if (la == '*') return pair('^', '^');
      if (la == ')') return pair('}', '}');
      break;
    case '@':
      if (la == '@') return pair(T_ATAT, 0, intern_name("@@"));
      // Shares its token with the word intersect and is told apart by the name it carries.
      return set_token(T_INTERSECT, intern_name("@"));
    case '.':
      // A run of two or more dots, however long, is a single T_DOTDOT.
      if (la != '.') break;
      while (lexer_state.lookahead == '.') lexer_next_char();
      return set_token(T_DOTDOT);
    case '<':
      if (la == '=') {
        // The three two-character relations share T_RELOP, and relop says which one was read; a
        // single < or > goes out as its own character.
        lexer_state.relop = RELOP_LESSEQ;
        return pair(T_RELOP, 0);
      }
      if (la == '>') {
        lexer_state.relop = RELOP_INEQUAT;
        return pair(T_RELOP, 0);
      }
      break;
    case '>':
      if (la == '=') {
        lexer_state.relop = RELOP_GREATEREQ;
        return pair(T_RELOP, 0);
      }
      break;
    case '-':
      if (la == '>') return pair(T_ARROW, 0);
      break;
    case ':':
      if (la == '=') return pair(T_ASSIGN, 0);
      if (la == ':') return pair(T_DCOLON, 0, intern_name("::"));
      break;
    case '(':
      if (la == '*') return pair('{', '{');
      if (la == '|') return pair('[', '[');
      break;
    case '|':
      if (la == ')') return pair(']', ']');
      break;
    default: break;
  }
  return set_token(c, DAG_NULLREF, c);
}

}  // namespace

bool lex_is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool lex_is_digit(int c) { return c >= '0' && c <= '9'; }
bool lex_is_white(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int lex_reserved_word_token(const char* text) {
  std::uint32_t low = 0, high = RESERVED_WORD_COUNT;
  // Searches the half-open range low to high. The comparison is case-sensitive, so End is an
  // ordinary name, and a result of 0 means not reserved.
  while (low < high) {
    std::uint32_t mid = (low + high) / 2;
    int order = std::strcmp(text, reserved_words[mid].text);
    if (order == 0) return reserved_words[mid].token;
    if (order < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return 0;
}

bool lex_is_reserved_word(const char* text) { return lex_reserved_word_token(text) != 0; }

const char* lex_reserved_word_text(int token) {
  // Returns the first match in table order where spellings share a token: T_QUIT gives done, and
  // T_UNION gives minus.
  for (const ReservedWord& word : reserved_words)
    if (word.token == token) return word.text;
  return nullptr;
}

void read_escaped_char() {
  for (;;) {
    int c = read_source();
    if (c == CHAR_END) {
      lexer_state.lookahead = CHAR_END;
      return;
    }
    // Counts source characters, including backslashes and dropped continuations, so the position
    // follows the raw text and not the decoded one.
    ++lexer_state.position;
    if (c != '\\') {
      lexer_state.lookahead = c;
      return;
    }
    int c2 = read_source();
    if (c2 == CHAR_END) {  // a backslash at the very end stands for itself
      lexer_state.lookahead = '\\';
      return;
    }
    ++lexer_state.position;
    // A backslash before a line break joins the lines: ab, backslash, newline, cd reads as abcd,
    // even inside a name or a comment.
    if (lex_is_white(c2)) continue;  // a continuation: both characters are dropped
    lexer_state.lookahead = escape_value(c2);
    return;
  }
}

int lexer_next_char() {
  // The look-ahead is filled only on the first call after a reset; from then on the source is read
  // one character ahead of the one returned.
  if (lexer_state.lookahead == CHAR_NONE) read_escaped_char();
  lexer_state.current = lexer_state.lookahead;
  // At the end the look-ahead stays CHAR_END, so further calls keep returning it without touching
  // the source.
  if (lexer_state.current != CHAR_END) read_escaped_char();
  return lexer_state.current;
}

// Drops the character already read ahead and lets the source be asked again, so that reading
// starts afresh.
void reset_lookahead() {
  lexer_state.lookahead = CHAR_NONE;
  lexer_state.source_ended = false;
}

int lexer_next_token() {
  lexer_state.end_of_input = false;
  int c;
  for (;;) {
    c = lexer_next_char();
    if (c == CHAR_END) return end_token();
    if (lex_is_white(c)) continue;
    // Stops before the newline, which the next round skips as white space.
    if (c == '#') {
      while (lexer_state.lookahead != '\n' && lexer_state.lookahead != CHAR_END) lexer_next_char();
      continue;
    }
    break;
  }
  // The escape codes mean something only between quotes, where scan_quoted consumes them; one that
  // starts a token is an error.
  if (c >= CHAR_ESCAPED_NEWLINE) report_syntax_error(msg::backslash_unexpected);
  if (lex_is_digit(c)) return scan_number(c);
  if (lex_is_letter(c) || c == '_') return scan_name(c);
  switch (c) {
    case '%': return scan_percent();
    case '&': return scan_neutral();
    case '~': {
      std::string text = "~";
      collect(text, [](int ch) { return is_name_char(ch) || ch == '$'; });
      return set_token(T_NAME, intern_name(text.c_str()));
    }
    case '`':
    case '"': return scan_quoted(c);
    default: return scan_operator(c);
  }
}

void push_parser_state() {
  // Checked before the writes, so the saved arrays are never indexed past PARSER_NESTING_MAX.
  if (lexer_state.depth >= PARSER_NESTING_MAX) kernel_error(msg::nested_too_deeply);
  // Saves just the two characters and the end flag. The live values stay as they are, and the
  // source, the position and the current token are not kept.
  lexer_state.saved[lexer_state.depth][0] = lexer_state.lookahead;
  lexer_state.saved[lexer_state.depth][1] = lexer_state.current;
  lexer_state.saved_ended[lexer_state.depth] = lexer_state.source_ended;
  ++lexer_state.depth;
}

void pop_parser_state() {
  if (lexer_state.depth == 0) kernel_error(msg::popped_too_many);
  // Steps down first, because depth points one past the last saved entry.
  --lexer_state.depth;
  lexer_state.lookahead = lexer_state.saved[lexer_state.depth][0];
  lexer_state.current = lexer_state.saved[lexer_state.depth][1];
  lexer_state.source_ended = lexer_state.saved_ended[lexer_state.depth];
}

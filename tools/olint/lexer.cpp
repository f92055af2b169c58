// olint's lexer: lines from the input stack, one character of lookahead, escapes, tokens.
#include "tools/olint/lexer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/olint/diagnostics.h"
#include "tools/olint/numbers.h"
#include "tools/olint/run.h"

namespace {

// Turns source text into tokens, one for each call of olint_next_token. Characters pass from
// read_line through fetch, which folds escapes and joins continued lines, into the single
// lookahead held in the shared lex state. read_token chooses a reader by that lookahead, and the
// readers consume characters with advance. Keywords are also fed to the construct tracker as they
// are read, so its state keeps pace with the tokens. The line buffer and token position stay in
// lex for the syntax diagnostics to show.
struct Keyword {
  const char* text;
  OlintToken token;
};

// Sorted by text for the binary search.
constexpr Keyword KEYWORDS[] = {
    {"and", TOK_AND},         {"by", TOK_BY},         {"description", TOK_DESCRIPTION},
    {"do", TOK_DO},           {"done", TOK_DONE},     {"elif", TOK_ELIF},
    {"else", TOK_ELSE},       {"end", TOK_END},       {"fi", TOK_FI},
    {"for", TOK_FOR},         {"from", TOK_FROM},     {"global", TOK_GLOBAL},
    {"if", TOK_IF},           {"in", TOK_IN},         {"intersect", TOK_INTERSECT},
    {"local", TOK_LOCAL},     {"minus", TOK_UNION},   {"mod", TOK_MOD},
    {"not", TOK_NOT},         {"od", TOK_OD},         {"option", TOK_OPTION},
    {"options", TOK_OPTION},  {"or", TOK_OR},         {"proc", TOK_PROC},
    {"quit", TOK_DONE},       {"read", TOK_READ},     {"save", TOK_SAVE},
    {"stop", TOK_DONE},       {"then", TOK_THEN},     {"to", TOK_TO},
    {"union", TOK_UNION},     {"while", TOK_WHILE},
};
constexpr int KEYWORD_COUNT = sizeof KEYWORDS / sizeof KEYWORDS[0];

// Returns null for a word that is not in the table. Example: "do" is compared with "local" (index
// 15), then "end" (7), then "do" (3). An entry out of order could be missed by the halving.
const Keyword* find_keyword(std::string_view text) {
  // No keyword has fewer than two characters, so one-letter names skip the search.
  if (text.size() < 2) return nullptr;
  int low = 0, high = KEYWORD_COUNT - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = text.compare(KEYWORDS[middle].text);
    if (order == 0) return &KEYWORDS[middle];
    if (order < 0) high = middle - 1;
    else low = middle + 1;
  }
  return nullptr;
}

struct LexerState {
  char line[OLINT_LINE_BUFFER] = {};
  int line_length = 0;
  int position = 0;       // index of the next character to fetch
  int look_index = 0;     // index of the lookahead character
  int token_start = 0;
  int tokens_on_line = 0;
  long line_count = 0;
  int look = -1;          // the lookahead: a character, -1 at the end, or an escape code
  // The lookahead is filled on the first token request, so no line is read and no prompt shown
  // before then.
  bool primed = false;
  // Once set, read_line gives up at once; only olint_lexer_init clears it.
  bool at_end = false;
  // True from the first loop keyword of a header until a written do, used only with the implied_do
  // option.
  bool implied_do_pending = false;
  long token_line = 0;    // the line counter when the current token began
  OlintToken last_token = TOK_EOF;
};

LexerState lex;

// These tests take an int and use fixed ranges, so the end marker -1 and the escape codes above
// 255 belong to no class. An escaped newline is therefore not white space.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_start(int c) { return is_letter(c) || c == '_'; }
bool is_name_char(int c) { return is_name_start(c) || is_digit(c); }
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the next line of the top input stream; false at its end (the buffer keeps the last line).
bool read_line() {
  // Goes round again for lines that are skipped, prompting anew on a terminal.
  for (;;) {
    if (lex.at_end) return false;
    FILE* in = olint_input_top();
    if (olint_input_is_terminal()) {
      std::fputs(olint_run.prompt, olint_run.output);
      std::fflush(olint_run.output);
    }
    char buffer[OLINT_LINE_BUFFER];
    int length = 0;
    int c = 0;
    // A line longer than the buffer arrives in pieces, and only the piece that ends in a newline
    // advances the line counter.
    while (length < OLINT_LINE_BUFFER - 1 && (c = std::getc(in)) != EOF) {
      buffer[length++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (length == 0) {
      lex.at_end = true;
      return false;
    }
    buffer[length] = '\0';
    bool has_newline = buffer[length - 1] == '\n';
    if (has_newline) {
      // Counted before the skips below, so skipped lines still keep later line numbers right.
      ++lex.line_count;
      // A line starting with ! never reaches the tokens; elsewhere in a line the character becomes
      // TOK_BANG.
      if (buffer[0] == '!') {
        std::fflush(olint_run.output);
        continue;
      }
    }
    // A line holding only a backslash contributes nothing and is dropped.
    if (length == 2 && buffer[0] == '\\' && buffer[1] == '\n') continue;
    // Copied only once a line is accepted, so the previous line stays available for a diagnostic
    // at the end of input. The extra byte is the terminator.
    std::memcpy(lex.line, buffer, static_cast<std::size_t>(length) + 1);
    lex.line_length = length;
    lex.position = 0;
    lex.token_start = 0;
    lex.tokens_on_line = 0;
    return true;
  }
}

// Newline and the two quotes get codes above 255 so that an escaped one is not taken for a real
// line end or closing quote. A character without a special meaning stands for itself, so a doubled
// backslash gives one.
int escape_code(int c) {
  switch (c) {
    case '"': return OLINT_ESCAPED_DQUOTE;
    case '`': return OLINT_ESCAPED_BACKQUOTE;
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return OLINT_ESCAPED_NEWLINE;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
  }
}

// The character after the lookahead, with escapes folded and continuation lines joined.
int fetch() {
  for (;;) {
    if (lex.position >= lex.line_length && !read_line()) {
      lex.look_index = lex.position;
      return -1;
    }
    // Set before the position moves on; for an escape it is the index of the backslash.
    lex.look_index = lex.position;
    // The cast keeps bytes above 127 positive, so none can be mistaken for the -1 that marks the
    // end.
    int c = static_cast<unsigned char>(lex.line[lex.position++]);
    if (c != '\\') return c;
    if (lex.position < lex.line_length && lex.line[lex.position] != '\n')
      return escape_code(static_cast<unsigned char>(lex.line[lex.position++]));
    // A backslash at the end of a line joins the next line.
    if (!read_line()) {
      lex.look_index = lex.position;
      return -1;
    }
  }
}

// Returns the old lookahead and fetches the next, which may replace the line buffer when the
// current line is used up.
int advance() {
  int c = lex.look;
  lex.look = fetch();
  return c;
}

long current_line() { return lex.line_count; }
// Masked so that relation can place its kind in the bits above the line number.
Word line_value() { return static_cast<Word>(lex.line_count) & OLINT_LINE_MASK; }

OlintLexeme punctuation(OlintToken token) {
  OlintLexeme lexeme;
  lexeme.token = token;
  lexeme.value = line_value();
  return lexeme;
}

// Long names go through olint_name_intern with the long-name table; a shorter one gets a new
// object at each occurrence, carrying its own line.
Obj fresh_name(const std::string& text, long line) {
  if (text.size() >= OLINT_LONG_NAME_CHARS)
    return olint_name_intern(text.c_str(), text.size(), olint_long_name_table, line);
  Obj name = olint_new_name(text.data(), text.size());
  olint_set_line(name, line);
  return name;
}

OlintLexeme name_lexeme(OlintToken token, Obj name) {
  OlintLexeme lexeme;
  lexeme.token = token;
  lexeme.value = name.ref;
  return lexeme;
}

// The keyword itself is fed first. With implied_do, the first loop word also feeds one TOK_DO, and
// the pending flag holds back more until a written do clears it.
void feed_keyword(OlintToken token) {
  olint_tracker_feed(token);
  if (!olint_run.implied_do) return;
  bool loop_word = token == TOK_BY || token == TOK_DO || token == TOK_FOR || token == TOK_FROM ||
                   token == TOK_TO || token == TOK_WHILE;
  if (!loop_word) return;
  if (token == TOK_DO) {
    lex.implied_do_pending = false;
  } else if (!lex.implied_do_pending) {
    olint_tracker_feed(TOK_DO);
    lex.implied_do_pending = true;
  }
}

int add_saturated(int value, int digit, bool negative) {
  // value * 10 +/- digit, held at the int range: the analyser never evaluates exponents.
  int result = 0;
  // On overflow the value so far is returned without the new digit. Negative exponents are built
  // downwards: for -25 the steps are 0, -2, -25.
  if (__builtin_mul_overflow(value, 10, &result)) return value;
  if (negative ? __builtin_sub_overflow(result, digit, &result) : __builtin_add_overflow(result, digit, &result))
    return value;
  return result;
}

// Leading zeros are counted but not stored: 007 gives the digits "7" and a digit_count of 3. A
// literal of zeros alone passes an empty digit string on to the conversion.
OlintLexeme read_number() {
  int count = 0;
  while (lex.look == '0') {
    advance();
    if (count < INT32_MAX) ++count;
  }
  std::string digits;
  if (!(count > 0 && !is_digit(lex.look) && lex.look != 'e' && lex.look != 'E')) {
    while (is_digit(lex.look)) {
      digits.push_back(static_cast<char>(advance()));
      if (count < INT32_MAX) ++count;
    }
  }
  OlintLexeme lexeme;
  lexeme.token = TOK_INTEGER;
  // Numbers of up to four digits are shared objects, as the int conversion makes them.
  Obj integer = olint_integer_from_digits(digits.data(), digits.size());
  // The length is taken without leading zeros, so 0042 counts as two digits and is shared, while
  // 12345 keeps the object just made.
  lexeme.value = (digits.size() <= 4 ? olint_integer(olint_int_of(integer)) : integer).ref;
  lexeme.digit_count = count;
  // 12e-3 becomes a TOK_FLOAT whose value is the integer 12 and whose exponent is -3. An e without
  // digits after it leaves the exponent 0. A decimal point is not handled here and comes out as a
  // token of its own.
  if (lex.look == 'e' || lex.look == 'E') {
    advance();
    bool negative = false;
    if (lex.look == '-' || lex.look == '+') negative = advance() == '-';
    int exponent = 0;
    while (is_digit(lex.look)) exponent = add_saturated(exponent, advance() - '0', negative);
    lexeme.token = TOK_FLOAT;
    lexeme.exponent = exponent;
  }
  return lexeme;
}

std::string read_name_chars(std::string text) {
  while (is_name_char(lex.look)) text.push_back(static_cast<char>(advance()));
  return text;
}

OlintLexeme read_word(long line) {
  std::string text = read_name_chars("");
  // A keyword token carries a name object as well, which keeps the spelling: quit, done and stop
  // share one token but differ in the name.
  if (const Keyword* keyword = find_keyword(text)) {
    Obj name = olint_new_name(text.data(), text.size());
    olint_set_line(name, line);
    feed_keyword(keyword->token);
    return name_lexeme(keyword->token, name);
  }
  return name_lexeme(TOK_NAME, fresh_name(text, line));
}

// True when the text would read as the same name without its backquotes. `x1` qualifies; `1x`, `a
// b` and `end` do not, because they would become a number, two words and a keyword.
bool needlessly_quoted(const std::string& text) {
  if (text.empty() || is_digit(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text)
    if (!is_name_char(static_cast<unsigned char>(c))) return false;
  return find_keyword(text) == nullptr;
}

OlintLexeme read_quoted(long line) {
  int quote = advance();
  std::string text;
  for (;;) {
    // The end of input closes an unfinished literal, which is then returned like a complete one.
    if (lex.look == -1) break;
    if (lex.look == quote) {
      advance();
      // Only a quote that is not followed by its twin ends the literal, so `a``b` yields a`b.
      if (lex.look != quote) break;
      text.push_back(static_cast<char>(advance()));  // a doubled quote stands for one
      continue;
    }
    int c = advance();
    // The held codes must be turned back before the cast to char, which would cut 256 down to 0.
    if (c == OLINT_ESCAPED_NEWLINE) c = '\n';
    else if (c == OLINT_ESCAPED_BACKQUOTE) c = '`';
    else if (c == OLINT_ESCAPED_DQUOTE) c = '"';
    text.push_back(static_cast<char>(c));
  }
  // A string token gets an object with the line only; the characters just read are not stored in
  // it.
  if (quote == '"') {
    OlintLexeme lexeme;
    lexeme.token = TOK_STRING;
    lexeme.value = olint_make(TAG_STRING, {olint_null, olint_null, Obj()}).ref;
    olint_set_line(Obj(lexeme.value), line);
    return lexeme;
  }
  Obj name = fresh_name(text, line);
  // The mark sits on the name object itself, because the token does not differ from that of an
  // unquoted name.
  if (needlessly_quoted(text)) name.hidden() |= OLINT_NEEDLESS_QUOTE;
  return name_lexeme(TOK_NAME, name);
}

bool ends_neutral_operator(int c) {
  // Tested before strchr, so the end of input and the escape codes stop the operator as well.
  if (c < 0 || c > 255 || is_name_char(c)) return true;
  // strchr matches the terminator when c is 0, so a null character has to be excluded and does not
  // end the operator.
  return std::strchr(" \t\n:;'[`]{(})\f#&|", c) != nullptr && c != 0;
}

// After the & comes either a run of name characters or a run of special ones, never a mix: &a+
// gives &a and leaves the plus.
OlintLexeme read_neutral(long line) {
  std::string text(1, static_cast<char>(advance()));
  if (is_name_start(lex.look)) {
    text = read_name_chars(text);
  } else {
    while (!ends_neutral_operator(lex.look)) {
      int c = advance();
      // Characters past the limit are consumed but dropped, so an overlong operator is still one
      // token.
      if (text.size() < static_cast<std::size_t>(OLINT_NEUTRAL_TEXT_MAX)) text.push_back(static_cast<char>(c));
    }
  }
  if (text == "&") {
    std::fprintf(olint_run.output, "Invalid neutral operator %s\n", "&");
    return punctuation(TOK_BAD);
  }
  // Only the exact text &* has its own token; &** is an ordinary neutral operator.
  return name_lexeme(text == "&*" ? TOK_ANDSTAR : TOK_NEUTRAL, fresh_name(text, line));
}

OlintLexeme read_percent(long line) {
  advance();
  // For %1 only the percent sign is consumed, and the digit follows as a separate number token.
  if (is_digit(lex.look)) return punctuation(TOK_PERCENT);
  std::string text = "%";
  if (is_name_start(lex.look)) {
    text = read_name_chars(text);
  } else {
    // Takes up to two more signs, so %, %% and %%% are all names.
    for (int more = 0; more < 2 && lex.look == '%'; ++more) text.push_back(static_cast<char>(advance()));
  }
  return name_lexeme(TOK_NAME, fresh_name(text, line));
}

// Handles characters left over once read_token has ruled out the longer tokens they could begin.
// Escape codes met outside quotes end in TOK_BAD too.
OlintToken single_character(int c) {
  switch (c) {
    case '+': return TOK_PLUS;
    case '-': return TOK_MINUS;
    case '*': return TOK_STAR;
    case '/': return TOK_SLASH;
    case ',': return TOK_COMMA;
    case '.': return TOK_DOT;
    case '(': return TOK_LPAREN;
    case ')': return TOK_RPAREN;
    case '[': return TOK_LBRACKET;
    case ']': return TOK_RBRACKET;
    case '{': return TOK_LBRACE;
    case '}': return TOK_RBRACE;
    case ';': return TOK_SEMICOLON;
    case ':': return TOK_COLON;
    case '=': return TOK_EQUAL;
    case '<': return TOK_LESS;
    case '>': return TOK_GREATER;
    case '$': return TOK_DOLLAR;
    case '|': return TOK_BAR;
    case '\'': return TOK_QUOTE;
    case '!': return TOK_BANG;
    default: return TOK_BAD;
  }
}

OlintLexeme relation(OlintRelation kind) {
  OlintLexeme lexeme = punctuation(TOK_RELATION);
  lexeme.relation = kind;
  // Puts the kind above the masked line number, so the value alone carries both.
  lexeme.value |= static_cast<Word>(kind) << OLINT_LAST_LINE_SHIFT;
  return lexeme;
}

OlintLexeme read_token() {
  // White space and comments may alternate, so the loop runs until neither is next. A comment
  // stops before its newline, which the next round skips as white space.
  for (;;) {
    while (is_space(lex.look)) advance();
    if (lex.look != '#') break;
    while (lex.look != '\n' && lex.look != -1) advance();
  }
  if (lex.look == -1) return punctuation(TOK_EOF);

  // Taken while the first character is still the lookahead; after advance the index would belong
  // to the following one.
  lex.token_start = lex.look_index;
  ++lex.tokens_on_line;
  long line = current_line();
  // Kept apart from the line counter because a quoted text can run over several lines and fetching
  // ahead can move the counter.
  lex.token_line = line;
  int c = lex.look;

  if (is_digit(c)) return read_number();
  if (is_name_start(c)) return read_word(line);
  if (c == '%') return read_percent(line);
  if (c == '&') return read_neutral(line);
  if (c == '`' || c == '"') return read_quoted(line);

  // From here on c is the consumed first character and lex.look the second, which decides between
  // short and long tokens.
  advance();
  switch (c) {
    case '*':
      if (lex.look == '*') return advance(), punctuation(TOK_POWER);
      // The digraphs (* and *) stand for braces, and (| and |) for brackets, with the same tokens.
      if (lex.look == ')') return advance(), punctuation(TOK_RBRACE);
      return punctuation(TOK_STAR);
    case '^': return punctuation(TOK_POWER);
    case '@':
      if (lex.look == '@') return advance(), name_lexeme(TOK_ATAT, fresh_name("@@", line));
      // A lone @ shares its token with the keyword intersect; the name object tells them apart.
      return name_lexeme(TOK_INTERSECT, fresh_name("@", line));
    case '.':
      // Two or more dots in a row make one TOK_DOTDOT, so three dots read the same as two.
      if (lex.look != '.') return punctuation(TOK_DOT);
      while (lex.look == '.') advance();
      return punctuation(TOK_DOTDOT);
    case '<':
      if (lex.look == '=') return advance(), relation(REL_LESS_EQUAL);
      if (lex.look == '>') return advance(), relation(REL_NOT_EQUAL);
      return punctuation(TOK_LESS);
    case '>':
      if (lex.look == '=') return advance(), relation(REL_GREATER_EQUAL);
      return punctuation(TOK_GREATER);
    case '-':
      if (lex.look == '>') return advance(), punctuation(TOK_ARROW);
      return punctuation(TOK_MINUS);
    case ':':
      if (lex.look == '=') return advance(), punctuation(TOK_ASSIGN);
      if (lex.look == ':') return advance(), name_lexeme(TOK_DCOLON, fresh_name("::", line));
      return punctuation(TOK_COLON);
    case '(':
      if (lex.look == '*') return advance(), punctuation(TOK_LBRACE);
      if (lex.look == '|') return advance(), punctuation(TOK_LBRACKET);
      return punctuation(TOK_LPAREN);
    case '|':
      if (lex.look == ')') return advance(), punctuation(TOK_RBRACKET);
      return punctuation(TOK_BAR);
    default: return punctuation(single_character(c));
  }
}

}  // namespace

void olint_lexer_init() { lex = LexerState(); }

OlintLexeme olint_next_token() {
  if (!lex.primed) {
    lex.primed = true;
    lex.look = fetch();
  }
  OlintLexeme lexeme = read_token();
  // read_token returns at the end of input before it sets token_line, which still belongs to the
  // token before, so the counter is used instead.
  lexeme.line = lexeme.token == TOK_EOF ? current_line() : lex.token_line;
  lex.last_token = lexeme.token;
  return lexeme;
}

OlintLexerView olint_lexer_view() {
  // The view points into the lexer's own buffer, so its text changes when the next line is read.
  return OlintLexerView{lex.line, lex.line_length, lex.token_start, lex.tokens_on_line, lex.line_count,
                        lex.last_token};
}

const char* olint_token_text(int token) {
  switch (token) {
    case TOK_IF: return "if";
    case TOK_THEN: return "then";
    case TOK_ELIF: return "elif";
    case TOK_ELSE: return "else";
    case TOK_FI: return "fi";
    case TOK_PROC: return "proc";
    case TOK_END: return "end";
    case TOK_FOR: return "for";
    case TOK_FROM: return "from";
    case TOK_BY: return "by";
    case TOK_TO: return "to";
    case TOK_WHILE: return "while";
    case TOK_IN: return "in";
    case TOK_DO: return "do";
    case TOK_OD: return "od";
    default:
      // Where several words share a token, the first in the table is returned: "done" for TOK_DONE
      // and "minus" for TOK_UNION. A token that is no keyword gives an empty text.
      for (const Keyword& keyword : KEYWORDS)
        if (keyword.token == token) return keyword.text;
      return "";
  }
}

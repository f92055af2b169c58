// olint's lexer: Orvex source text from the input stack into tokens with values.
#pragma once

#include <cstdint>

#include "tools/olint/storage.h"

enum OlintToken : int {
  TOK_EOF,
  TOK_NAME,      // a name, a %-name or a backquoted name
  TOK_INTEGER,
  TOK_FLOAT,     // digits with an exponent
  TOK_STRING,
  TOK_NEUTRAL,   // &name or & followed by special characters
  TOK_ANDSTAR,   // &*
  // Keywords, one token each.
  TOK_AND, TOK_BY, TOK_DESCRIPTION, TOK_DO, TOK_ELIF, TOK_ELSE, TOK_END, TOK_FI, TOK_FOR,
  TOK_FROM, TOK_GLOBAL, TOK_IF, TOK_IN, TOK_LOCAL, TOK_NOT, TOK_OD, TOK_OR, TOK_PROC, TOK_READ,
  TOK_SAVE, TOK_THEN, TOK_TO, TOK_WHILE, TOK_MOD,
  TOK_OPTION,     // option, options
  TOK_DONE,       // quit, done, stop
  TOK_UNION,      // union, minus
  TOK_INTERSECT,  // intersect, @
  TOK_ATAT, TOK_DCOLON, TOK_ASSIGN, TOK_DOTDOT,
  TOK_RELATION,   // <=, <>, >=
  TOK_ARROW, TOK_POWER, TOK_PERCENT,
  // Single characters.
  TOK_PLUS, TOK_MINUS, TOK_STAR, TOK_SLASH, TOK_COMMA, TOK_DOT, TOK_LPAREN, TOK_RPAREN,
  TOK_LBRACKET, TOK_RBRACKET, TOK_LBRACE, TOK_RBRACE, TOK_SEMICOLON, TOK_COLON, TOK_EQUAL,
  TOK_LESS, TOK_GREATER, TOK_DOLLAR, TOK_BAR, TOK_QUOTE, TOK_BANG,
  TOK_BAD,        // a character that no rule accepts
  TOK_COUNT
};

enum OlintRelation : int { REL_LESS_EQUAL, REL_NOT_EQUAL, REL_GREATER_EQUAL };

struct OlintLexeme {
  OlintToken token = TOK_EOF;
  Word value = 0;          // the object, or the line number (with the relation kind above it)
  long line = 0;           // the line counter when the token was read
  int digit_count = 0;     // number tokens: digits of the literal, leading zeros included
  int exponent = 0;        // float tokens
  OlintRelation relation = REL_LESS_EQUAL;
};

// What the syntax diagnostics read of the lexer.
struct OlintLexerView {
  const char* line;        // the current line as read, newline included
  int line_length;
  int token_start;         // index of the current token's first character
  int tokens_on_line;
  long line_count;
  OlintToken last_token;
};

// An empty line buffer, line counter 0, nothing read yet.
void olint_lexer_init();
OlintLexeme olint_next_token();
OlintLexerView olint_lexer_view();
// The text of a keyword token, for the construct tracker's messages.
const char* olint_token_text(int token);
// The escape codes of \n, \` and \" while they are held as characters.
constexpr int OLINT_ESCAPED_NEWLINE = 256;
constexpr int OLINT_ESCAPED_BACKQUOTE = 257;
constexpr int OLINT_ESCAPED_DQUOTE = 258;

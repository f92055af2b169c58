// The lexer: characters of one statement, pulled from the parser's character source, into tokens.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/parse/limits.h"

// A character source hands out the next character (1..255); 0 or -1 means end of input.
using CharSource = int (*)(void* user_data);

// Token kinds. A character that is no operator of its own comes through as itself (0..255).
enum TokenKind : int {
  T_NAME = 300,
  T_STRING,
  T_INTEGER,
  T_FLOAT,
  T_NEUTRAL,
  T_RELOP,
  T_QUIT,
  T_UNION,
  T_INTERSECT,
  T_OPTION,
  T_ATAT,     // @@
  T_AMPSTAR,  // &*
  T_DOTDOT,   // two or more dots
  T_ASSIGN,   // :=
  T_DCOLON,   // ::
  T_ARROW,    // ->
  T_EOF,
  // Reserved words with a token of their own.
  T_AND,
  T_BY,
  T_DESCRIPTION,
  T_DO,
  T_ELIF,
  T_ELSE,
  T_END,
  T_FI,
  T_FOR,
  T_FROM,
  T_GLOBAL,
  T_IF,
  T_IN,
  T_LOCAL,
  T_MOD,
  T_NOT,
  T_OD,
  T_OR,
  T_PROC,
  T_READ,
  T_SAVE,
  T_THEN,
  T_TO,
  T_WHILE,
};

// The value of a t_relop token.
enum RelOp : int { RELOP_LESSEQ, RELOP_INEQUAT, RELOP_GREATEREQ /* LESSEQ, operands swapped */ };

// Character codes past the character range for escapes the string scanner must tell from the
// real characters: backslash-n, backslash-backquote, backslash-double-quote.
constexpr int CHAR_ESCAPED_NEWLINE = 256;
constexpr int CHAR_ESCAPED_BACKQUOTE = 257;
constexpr int CHAR_ESCAPED_DQUOTE = 258;

// The look-ahead before anything was read, and the end of input.
constexpr int CHAR_NONE = -2;
constexpr int CHAR_END = -1;

struct LexerState {
  CharSource source = nullptr;
  void* user_data = nullptr;
  int lookahead = CHAR_NONE;
  int current = 0;
  bool source_ended = false;  // the source said end: read no more until the end is seen
  long position = 0;          // characters taken from the source since the parse began
  bool end_of_input = false;  // the source ran dry while the current token was being scanned

  // The token just returned and what goes with it.
  int token = 0;
  Dag value;           // NAME, STRING or integer DAG
  int token_char = 0;  // the character of a single-character token
  RelOp relop = RELOP_LESSEQ;
  std::int64_t digit_count = 0;  // decimal digits of the last number, leading zeros included
  std::int32_t exponent = 0;     // after e or E in the last number, 0 when none

  // Saved {look-ahead, current} of the parses this one runs inside.
  int saved[PARSER_NESTING_MAX][2] = {};
  bool saved_ended[PARSER_NESTING_MAX] = {};
  std::uint32_t depth = 0;
};
extern LexerState lexer_state;

int lexer_next_token();
void read_escaped_char();
int lexer_next_char();
void reset_lookahead();
void push_parser_state();
void pop_parser_state();

// The reserved word of a token kind, or null; and the token of a reserved word, or 0.
const char* lex_reserved_word_text(int token);
int lex_reserved_word_token(const char* text);
// True when the text is one of the 32 reserved words.
bool lex_is_reserved_word(const char* text);

bool lex_is_letter(int c);
bool lex_is_digit(int c);
bool lex_is_white(int c);

// olint's lexer: the token stream of short texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/olint/diagnostics.h"
#include "tools/olint/lexer.h"
#include "tools/olint/run.h"
#include "tools/olint/storage.h"

namespace {

// Each test writes a short text to a temporary file, runs olint's lexer over it and checks the
// tokens that come back. The lexer works on shared input and table state, so set-up initialises
// storage, tracker and lexer, and lex resets the input and lexer again before it opens a new text.
// That lets one test lex several texts in a row. The kinds helper reduces the result to token
// codes where values do not matter.
class OlintLexer : public ::testing::Test {
 protected:
  void SetUp() override {
    olint_storage_init();
    olint_input_reset();
    olint_tracker_init();
    olint_lexer_init();
  }
  void TearDown() override {
    olint_input_reset();
    std::remove(path_.c_str());
  }

  // The tokens of a text, up to the end of input.
  std::vector<OlintLexeme> lex(const std::string& text) {
    FILE* file = std::fopen(path_.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    olint_input_reset();
    olint_lexer_init();
    EXPECT_TRUE(olint_input_open(path_.c_str()));
    std::vector<OlintLexeme> tokens;
    for (;;) {
      OlintLexeme lexeme = olint_next_token();
      // The end marker is not stored, so the expected sizes count only real tokens.
      if (lexeme.token == TOK_EOF) break;
      tokens.push_back(lexeme);
    }
    return tokens;
  }

  std::vector<int> kinds(const std::string& text) {
    std::vector<int> result;
    for (const OlintLexeme& lexeme : lex(text)) result.push_back(lexeme.token);
    return result;
  }

  // Per process: ctest runs the tests of this fixture side by side.
  std::string path_ = testing::TempDir() + "olint_lexer_input." + std::to_string(getpid()) + ".txt";
};

TEST_F(OlintLexer, NumbersKeepDigitCountsAndExponents) {
  // A decimal point is a token of its own, so .05 becomes a dot and the integer 5. The digit count
  // of 2 is what still tells it from .5. An exponent belongs to the digits just before it, and a
  // bare "2e" is a float with exponent 0.
  auto tokens = lex(".05 1.5e3 2e 7E-2");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[0].token, TOK_DOT);
  EXPECT_EQ(tokens[1].token, TOK_INTEGER);
  EXPECT_EQ(tokens[1].digit_count, 2);
  EXPECT_EQ(Obj(tokens[1].value)[1], 5u);
  EXPECT_EQ(tokens[2].token, TOK_INTEGER);
  EXPECT_EQ(tokens[3].token, TOK_DOT);
  EXPECT_EQ(tokens[4].token, TOK_FLOAT);
  EXPECT_EQ(tokens[4].digit_count, 1);
  EXPECT_EQ(tokens[4].exponent, 3);
  EXPECT_EQ(tokens[5].token, TOK_FLOAT);
  EXPECT_EQ(tokens[5].exponent, 0);
  EXPECT_EQ(tokens[6].exponent, -2);
}

TEST_F(OlintLexer, BackquotedNamesThatNeedNoQuotesAreMarked) {
  auto tokens = lex("`abc` `a b` `1a` `proc` `` `x``y`");
  ASSERT_EQ(tokens.size(), 6u);
  for (const OlintLexeme& lexeme : tokens) EXPECT_EQ(lexeme.token, TOK_NAME);
  std::vector<bool> marked;
  // The mark is a bit in the hidden word of the name object, not part of the token. Only `abc` is
  // expected to carry it.
  for (const OlintLexeme& lexeme : tokens) marked.push_back((Obj(lexeme.value).hidden() & OLINT_NEEDLESS_QUOTE) != 0);
  EXPECT_EQ(marked, (std::vector<bool>{true, false, false, false, false, false}));
  // A doubled backquote inside quotes stands for one backquote.
  EXPECT_STREQ(olint_name_text(Obj(tokens[5].value)), "x`y");
}

TEST_F(OlintLexer, OperatorsAndBracketPairs) {
  EXPECT_EQ(kinds("a:=b a::b"), (std::vector<int>{TOK_NAME, TOK_ASSIGN, TOK_NAME, TOK_NAME, TOK_DCOLON, TOK_NAME}));
  // Different spellings can share a token: (* *) read as braces, (| |) as brackets, ** and ^ as
  // the power operator.
  EXPECT_EQ(kinds("(* *) (| |) ** ^ ... -> @ @@ <= <> >="),
            (std::vector<int>{TOK_LBRACE, TOK_RBRACE, TOK_LBRACKET, TOK_RBRACKET, TOK_POWER, TOK_POWER, TOK_DOTDOT,
                              TOK_ARROW, TOK_INTERSECT, TOK_ATAT, TOK_RELATION, TOK_RELATION, TOK_RELATION}));
  // "%1" splits into a percent token and an integer, while "%a" and "%%%" are single names.
  EXPECT_EQ(kinds("&+ &* &and %1 %a %%% ?"),
            (std::vector<int>{TOK_NEUTRAL, TOK_ANDSTAR, TOK_NEUTRAL, TOK_PERCENT, TOK_INTEGER, TOK_NAME, TOK_NAME,
                              TOK_BAD}));
  EXPECT_EQ(kinds("options quit union minus intersect mod"),
            (std::vector<int>{TOK_OPTION, TOK_DONE, TOK_UNION, TOK_UNION, TOK_INTERSECT, TOK_MOD}));
}

TEST_F(OlintLexer, LoneAmpersandIsAnInvalidNeutralOperator) {
  FILE* capture = std::tmpfile();
  // Messages go to olint_run.output, so it points at a temporary file while the text is lexed. It
  // is set back to stdout before that file is closed, or later messages would go to a closed
  // stream.
  olint_run.output = capture;
  EXPECT_EQ(kinds("& x"), (std::vector<int>{TOK_BAD, TOK_NAME}));
  olint_run.output = stdout;
  std::rewind(capture);
  char text[64] = {};
  ASSERT_NE(std::fgets(text, sizeof text, capture), nullptr);
  EXPECT_STREQ(text, "Invalid neutral operator &\n");
  std::fclose(capture);
}

TEST_F(OlintLexer, LinesStartingWithBangAreSkippedButCounted) {
  auto tokens = lex("!ls\nx # comment\n\\\ny\n");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].line, 2);
  EXPECT_EQ(tokens[1].line, 4);
}

TEST_F(OlintLexer, StringsFoldEscapesAndContinuationsJoinLines) {
  // The lexer sees a backslash and a newline between ab and cd, and reads one name across them.
  auto tokens = lex("\"a\\\"b\" ab\\\ncd");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].token, TOK_STRING);
  EXPECT_EQ(Obj(tokens[0].value).length(), 4u);
  EXPECT_STREQ(olint_name_text(Obj(tokens[1].value)), "abcd");
}

TEST_F(OlintLexer, LongNamesAreSharedThroughTheirTable) {
  std::string name(600, 'q');
  auto tokens = lex(name + " " + name + " `" + name + "`");
  ASSERT_EQ(tokens.size(), 3u);
  // Equal values mean the same name object, so the repeated and the backquoted spelling must both
  // find the first entry.
  EXPECT_EQ(tokens[0].value, tokens[1].value);
  EXPECT_EQ(tokens[1].value, tokens[2].value);
  EXPECT_EQ(std::string(olint_name_text(Obj(tokens[0].value))), name);
}

}  // namespace

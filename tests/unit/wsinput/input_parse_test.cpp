// The input parsing front end: statements, messages and positions, input that ends inside a
// statement, the statement loop over a text, labels strict and lenient, and the copy into an
// arena that outlives the parser's memory.
#include "worksheet/app/input_parse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/statement_text.h"
#include "tests/unit/ws_arena_holds.h"
#include "worksheet/app/kernel_support.h"

namespace {

class InputParse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  void TearDown() override { ws_reset_names(); }
};

struct Outcome {
  std::string statement;  // linear form, "<none>" when it did not parse
  std::string message;
  int position = -2;
  int consumed = -2;
  int incomplete = -2;
  int print_flag = -2;
};

Outcome parse(const char* text, const ZLabelTable* labels = nullptr, bool lenient = false) {
  Outcome out;
  char message[INPUT_MESSAGE_CHARS];
  std::strcpy(message, "untouched");
  Dag d = ZInputParser::Parse(text, message, &out.position, &out.consumed, &out.incomplete,
                              &out.print_flag, labels, nullptr, lenient);
  out.statement = linear(d);
  out.message = message;
  return out;
}

TEST_F(InputParse, OneStatementFromTheStartOfTheText) {
  struct Case {
    const char* text;
    const char* statement;
    int consumed;
    int print_flag;
  } cases[] = {
      {"x+1;", "x+1", 4, 1},
      {"x:=1: y;", "x := 1", 5, 0},
      {"f(a, b);\n", "f(a,b)", 8, 1},
      {"  a ; b;", "a", 5, 1},
      // A statement over several lines ends at its own terminator.
      {"if a then\n b\nfi; c;", "if a then b fi", 16, 1},
  };
  for (const Case& c : cases) {
    Outcome out = parse(c.text);
    EXPECT_EQ(out.statement, c.statement) << c.text;
    EXPECT_EQ(out.consumed, c.consumed) << c.text;
    EXPECT_EQ(out.print_flag, c.print_flag) << c.text;
    EXPECT_EQ(out.incomplete, 0) << c.text;
    // Message and position are reported only for a statement that does not parse.
    EXPECT_EQ(out.message, "untouched") << c.text;
    EXPECT_EQ(out.position, -2) << c.text;
  }
}

TEST_F(InputParse, SyntaxErrorsAndInputThatEndsInsideAStatement) {
  struct Case {
    const char* text;
    const char* message;
    int position;  // the parser's count of characters taken, less one for an error
    int incomplete;
  } cases[] = {
      {"x := ;", "`;` unexpected", 5, 0},
      {"1 +* 2;", "`*` unexpected", 4, 0},
      {"x+", "premature end of input", 2, 1},
      {"proc(x) x", "premature end of input", 9, 1},
      // A warning reported before the text ran out keeps its message and position.
      {"s := \"ab\ncd", "incomplete string;  use \" to end the string", 8, 1},
  };
  for (const Case& c : cases) {
    Outcome out = parse(c.text);
    EXPECT_EQ(out.statement, "<none>") << c.text;
    EXPECT_EQ(out.message, c.message) << c.text;
    EXPECT_EQ(out.position, c.position) << c.text;
    EXPECT_EQ(out.incomplete, c.incomplete) << c.text;
  }
}

// The kernel connection's loop: skip white space, parse at the offset, go on by the consumed
// count; a failure is reported at offset + position.
struct Statements {
  std::vector<std::string> parsed;
  std::string failure;  // "message at offset", or empty
  std::size_t end = 0;  // the offset the loop stopped at
};

Statements statements(const std::string& text) {
  Statements out;
  std::size_t offset = 0;
  for (;;) {
    while (offset < text.size() && std::isspace(static_cast<unsigned char>(text[offset]))) ++offset;
    if (offset >= text.size()) break;
    char message[INPUT_MESSAGE_CHARS];
    int position = 0, consumed = 0, incomplete = 0;
    Dag d = ZInputParser::Parse(text.c_str() + offset, message, &position, &consumed, &incomplete,
                                nullptr, nullptr, nullptr, true);
    if (!d) {
      out.failure = std::string(incomplete ? "incomplete: " : "error: ") + message + " at " +
                    std::to_string(offset + static_cast<std::size_t>(position));
      break;
    }
    out.parsed.push_back(linear(d));
    offset += static_cast<std::size_t>(consumed);
  }
  out.end = offset;
  return out;
}

TEST_F(InputParse, TheConsumedCountsOfAllStatementsReachTheEndOfTheText) {
  struct Case {
    const char* text;
    std::vector<std::string> parsed;
    const char* failure;
  } cases[] = {
      {"x:=1; y:=2;", {"x := 1", "y := 2"}, ""},
      {"f(1);\n\ng(2):\n", {"f(1)", "g(2)"}, ""},
      {"a;b;c;", {"a", "b", "c"}, ""},
      {"a; b := ;", {"a"}, "error: `;` unexpected at 8"},
      {"a; b +", {"a"}, "incomplete: premature end of input at 6"},
  };
  for (const Case& c : cases) {
    Statements out = statements(c.text);
    EXPECT_EQ(out.parsed, c.parsed) << c.text;
    EXPECT_EQ(out.failure, c.failure) << c.text;
    if (out.failure.empty()) {
      EXPECT_EQ(out.end, std::strlen(c.text)) << c.text;
    }
  }
}

// Two stored expressions in an arena of their own, as a document keeps its labels.
class InputLabels : public InputParse {
 protected:
  void SetUp() override {
    held_ = arena_create(0, "labels");
    items_[0] = ZInputParser::Parse("a+b;", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    held_, false);
    items_[1] = ZInputParser::Parse("[c, d];", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, held_, false);
    table_ = {2, items_};
  }
  void TearDown() override {
    InputParse::TearDown();
    arena_destroy(held_);
  }
  Arena* held_ = nullptr;
  Dag items_[2];
  ZLabelTable table_{};
};

TEST_F(InputLabels, ALabelReadsAsACopyOfItsStoredExpression) {
  EXPECT_EQ(parse("%1*2;", &table_).statement, "(a+b)*2");
  EXPECT_EQ(parse("%2;", &table_, true).statement, "[c, d]");
  Dag copy = ZInputParser::LookupLabel(&table_, 2);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.ref, items_[1].ref);
  ASSERT_EQ(copy.length(), items_[1].length());
  EXPECT_EQ(copy[0], items_[1][0]);
  EXPECT_EQ(copy.op(1).ref, items_[1].op(1).ref);  // the operands stay shared
}

TEST_F(InputLabels, AMissingLabelFailsStrictlyAndReadsAsNullLeniently) {
  struct Case {
    const char* text;
    const ZLabelTable* labels;
  } cases[] = {{"%3;", &table_}, {"%1;", nullptr}};
  for (const Case& c : cases) {
    Outcome strict = parse(c.text, c.labels, false);
    EXPECT_EQ(strict.statement, "<none>") << c.text;
    EXPECT_EQ(strict.message, "undefined label") << c.text;
    EXPECT_EQ(strict.incomplete, 0) << c.text;
    EXPECT_EQ(parse(c.text, c.labels, true).statement, "NULL") << c.text;
  }
  EXPECT_FALSE(ZInputParser::LookupLabel(&table_, 0));
  EXPECT_FALSE(ZInputParser::LookupLabel(&table_, 3));
  EXPECT_FALSE(ZInputParser::LookupLabel(nullptr, 1));
}

TEST_F(InputParse, AStatementCopiedIntoAnArenaOutlivesTheParsersMemory) {
  Arena* arena = arena_create(0, "statements");
  int consumed = 0;
  Dag d = ZInputParser::Parse("f(x, [1, 2]) := {y}; z;", nullptr, nullptr, &consumed, nullptr,
                              nullptr, nullptr, arena, false);
  EXPECT_EQ(consumed, 20);
  ASSERT_TRUE(d);
  EXPECT_TRUE(ws_arena_holds(arena, d));
  ws_reset_names();
  EXPECT_EQ(linear(d), "f(x,[1, 2]) := {y}");
  // A failure copies nothing.
  Dag failed = ZInputParser::Parse("x +;", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   arena, false);
  EXPECT_FALSE(failed);
  arena_destroy(arena);
}

}  // namespace

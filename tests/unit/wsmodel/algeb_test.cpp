// Algebraic objects: expressions kept in an arena of their own, parsed from statements with
// repair, printed on one line; and an element whose expression field outlives the names' reset.
#include "worksheet/model/algeb.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/ws_arena_holds.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/model/leaf.h"

namespace {

class Algeb : public ::testing::Test {
 protected:
  void SetUp() override { ws_test_storage(); }
  static std::string text(const ZAlgeb& algeb) {
    ZString out;
    algeb.ToText(&out);
    return out.Chars();
  }
};

TEST_F(Algeb, StatementsOfAText) {
  ZAlgeb three(ZString("a := 1; b := 2; a + b"));
  Dag seq = three.GetExpression();
  ASSERT_TRUE(seq);
  EXPECT_EQ(ws_dump(seq), "STATSEQ(ASSIGN(a, 1), ASSIGN(b, 2), SUM(a, 1, b, 1))");
  EXPECT_TRUE(ws_arena_holds(&three.GetArena(), seq));
  EXPECT_EQ(three.GetText(), "");

  ZAlgeb one(ZString("x^2 + 1"));
  EXPECT_EQ(text(one), "x^2+1");
  // Input repair closes what the text left open.
  ZAlgeb repaired(ZString("f(x"));
  EXPECT_EQ(text(repaired), "f(x)");
}

TEST_F(Algeb, AFailedParseKeepsTheParsersMessageAndNoExpression) {
  ZAlgeb failed(ZString("a + ) b"));
  EXPECT_FALSE(failed.GetExpression());
  char message[INPUT_MESSAGE_CHARS] = {};
  ZInputParser::Parse("a + ) b", message, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
  ASSERT_NE(message[0], '\0');
  EXPECT_EQ(failed.GetText(), message);
  EXPECT_EQ(text(failed), "");
  // A later text that parses clears the message.
  failed.SetText(ZString("y"));
  EXPECT_EQ(failed.GetText(), "");
  EXPECT_EQ(text(failed), "y");
}

TEST_F(Algeb, AtMostThirtyTwoStatementsAreKept) {
  std::string source;
  for (int i = 1; i <= 33; ++i) source += "s" + std::to_string(i) + ";";
  Dag seq = ZAlgeb::ParseStatements(source.c_str());
  ASSERT_EQ(seq.type(), STATSEQ);
  ASSERT_EQ(seq.length(), 33u);
  EXPECT_EQ(ws_linear(seq.op(32)), "s32");
  // Empty statements are not collected.
  EXPECT_EQ(ws_dump(ZAlgeb::ParseStatements(";;x;")), "x");
  EXPECT_FALSE(ZAlgeb::ParseStatements(""));
}

TEST_F(Algeb, TheSameExpressionIsCopiedOnceAndAPartOfItCanBeSet) {
  ZAlgeb held(ZString("[a, b*c]"));
  Dag first = held.GetExpression();
  held.SetExpression(first);
  EXPECT_EQ(held.GetExpression(), first);
  // A part of the expression held survives the release of the old copy.
  held.SetExpression(first.op(1).op(2));
  EXPECT_EQ(text(held), "b*c");
  EXPECT_TRUE(ws_arena_holds(&held.GetArena(), held.GetExpression()));
  held.SetExpression(Dag());
  EXPECT_FALSE(held.GetExpression());
}

// An element with an expression field of its own.
class ExpressionLeaf : public ZLeafElement {
 public:
  explicit ExpressionLeaf(const char* source) : field(ZString(source)) {}
  ExpressionLeaf(const ExpressionLeaf& other) : ZLeafElement(), field(other.field) {}
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<ExpressionLeaf>(*this); }
  int GetType() const override { return ELEMENT_MATH_OUTPUT; }
  ZAlgeb field;
};

TEST_F(Algeb, AnElementsExpressionFieldOutlivesTheNamesAndGoesWithTheElement) {
  auto element = std::make_unique<ExpressionLeaf>("alpha*beta + `gamma delta`");
  Dag before = element->field.GetExpression();
  ASSERT_TRUE(ws_arena_holds(&element->field.GetArena(), before));
  // The reset rebuilds the name table: the field's names are its own copies, found by their text.
  ws_reset_names();
  Dag alpha = intern_name("alpha");
  EXPECT_EQ(text(element->field), "alpha*beta+`gamma delta`");
  EXPECT_NE(before.op(1).op(1), alpha);
  // A copy holds its own; the original's arena goes with the original.
  std::unique_ptr<ZElement> copy = element->Clone();
  element.reset();
  auto* kept = static_cast<ExpressionLeaf*>(copy.get());
  EXPECT_TRUE(ws_arena_holds(&kept->field.GetArena(), kept->field.GetExpression()));
  EXPECT_EQ(text(kept->field), "alpha*beta+`gamma delta`");
}

}  // namespace

// Input repair: token strings, the structure repair, the operator repair, and the parse that
// tries the text, then each repair.
#include "worksheet/app/input_repair.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/statement_text.h"
#include "worksheet/app/kernel_support.h"

namespace {

class InputRepair : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  void TearDown() override { ws_reset_names(); }
};

char16_t code(int n) { return static_cast<char16_t>(REPAIR_CODE_BASE + n); }

TEST_F(InputRepair, KeywordsAndTwoCharacterOperatorsBecomeOneCodeEach) {
  struct Case {
    const char* text;
    RepairTokens tokens;
  } cases[] = {
      {"x:=a**2", {REPAIR_START, 'x', code(132), 'a', code(129), '2', REPAIR_END}},
      // The longer word is tried after the shorter one fails on its next letter.
      {"options option done do", {REPAIR_START, code(162), ' ', code(161), ' ', code(164), ' ', code(155), REPAIR_END}},
      // Words inside longer names, after a digit or next to a placeholder stay characters.
      {"ifx x_do 2in %?or", {REPAIR_START, 'i', 'f', 'x', ' ', 'x', '_', 'd', 'o', ' ', '2', 'i', 'n', ' ', '%', '?', 'o', 'r', REPAIR_END}},
      // Leading and repeated blanks go; backquoted text stays as it is.
      {"  a  `if  b`", {REPAIR_START, 'a', ' ', '`', 'i', 'f', ' ', ' ', 'b', '`', REPAIR_END}},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_tokenize(c.text), c.tokens) << c.text;
}

TEST_F(InputRepair, DetokenizingPutsBlanksAroundKeywordsAndKeepsEveryOtherByte) {
  EXPECT_EQ(repair_detokenize(repair_tokenize("if x<>1 then y:=x fi")), " if x <> 1 then y := x fi");
  // Bytes above 127, among them those whose values the codes have below the character range.
  std::string eight_bit = "s := \"caf\xc3\xa9 \x81\x90\xa9\xaa\xff\";";
  EXPECT_EQ(repair_detokenize(repair_tokenize(eight_bit.c_str())), "s := \"caf\xc3\xa9 \x81\x90\xa9\xaa\xff\";");
  EXPECT_EQ(repair_detokenize(repair_tokenize("`a  :=  b`+`")), "`a  :=  b`+`");
}

TEST_F(InputRepair, StructureRepairClosesAndOpensWhatIsMissing) {
  struct Case {
    const char* text;
    const char* repaired;
  } cases[] = {
      {"sin(x", "sin(x)"},
      {"x)", "(x)"},
      {"[a, {b", "[a, {b}]"},
      {"f(x; y", "f(x); y"},
      {"'a+b", "'a+b'"},
      {"if x>0 then 1", " if x>0 then 1 fi"},
      {"if a then b elif c then d else e", " if a then b elif c then d else e fi"},
      {"for i to 3 do x", " for i to 3 do x od"},
      {"for i from 1 by 2 to 9 while c do x", " for i from 1 by 2 to 9 while c do x od"},
      {"proc x; x end", " proc ( x); x end"},
      {"proc(x) x", " proc (x) x end"},
      {"a then b fi", " if a then b fi"},
      {"x od", " do x od"},
      // Backquoted text is never changed, and an unclosed backquote runs to the end.
      {"`sin(x` + (y", "`sin(x` + (y)"},
      {"f(`)(` + `x", "f(`)(` + `x"},
      {"`if` then", " if `if` then fi"},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_close_structures(c.text), c.repaired) << c.text;
}

TEST_F(InputRepair, OperatorRepairAddsProductsAndPlaceholders) {
  struct Case {
    const char* text;
    const char* repaired;
  } cases[] = {
      {"2x+3y", "2*x+3*y"},
      {"2e5", "2e5"},
      {"2.5E3x", "2.5E3x"},
      {"a b", "a *b"},
      {"2 x", "2 *x"},
      {"x_1a + 3b", "x_1a + 3*b"},
      {"x+", "x+ %? "},
      {"f(,x)", "f( %? ,x)"},
      {"(-x", "(-x"},
      {"x*-y", "x* %? -y"},
      {"x := ", "x :=  %? "},
      {"[a,]", "[a, %? ]"},
      {"if then 1 fi", " if  %? then 1 fi"},
      {"for i to do x od", " for i to  %? do x od"},
      // Backquoted names are operands, and what they hold is never changed.
      {"`a b` c", "`a b` *c"},
      {"3`x 2y`", "3`x 2y`"},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_operators(c.text), c.repaired) << c.text;
}

TEST_F(InputRepair, ParseWithRepairTriesTheTextThenEachRepair) {
  struct Case {
    const char* text;
    const char* repaired;  // null: the text parses as it is, or nothing parses
    const char* statement;
    int consumed;
  } cases[] = {
      {"x:=1; y", nullptr, "x := 1", 5},
      {"x+1", nullptr, "x+1", 3},
      {"sin(x", "sin(x)", "sin(x)", -1},
      {"(-x", "(-x)", "-x", -1},
      {"if x>0 then 1", " if x>0 then 1 fi", "if 0 < x then 1 fi", -1},
      {"2x+3y", "2*x+3*y", "2*x+3*y", -1},
      {"f(,x", "f( %? ,x)", "f(%?,x)", -1},
      {"x+", "x+ %? ", "x+%?", -1},
      {"a b", "a *b", "a*b", -1},
      {"1 2 3", nullptr, "<none>", -1},
  };
  for (const Case& c : cases) {
    std::optional<std::string> repaired = std::string("untouched");
    int consumed = -2;
    Dag statement = parse_with_repair(c.text, &repaired, &consumed);
    EXPECT_EQ(linear(statement), c.statement) << c.text;
    EXPECT_EQ(repaired.has_value(), c.repaired != nullptr) << c.text;
    if (c.repaired != nullptr && repaired) {
      EXPECT_EQ(*repaired, c.repaired) << c.text;
    }
    EXPECT_EQ(consumed, c.consumed) << c.text;
    ws_reset_names();
  }
  EXPECT_TRUE(parse_with_repair("sin(x", nullptr, nullptr));
}

}  // namespace

// Math output regions: their own copy of the expression, the XPPMATH record, labels, the
// character-style command, the flow of its laid-out lines in the paragraph and partial copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/parse/printer.h"
#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/model/group.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/math_selection.h"
#include "worksheet/model/section.h"

namespace {

Dag parse(const char* text) {
  ws_test_storage();
  return ZInputParser::ParseAll(text);
}

void append(void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); }
void ignore(void*, const char*) {}
std::string linear(Dag dag) {
  std::string text;
  if (dag) print_linear(dag, append, ignore, 0, 0, &text);
  return text;
}

std::unique_ptr<ZElement> readRecord(const std::string& text, int major = 3) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  in.SetVersion(major, 0);
  std::unique_ptr<ZElement> element;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 0), 1);
  return element;
}

TEST(MathOutput, KeepsItsOwnSequenceOfTheExpression) {
  struct Case {
    const char* input;
    const char* shown;  // the held EXPSEQ in linear form
  } cases[] = {{"x^2+1;", "x^2+1"}, {"a, b;", "a, b"}, {"[1, 2, 3];", "[1, 2, 3]"}};
  for (const Case& c : cases) {
    ZMathOutput math(parse(c.input), CHAR_2D_OUTPUT);
    // The name tables are made again before every parse; the region's copy does not care.
    ws_reset_names();
    Dag held = math.GetExpression();
    ASSERT_TRUE(held) << c.input;
    EXPECT_EQ(held.type(), EXPSEQ) << c.input;
    EXPECT_EQ(linear(held), c.shown) << c.input;
    ZString text;
    math.ToLinearText(text);
    EXPECT_STREQ(text.Chars(), c.shown);
  }
  // No expression, or the empty sequence, is the placeholder: nothing to give back.
  EXPECT_FALSE(ZMathOutput().GetExpression());
  EXPECT_FALSE(ZMathOutput(ws_constants.null_expression, CHAR_2D_OUTPUT).GetExpression());
}

TEST(MathOutput, CloneCopiesExpressionAndStyle) {
  ZMathOutput math(parse("y/2;"), 23);
  std::unique_ptr<ZElement> copy = math.Clone();
  auto* clone = static_cast<ZMathOutput*>(copy.get());
  EXPECT_EQ(clone->GetType(), ELEMENT_MATH_OUTPUT);
  EXPECT_EQ(clone->GetCharStyle(), 23);
  EXPECT_EQ(linear(clone->GetExpression()), linear(math.GetExpression()));
  EXPECT_NE(clone->GetExpression().ref, math.GetExpression().ref);
}

TEST(MathOutput, RecordsReadBackTheSameRegion) {
  ParagraphDoc doc;
  auto paragraph = std::make_unique<ZParagraph>(PARA_ORVEX_OUTPUT);
  paragraph->InsertChild(std::make_unique<ZMathOutput>(parse("sin(x)/(1+x);"), CHAR_2D_OUTPUT), nullptr,
                         INSERT_AFTER);
  ZElement* math = paragraph->ChildAt(0);
  const std::string record = recordsOf(math);
  ASSERT_EQ(record.rfind("{XPPMATH 20 \"", 0), 0u) << record;
  std::unique_ptr<ZElement> back = readRecord(record);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetType(), ELEMENT_MATH_OUTPUT);
  EXPECT_EQ(back->GetCharStyle(), CHAR_2D_OUTPUT);
  EXPECT_EQ(linear(static_cast<ZMathOutput*>(back.get())->GetExpression()), "sin(x)/(1+x)");
  // The older tag reads the same way; a damaged expression field makes no element.
  std::string older = record;
  older.replace(1, 7, "DAG");
  std::unique_ptr<ZElement> fromDag = readRecord(older);
  ASSERT_NE(fromDag, nullptr);
  EXPECT_EQ(fromDag->GetType(), ELEMENT_MATH_OUTPUT);
  EXPECT_EQ(readRecord("{XPPMATH 20 \"#junk\" }"), nullptr);
  EXPECT_EQ(readRecord("{XPPMATH 20 }"), nullptr);
}

// A worksheet with a kernel link as far as labels go: what it was told.
class LabelDocument : public ZDocument {
 public:
  int GetDocumentKind() const override { return DOCUMENT_SESSION; }
  int HasKernelLink() const override { return link; }
  int TakeLabelNumber() override { return counter++; }
  int counter = 1;
  void PutLabel(int number, Dag expression) override { calls.push_back("put " + std::to_string(number) + " " + linear(expression)); }
  void RemoveLabel(int number) override { calls.push_back("remove " + std::to_string(number)); }
  int link = 1;
  std::vector<std::string> calls;
};

TEST(MathOutput, LabelsGoToTheTableOfADocumentWithAKernelLink) {
  for (int link : {1, 0}) {
    auto* owned = new LabelDocument;
    owned->link = link;
    TestDevice device(owned);
    auto root = std::make_unique<ZSection>();
    ZSection* section = root.get();
    owned->SetRoot(std::move(root));
    ZElement* paragraph = section->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr,
                                               INSERT_AFTER);
    paragraph->InsertChild(std::make_unique<ZMathOutput>(parse("x+1;"), CHAR_2D_OUTPUT), nullptr, INSERT_AFTER);
    auto* math = static_cast<ZMathOutput*>(paragraph->ChildAt(0));
    EXPECT_EQ(math->Label(), link ? 1 : NO_LABEL);
    math->SetLabel(1);  // the region's own number again
    math->SetLabel(NO_LABEL);
    if (link)
      EXPECT_EQ(owned->calls,
                (std::vector<std::string>{"put 1 x+1", "remove 1", "put 1 x+1", "remove 1"}));
    else
      EXPECT_TRUE(owned->calls.empty());
  }
}

// A shown document with one output paragraph holding a region of the expression.
struct MathDoc : ParagraphDoc {
  ZParagraph* paragraph = nullptr;
  ZMathOutput* math = nullptr;
  explicit MathDoc(const char* input, const char* before = nullptr, int width = 600) {
    auto made = std::make_unique<ZParagraph>(PARA_ORVEX_OUTPUT);
    made->SetOutput(1);
    if (before != nullptr) made->InsertChild(std::make_unique<ZText>(NO_STYLE, before), nullptr, INSERT_AFTER);
    made->InsertChild(std::make_unique<ZMathOutput>(parse(input), CHAR_2D_OUTPUT), nullptr, INSERT_AFTER);
    paragraph = static_cast<ZParagraph*>(tree.Add(tree.root, std::move(made)));
    math = static_cast<ZMathOutput*>(paragraph->LastChild());
    Narrow(width);
  }
};

const char* const LONG_SUM = "a1*x+a2*x^2+a3*x^3+a4*x^4+a5*x^5+a6*x^6+a7*x^7+a8*x^8+a9*x^9;";

TEST(MathOutputLayout, OneLineReportsItsExtentMoreLinesFlowAsPieces) {
  MathDoc one("x^2/(1+y);");
  ASSERT_EQ(one.math->LineCount(), 1);
  ZBox box;
  int flows = 0;
  int newline = 0;
  one.math->MeasureInLine(&box, &flows, &newline);
  EXPECT_EQ(flows, 1);
  EXPECT_EQ(newline, 0);
  EXPECT_GT(box.width, 0);
  EXPECT_LT(box.width, 600);
  EXPECT_GT(box.height, TEST_FONT_HEIGHT);  // a fraction is taller than a line of text
  EXPECT_GT(box.ascent, 0);
  EXPECT_EQ(one.paragraph->LineCount(), 1);

  MathDoc two(LONG_SUM, nullptr, 200);
  const int lines = two.math->LineCount();
  ASSERT_GE(lines, 2);
  two.math->MeasureInLine(&box, &flows, &newline);
  EXPECT_EQ(box.width, MATH_UNPLACEABLE_EXTENT);
  EXPECT_EQ(box.height, MATH_UNPLACEABLE_EXTENT);
  EXPECT_EQ(newline, 1);
  // One piece per laid-out line, each on a paragraph line of its own; left-aligned once broken.
  EXPECT_EQ(two.paragraph->LineCount(), lines);
  int style = 0;
  int indent = 0;
  two.math->GetOutputStyle(&style, &indent);
  EXPECT_EQ(style, PARA_ORVEX_OUTPUT_LEFT);
  EXPECT_EQ(indent, 1);
  one.math->GetOutputStyle(&style, &indent);
  EXPECT_EQ(style, PARA_ORVEX_OUTPUT);
}

TEST(MathOutputLayout, AWidthChangeBreaksTheLinesAgain) {
  MathDoc doc(LONG_SUM, nullptr, 600);
  EXPECT_EQ(doc.math->LineCount(), 1);
  doc.Narrow(200);
  EXPECT_GE(doc.math->LineCount(), 2);
  EXPECT_EQ(doc.paragraph->LineCount(), doc.math->LineCount());
  doc.Narrow(600);
  EXPECT_EQ(doc.math->LineCount(), 1);
  EXPECT_EQ(doc.paragraph->LineCount(), 1);
}

TEST(MathOutputLayout, AFirstLineThatDoesNotFitStartsANewParagraphLine) {
  // The text leaves less room on its line than the narrowest first line of the sum.
  MathDoc doc(LONG_SUM, "And so the long result follows right here: ", 260);
  const int lines = doc.math->LineCount();
  ASSERT_GE(lines, 2);
  // The text keeps the first paragraph line to itself; the sum, broken again for the new line,
  // fills it.
  EXPECT_EQ(doc.paragraph->LineCount(), lines + 1);
  EXPECT_EQ(doc.math->Line(), 1);
  EXPECT_GT(doc.paragraph->LineAt(1)->items[0].box.width, 100);
}

TEST(MathOutputRecord, APartialSelectionIsCopiedAsItsText) {
  MathDoc doc("[alpha, beta, gamma];");
  FmtContext* ctx = doc.math->Context();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->lines, nullptr);
  const FmtBox* root = ctx->lines->root.box;
  ASSERT_NE(root, nullptr);
  // The left half of the list: its first elements, not a whole subexpression.
  ctx->selection_box[0] = 1;
  ctx->selection_box[1] = 0;
  ctx->selection_box[2] = 0;
  ctx->selection_box[3] = root->width / 2;
  ctx->selection_box[4] = root->height;
  char* text = selection_to_text(ctx);
  ASSERT_NE(text, nullptr);
  const std::string expected = text;
  std::free(text);
  ASSERT_FALSE(expected.empty());
  const int copy = VISIT_BEFORE | VISIT_AFTER | VISIT_SELECTED;
  doc.math->SetSelectionState(SELECTION_PARTIAL);
  EXPECT_EQ(recordsOf(doc.math, copy),
            "{TEXT -1 " + std::to_string(expected.size()) + " \"" + expected + "\" }");
  // Wholly selected it goes as itself; unselected not at all.
  doc.math->SetSelectionState(SELECTION_WHOLE);
  EXPECT_EQ(recordsOf(doc.math, copy).rfind("{XPPMATH 20 ", 0), 0u);
  doc.math->SetSelectionState(SELECTION_NONE);
  EXPECT_EQ(recordsOf(doc.math, copy), "");
}

TEST(MathOutputCommands, SettingTheCharacterStyleLaysTheRegionOutAgain) {
  MathDoc doc("x+1;");
  const int style = 7;
  EXPECT_EQ(doc.math->Perform(CMD_SET_CHARACTER_STYLE, const_cast<int*>(&style), nullptr), 1);
  EXPECT_EQ(doc.math->GetCharStyle(), 7);
  EXPECT_EQ(doc.math->IsLaidOut(), 1);
  EXPECT_EQ(doc.math->LineCount(), 1);
  EXPECT_EQ(linear(doc.math->GetExpression()), "x+1");
}

TEST(MathOutputCommands, BoldGivesTheRegionAStyleOfItsOwnAndUndoTakesItBack) {
  MathDoc doc("x+1;");
  ZUndoList* undo = doc.document.GetUndoList();
  undo->BeginGroup("Bold", &doc.caret, 0);
  ZStyleCommand bold;
  bold.id = STYLE_CMD_BOLD;
  EXPECT_EQ(doc.math->Perform(CMD_SET_FORMAT, &bold, nullptr), 1);
  undo->EndGroup(&doc.caret);
  const int made = doc.math->GetCharStyle();
  ASSERT_GE(made, FIRST_RUNTIME_STYLE);
  EXPECT_EQ(doc.document.ResolveCharStyle(made, PARA_ORVEX_OUTPUT, NO_STYLE)->bold, STYLE_ON);
  EXPECT_EQ(doc.math->IsLaidOut(), 1);
  ZStyleCommand other;
  other.id = 9999;
  EXPECT_EQ(doc.math->Perform(CMD_SET_FORMAT, &other, nullptr), 0);
  undo->Undo(&doc.caret);
  auto* math = static_cast<ZMathOutput*>(doc.paragraph->LastChild());
  EXPECT_EQ(math->GetCharStyle(), CHAR_2D_OUTPUT);
}

}  // namespace

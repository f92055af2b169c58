// 2-D math input regions and math objects: the text beside the expression, the colon flag and
// the placeholder, the active and inert modes with their undo steps, the popup commands, new
// groups with typeset input, the conversion of selected text, the records, and a math object's
// kernel query with and without a kernel link.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/parse/printer.h"
#include "formatter/selection.h"
#include "tests/unit/wsmodel/math_fixture.h"
#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/kernel_output_sink.h"
#include "worksheet/model/math_editor.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/math_object.h"
#include "worksheet/model/section.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

// Sets up the test storage before parsing, so a test or a table entry can call it with no setup of
// its own.
Dag parse(const char* text) {
  ws_test_storage();
  return ZInputParser::ParseAll(text);
}

// Callback for the printer: `user` is the std::string that `linear` passes, and each character is
// added to its end. `ignore` fills the other callback slot and drops what it gets.
void append(void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); }
void ignore(void*, const char*) {}
// Gives an expression as one line of text, the members of a sequence joined by ", ". A null
// expression gives an empty string, so a missing expression shows up as a text mismatch and not as
// a crash.
std::string linear(Dag dag) {
  std::string text;
  if (dag) print_linear_seq(dag, ", ", append, ignore, 0, 0, &text);
  return text;
}

// Reads one element from record text as a version 3.0 stream. The reader must answer 1 even when
// the record yields no element, so a null result means "element dropped, reading can go on". The
// check is non-fatal and the element is returned either way.
std::unique_ptr<ZElement> readRecord(const std::string& text) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  in.SetVersion(3, 0);
  std::unique_ptr<ZElement> element;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 0), 1);
  return element;
}

// A document whose paragraph holds one math input region.
struct InputDoc : ParagraphDoc {
  // Both pointers only observe: the paragraph belongs to the document's tree and the region to the
  // paragraph. A command that replaces the region leaves `math` pointing at something that is no
  // longer the paragraph's child.
  ZParagraph* paragraph = nullptr;
  ZMathInput* math = nullptr;
  explicit InputDoc(const char* text, int active = 1) {
    ws_test_storage();
    paragraph = Add(PARA_NORMAL, {}, "> ");
    math = static_cast<ZMathInput*>(paragraph->InsertChild(std::make_unique<ZMathInput>(active, text), nullptr,
                                                           INSERT_AFTER));
    // The caret starts in the region, so the conversion tests can check that it moves to the
    // replacement element.
    caret.Set(math, 0);
  }
  // The command number travels as a pointer to the local parameter, which lives for the whole
  // call. The region is a plain ZElement so that the 1-D region made by a conversion can be driven
  // the same way.
  int Popup(ZElement* region, int command) {
    return region->Perform(INPUT_RUN_POPUP_COMMAND, &command, nullptr);
  }
  std::string StepName(int i) {
    ZString name;
    name.Assign(tree.undo()->StepAt(i)->name);
    return name.Chars();
  }
};

// The terminator is not part of the expression: "x:" prints as "x" with the colon flag set, and
// "a+b;" as "a+b" with it clear. Empty text counts as empty, yet its expression is the placeholder
// "%?".
TEST(MathInput, TextColonFlagAndPlaceholder) {
  struct Case {
    const char* text;
    int active;
    int style;
    int empty;
    int colon;
    const char* shown;  // the expression in linear form
    const char* remade;  // the text made again from the expression
  } cases[] = {
      {"x:", 1, CHAR_2D_INPUT, 0, 1, "x", "x:"},
      {"a+b;", 0, CHAR_2D_COMMENT, 0, 0, "a+b", "a+b;"},
      {"", 1, CHAR_2D_INPUT, 1, 0, "%?", "%?;"},
  };
  ws_test_storage();
  for (const Case& c : cases) {
    // The region stands alone, with no document or layout, so these answers depend only on the
    // mode and the text.
    ZMathInput math(c.active, c.text);
    EXPECT_EQ(math.GetType(), ELEMENT_MATH_INPUT);
    EXPECT_EQ(math.IsActiveInput(), c.active) << c.text;
    EXPECT_EQ(math.GetCharStyle(), c.style) << c.text;
    EXPECT_EQ(math.IsEmpty(), c.empty) << c.text;
    EXPECT_EQ(math.EndsWithColon(), c.colon) << c.text;
    EXPECT_EQ(linear(math.GetExpression()), c.shown) << c.text;
    // Feeding the region its own expression makes the text again. The expression prints as "x" but
    // the text comes back as "x:", so the colon survives in the region; without a colon the ending
    // is ";", which even the empty region gains: "" becomes "%?;".
    math.SetFromExpression(math.GetExpression());
    EXPECT_STREQ(math.GetText().Chars(), c.remade) << c.text;
  }
  // Made from an expression: its linear form and ";"; no expression is the placeholder.
  ZMathInput made(parse("x^2+1;"), 1);
  EXPECT_STREQ(made.GetText().Chars(), "x^2+1;");
  EXPECT_EQ(made.GetCharStyle(), CHAR_2D_INPUT);
  ZMathInput none(Dag(), 0);
  EXPECT_EQ(linear(none.GetExpression()), "%?");
  EXPECT_EQ(none.GetCharStyle(), CHAR_2D_COMMENT);
  // A copy parses its text again.
  ZMathInput original(1, "y/2:");
  std::unique_ptr<ZElement> copy = original.Clone();
  auto* clone = static_cast<ZMathInput*>(copy.get());
  EXPECT_STREQ(clone->GetText().Chars(), "y/2:");
  EXPECT_EQ(clone->EndsWithColon(), 1);
  EXPECT_EQ(linear(clone->GetExpression()), linear(original.GetExpression()));
  // Equal print with a different node is what tells a fresh parse from an expression shared with
  // the original.
  EXPECT_NE(clone->GetExpression().ref, original.GetExpression().ref);
}

TEST(MathInput, ActiveInputGivesItsTextToTheGroup) {
  ws_test_storage();
  ZMathInput active(1, "x+1;");
  ZMathInput inert(0, "x+1;");
  ZString collected;
  // Both regions write to the same string, so the check also shows that the inert one neither adds
  // to nor clears what was collected before it.
  active.CollectInputText(collected);
  inert.CollectInputText(collected);
  EXPECT_STREQ(collected.Chars(), "x+1;\n");
  // The length counts the newline that collecting adds: "x+1;" is 4 characters, plus 1 makes 5.
  EXPECT_EQ(active.InputTextLength(), 5);
  EXPECT_EQ(inert.InputTextLength(), 0);
}

TEST(MathInput, ToggledTwiceRestoresModeAndLeavesTwoSteps) {
  InputDoc doc("x+1;");
  EXPECT_EQ(doc.Popup(doc.math, INPUT_TOGGLE_ACTIVE), 1);
  EXPECT_EQ(doc.math->IsActiveInput(), 0);
  EXPECT_EQ(doc.math->GetCharStyle(), CHAR_2D_COMMENT);
  EXPECT_EQ(doc.Popup(doc.math, INPUT_TOGGLE_ACTIVE), 1);
  EXPECT_EQ(doc.math->IsActiveInput(), 1);
  EXPECT_EQ(doc.math->GetCharStyle(), CHAR_2D_INPUT);
  ZUndoList* undo = doc.tree.undo();
  // Fatal, because the loop below reads steps 0 and 1. The second toggle restores the mode but
  // does not cancel the first step or merge with it.
  ASSERT_EQ(undo->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(doc.StepName(i), EXPRESSION_EDIT_UNDO_NAME);
    EXPECT_EQ(undo->StepAt(i)->changes.Count(), 1);
  }
  // Undone one step at a time: inert, then active again, with the written mode and style.
  const std::string active = doc.Records();
  // Takes back the second toggle only. In the record the first number is the character style and
  // the second the mode, so the inert region reads 18 0 where an active one has 19 1.
  undo->Undo(&doc.caret);
  EXPECT_NE(doc.Records().find("{XPPEDIT 18 0 \"x+1;\""), std::string::npos) << doc.Records();
  undo->Undo(&doc.caret);
  EXPECT_EQ(doc.Records(), active);
}

TEST(MathInput, EveryCommandIsOneExpressionEditStep) {
  InputDoc doc("x+1;");
  int style = 23;
  // The style goes in as a pointer to an int. The step carries the same name as a mode toggle, so
  // the undo list does not tell the two commands apart.
  EXPECT_EQ(doc.math->Perform(CMD_SET_CHARACTER_STYLE, &style, nullptr), 1);
  ASSERT_EQ(doc.tree.undo()->Count(), 1);
  EXPECT_EQ(doc.StepName(0), EXPRESSION_EDIT_UNDO_NAME);
  // A command the region does not run leaves no step; an unknown popup command answers 0.
  EXPECT_EQ(doc.Popup(doc.math, 9999), 0);
  EXPECT_EQ(doc.tree.undo()->Count(), 1);
}

TEST(MathInput, ConvertsIntoLinearInputAndBack) {
  InputDoc doc("a:=b^2;", 0);
  const std::string before = doc.Records();
  // Conversion puts a new element in the region's place, so the index is taken first and the
  // replacement is looked up by it, not through `doc.math`.
  const int place = doc.paragraph->IndexOf(doc.math);
  // The test opens the undo group itself. With one group for each conversion, each single Undo at
  // the end takes back one whole conversion, caret move included.
  doc.tree.undo()->BeginGroup("convert", &doc.caret, 0);
  EXPECT_EQ(doc.Popup(doc.math, INPUT_TO_MATH_INPUT), 1);
  doc.tree.undo()->EndGroup(&doc.caret);
  ZElement* linear = doc.paragraph->ChildAt(place);
  ASSERT_NE(linear, nullptr);
  EXPECT_EQ(linear->GetType(), ELEMENT_INPUT_REGION);
  EXPECT_EQ(linear->IsActiveInput(), 0);
  // The ";" is carried over as part of the text. The characters are read together with their
  // length, so the comparison does not rely on a closing null.
  EXPECT_EQ(std::string(linear->GetTextChars(), linear->GetTextLength()), "a:=b^2;");
  EXPECT_EQ(doc.caret.Element(), linear);
  const std::string asLinear = doc.Records();
  // And back: the 1-D region's own popup command makes 2-D input of the same mode and text.
  doc.tree.undo()->BeginGroup("convert back", &doc.caret, 0);
  EXPECT_EQ(doc.Popup(linear, INPUT_TO_MATH_INPUT), 1);
  doc.tree.undo()->EndGroup(&doc.caret);
  ZElement* typeset = doc.paragraph->ChildAt(place);
  ASSERT_NE(typeset, nullptr);
  EXPECT_EQ(typeset->GetType(), ELEMENT_MATH_INPUT);
  EXPECT_EQ(typeset->IsActiveInput(), 0);
  EXPECT_EQ(doc.caret.Element(), typeset);
  // Comparing the records of the whole document covers mode, style, text and neighbours at once.
  EXPECT_EQ(doc.Records(), before);
  doc.tree.undo()->Undo(&doc.caret);
  // This middle state matters: the records before the first Undo already equal `before`, so the
  // last check alone would also pass if Undo did nothing.
  EXPECT_EQ(doc.Records(), asLinear);
  doc.tree.undo()->Undo(&doc.caret);
  EXPECT_EQ(doc.Records(), before);
}

// The command answers 1 in both cases, because it was run; only the text and the bell count tell a
// repair from a failure. In "sin(x;" the missing parenthesis goes in before the terminator, giving
// "sin(x);".
TEST(MathInput, RepairTakesTheRepairedTextOrRingsTheBell) {
  InputDoc doc("sin(x;");
  EXPECT_EQ(doc.Popup(doc.math, INPUT_REPAIR), 1);
  EXPECT_STREQ(doc.math->GetText().Chars(), "sin(x);");
  EXPECT_EQ(linear(doc.math->GetExpression()), "sin(x)");
  EXPECT_EQ(doc.boxes.bells, 0);
  InputDoc broken("x := := ;");
  // A copy of the characters taken before the command, so a later change to the region's text
  // cannot alter what it is compared with.
  const std::string kept = broken.math->GetText().Chars();
  EXPECT_EQ(broken.Popup(broken.math, INPUT_REPAIR), 1);
  EXPECT_STREQ(broken.math->GetText().Chars(), kept.c_str());
  EXPECT_EQ(broken.boxes.bells, 1);
}

TEST(MathInput, NewGroupsTakeTypesetInputWhenTheSettingIsOn) {
  ws_test_storage();
  ZHeadlessSettings settings;
  ZSettingsStore* saved = applicationServices().settings;
  // The settings store is reached through a global. The local one must be swapped out again before
  // this test returns, or later code would use a destroyed object; no fatal check stands between
  // the swap and the restore.
  applicationServices().settings = &settings;
  settings.SetInt("Worksheets", "Typeset Input", 1);
  // The setting is read while the group is being built: this group keeps its typeset region
  // although the setting is turned off before the checks run.
  ZExecGroup typeset(static_cast<const char*>(nullptr));
  settings.SetInt("Worksheets", "Typeset Input", 0);
  ZExecGroup linear(static_cast<const char*>(nullptr));
  applicationServices().settings = saved;
  const ZElement* input = typeset.ChildAt(0)->ChildAt(0);
  EXPECT_EQ(input->GetType(), ELEMENT_MATH_INPUT);
  EXPECT_EQ(input->IsActiveInput(), 1);
  EXPECT_EQ(input->IsEmpty(), 1);
  EXPECT_EQ(linear.ChildAt(0)->ChildAt(0)->GetType(), ELEMENT_INPUT_REGION);
}

TEST(MathInput, SelectedTextBecomesMathInput) {
  ParagraphDoc doc;
  ws_test_storage();
  ZParagraph* paragraph = doc.Add(PARA_NORMAL, {{NO_STYLE, "ab x+1 cd"}});
  ZText* text = doc.Text(paragraph, 0);
  EXPECT_EQ(text->ConvertSelection(CONVERT_TO_MATH_INPUT), 0);  // nothing selected
  // The end offset is exclusive. In "ab x+1 cd" the x is at 3 and the 1 at 5, so 3 to 6 selects
  // "x+1".
  text->SelectTextRange(3, 6);
  EXPECT_EQ(text->ConvertSelection(CONVERT_TO_MATH_INPUT), 1);
  // The text is split around the new region: the part before it, the region at index 1, and the
  // part after it.
  ASSERT_EQ(paragraph->ChildCount(), 3);
  auto* math = dynamic_cast<ZMathInput*>(paragraph->ChildAt(1));
  ASSERT_NE(math, nullptr);
  // No terminator is added: the region keeps exactly the selected characters, and they still
  // parse.
  EXPECT_STREQ(math->GetText().Chars(), "x+1");
  EXPECT_EQ(math->IsActiveInput(), 1);
  EXPECT_EQ(linear(math->GetExpression()), "x+1");
  EXPECT_EQ(doc.caret.Element(), math);
  EXPECT_EQ(doc.caret.Offset(), 0);
}

TEST(MathInput, RecordShowsTheParseOfItsText) {
  InputDoc doc("x:");
  const std::string written = recordsOf(doc.math);
  // `rfind` from position 0 tests for a prefix. The written expression follows the text and is
  // left out here; the next check covers it by reading the record and writing it again.
  EXPECT_EQ(written.rfind("{XPPEDIT 19 1 \"x:\" ", 0), 0u) << written;
  std::unique_ptr<ZElement> again = readRecord(written);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(recordsOf(again.get()), written);
  // The stored expression (x = y) does not match the text: the region shows the text's parse.
  std::unique_ptr<ZElement> mismatched = readRecord("{XPPEDIT 18 0 \"a+b;\" \"6#/%\\\"xG%\\\"yG\" }");
  auto* math = dynamic_cast<ZMathInput*>(mismatched.get());
  ASSERT_NE(math, nullptr);
  EXPECT_EQ(math->IsActiveInput(), 0);
  EXPECT_EQ(math->GetCharStyle(), CHAR_2D_COMMENT);
  EXPECT_EQ(linear(math->GetExpression()), "a+b");
  // An expression that cannot be read loses the element, not the rest of the file.
  EXPECT_EQ(readRecord("{XPPEDIT 19 1 \"x;\" \"\" }"), nullptr);
}

// Selects from b to c in a+b*c by points in the layout, then copies. The range covers the product,
// so the copy holds "b*c", without the terminator of the whole region.
TEST(MathInput, CopiedSelectionIsTheSelectedSubexpression) {
  InputDoc doc("a+b*c;");
  doc.Narrow(600);
  // The editor and the layout context must exist before the boxes can be looked up; the null check
  // guards the dereference of `ctx->lines` below.
  ASSERT_EQ(doc.math->EnsureEditor(), 1);
  FmtContext* ctx = doc.math->Context();
  ASSERT_NE(ctx, nullptr);
  BoxPlace b;
  BoxPlace c;
  ASSERT_TRUE(find_box(ctx->lines->root, 0, 0, leaf_named, "b", &b));
  ASSERT_TRUE(find_box(ctx->lines->root, 0, 0, leaf_named, "c", &c));
  // Aims at the middle of the leaf, so the hit lands on the letter itself and not on an edge
  // shared with its neighbour.
  FmtPosition* from = fmt_hit_test(ctx, nullptr, 0, b.x + b.box->width / 2, b.y + b.box->height / 2, false);
  FmtPosition* to = fmt_hit_test(ctx, nullptr, 0, c.x + c.box->width / 2, c.y + c.box->height / 2, false);
  doc.math->GetEditor()->SelectRange(from, to);
  // The caller owns both position lists. They are freed as soon as the range is set, so the
  // editor's selection must not depend on them.
  fmt_position_list_free(from);
  fmt_position_list_free(to);
  doc.math->GetEditor()->ShowSelection();
  doc.math->SetSelectionState(SELECTION_PARTIAL);
  // VISIT_SELECTED is what asks for the selection. The last check leaves it out and gets the whole
  // region, although the region is still marked as partly selected.
  const std::string copied = recordsOf(doc.math, VISIT_BEFORE | VISIT_AFTER | VISIT_SELECTED);
  std::unique_ptr<ZElement> pasted = readRecord(copied);
  auto* math = dynamic_cast<ZMathInput*>(pasted.get());
  ASSERT_NE(math, nullptr) << copied;
  EXPECT_STREQ(math->GetText().Chars(), "b*c") << copied;
  EXPECT_EQ(linear(math->GetExpression()), "b*c");
  // Not copying a selection: the whole region.
  EXPECT_NE(recordsOf(doc.math).find("\"a+b*c;\""), std::string::npos);
}

// ---- Math objects ----

// A worksheet whose kernel answers each query from a list.
class QuerySession : public ZDocument, public ZExecSession {
 public:
  int GetDocumentKind() const override { return DOCUMENT_SESSION; }
  int HasKernelLink() const override { return link; }
  int IsKernelIdle() override { return idle; }
  // The document is its own session, so a query sent through the document's session arrives in
  // `QueryText` below.
  ZExecSession* GetExecSession() override { return this; }
  // Logs the text exactly as it was asked and gives back the current `answer`, whatever the
  // question. The answer stays until a test replaces it.
  Dag QueryText(const char* text) override {
    queries.emplace_back(text);
    return answer;
  }
  void SubmitInput(ZKernelOutputSink*, const char*) override {}
  int IsReadLineWaiting() const override { return 0; }
  int ReadLineTakesHelp() const override { return 0; }
  void AnswerReadLine(const char*) override {}
  ZExecGroup* AnsweringGroup() const override { return nullptr; }
  void SetAnsweringGroup(ZExecGroup*) override {}
  int ReplacesOutput() const override { return 1; }
  int NewGroupAfterExecution() const override { return 0; }
  std::FILE* RedirectFile() const override { return nullptr; }
  void OpenHelpPage(const char*, const char*) override {}
  std::unique_ptr<ZElement> TakeStartGroup(ZElement*) override { return nullptr; }

  // A sheet starts linked and idle; a test clears one of these to block queries for that reason
  // alone.
  int link = 1;
  int idle = 1;
  // Null until a test sets it, which stands for a kernel that gives no answer.
  Dag answer;
  std::vector<std::string> queries;
};

struct ObjectSheet {
  // Declared before `device` because members are initialised in order of declaration and the
  // device's initialiser takes this pointer.
  QuerySession* const session = new QuerySession;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>(session);
  ZParagraph* paragraph = nullptr;

  ObjectSheet() {
    ws_test_storage();
    device->window = &window;
    device->SetSize(600, 400);
    window.view = &view;
    window.document = session;
    auto root = std::make_unique<ZSection>();
    // The section knows its document before the paragraph goes in. The paragraph pointer stays
    // valid when the root is moved into the session, since the move hands over the same object.
    root->SetDocument(session);
    paragraph = static_cast<ZParagraph*>(
        root->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL), nullptr, INSERT_AFTER));
    session->SetRoot(std::move(root));
  }
  ~ObjectSheet() {
    // The caret lets go while the document's elements still exist. The device is then dropped by
    // hand, while the window and view it was connected to are still alive.
    view.Caret()->Clear(0);
    device.reset();
  }
  // The paragraph takes ownership; the returned pointer is good for as long as the object stays in
  // it.
  ZMathObject* Add(const char* text) {
    return static_cast<ZMathObject*>(
        paragraph->InsertChild(std::make_unique<ZMathObject>(text), nullptr, INSERT_AFTER));
  }
};

TEST(MathObject, ExecutionAsksTheKernelAndShowsItsAnswer) {
  ObjectSheet sheet;
  ZMathObject* object = sheet.Add("int(x^2, x);");
  sheet.session->answer = parse("x^3/3;");
  EXPECT_EQ(object->Perform(CMD_ENTER, nullptr, nullptr), 1);
  // The kernel gets the text as typed, terminator included. The answer replaces only the
  // expression, so the question stays as the object's text.
  EXPECT_EQ(sheet.session->queries, std::vector<std::string>{"int(x^2, x);"});
  EXPECT_EQ(linear(object->GetExpression()), "x^3/3");
  EXPECT_STREQ(object->Text().Chars(), "int(x^2, x);");
  // No answer, or the empty sequence, fails and keeps the answer shown before.
  for (Dag nothing : {Dag(), ws_constants.null_expression}) {
    // Both values are tried with "x^3/3" already on show, which is what makes a cleared or
    // overwritten expression visible.
    sheet.session->answer = nothing;
    EXPECT_EQ(object->Perform(CMD_ENTER, nullptr, nullptr), 0);
    EXPECT_EQ(linear(object->GetExpression()), "x^3/3");
  }
  // An empty text succeeds without asking.
  ZMathObject* empty = sheet.Add("");
  EXPECT_EQ(empty->IsEmpty(), 1);
  EXPECT_EQ(empty->Perform(CMD_ENTER, nullptr, nullptr), 1);
  // One answered query and two failed ones make three; the empty object adds none. Unlike an empty
  // math input, it holds no placeholder expression.
  EXPECT_EQ(sheet.session->queries.size(), 3u);
  EXPECT_FALSE(empty->GetExpression());
}

TEST(MathObject, WithoutKernelLinkExecutionFailsAndChangesNothing) {
  ObjectSheet sheet;
  sheet.session->link = 0;
  // An answer is ready, so the failures below can come only from the missing link or the busy
  // kernel, not from an empty reply.
  sheet.session->answer = parse("2;");
  ZMathObject* object = sheet.Add("1+1;");
  EXPECT_EQ(object->Perform(CMD_ENTER, nullptr, nullptr), 0);
  // Nor while the kernel computes: the query would take the computation's replies.
  sheet.session->link = 1;
  sheet.session->idle = 0;
  EXPECT_EQ(object->Perform(CMD_ENTER, nullptr, nullptr), 0);
  // Checked once after both attempts: neither of them may reach the kernel, not even to have its
  // answer thrown away.
  EXPECT_TRUE(sheet.session->queries.empty());
  EXPECT_FALSE(object->GetExpression());
  // Nor in a document without any kernel connection.
  ParagraphDoc plain;
  ZParagraph* paragraph = plain.Add(PARA_NORMAL, {});
  ZElement* lone = paragraph->InsertChild(std::make_unique<ZMathObject>("1+1;"), nullptr, INSERT_AFTER);
  EXPECT_EQ(lone->Perform(CMD_ENTER, nullptr, nullptr), 0);
}

TEST(MathObject, RecordsKeepTextStyleAndExpression) {
  ws_test_storage();
  const std::string r5 = "{R5MATHOBJ \"%pi*2;\" 20 \"6#/%\\\"xG%\\\"yG\" }";
  std::unique_ptr<ZElement> object = readRecord(r5);
  auto* math = dynamic_cast<ZMathObject*>(object.get());
  ASSERT_NE(math, nullptr);
  EXPECT_STREQ(math->Text().Chars(), "%pi*2;");
  // Here the stored expression wins: the text is "%pi*2;" but the object shows x = y, where a math
  // input would show the parse of its text. An object's expression is a kernel answer, so its text
  // cannot stand in for it.
  EXPECT_EQ(linear(math->GetExpression()), "x = y");
  EXPECT_EQ(recordsOf(math), r5);
  // The older record: each '%' of the text was a '~'; it is written as the new one.
  std::unique_ptr<ZElement> old = readRecord("{MATHOBJ \"a%%b\" 20 \"6\\\"\" }");
  auto* older = dynamic_cast<ZMathObject*>(old.get());
  ASSERT_NE(older, nullptr);
  EXPECT_STREQ(older->Text().Chars(), "a~~b");
  EXPECT_EQ(older->GetType(), ELEMENT_MATH_OBJECT);
  // Only the tag and the text change on the way through; the style number and the expression field
  // are written as they were read.
  EXPECT_EQ(recordsOf(older), "{R5MATHOBJ \"a~~b\" 20 \"6\\\"\" }");
}

}  // namespace

// The structural editor of math regions: its messages, its history of states, replacements,
// deletions, global replacement and templates, and the complete-subexpression test it asks the
// formatter.
#include "worksheet/model/math_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "formatter/selection.h"
#include "kernel/parse/printer.h"
#include "tests/unit/wsmodel/math_fixture.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/math_output.h"

namespace {

void append(void* user, int c) { static_cast<std::string*>(user)->push_back(static_cast<char>(c)); }
void ignore(void*, const char*) {}
std::string linear(Dag dag) {
  std::string text;
  if (dag) print_linear(dag, append, ignore, 0, 0, &text);
  return text;
}

// A region that takes the editor's states in place, as a math input does.
class InPlaceMath : public ZMathOutput {
 public:
  InPlaceMath(Dag expression) : ZMathOutput(expression, CHAR_2D_INPUT) {}
  int TakesEditorStates() const override { return 1; }
  void SetFromExpression(Dag) override { ++toldNewExpression; }
  int toldNewExpression = 0;
};

// A shown document with one paragraph holding a region of the statement's expression.
template <typename Region>
struct EditorDoc : ParagraphDoc {
  ZParagraph* paragraph = nullptr;
  Region* math = nullptr;
  explicit EditorDoc(const char* statement) {
    ws_test_storage();
    auto made = std::make_unique<ZParagraph>(PARA_ORVEX_OUTPUT);
    made->InsertChild(std::make_unique<Region>(ZInputParser::ParseAll(statement)), nullptr, INSERT_AFTER);
    paragraph = static_cast<ZParagraph*>(tree.Add(tree.root, std::move(made)));
    math = static_cast<Region*>(paragraph->LastChild());
    Narrow(600);
  }
  ZMathEditor& Editor() { return *math->GetEditor(); }
  std::string Shown() { return linear(Editor().GetExpression()); }
  // The caret place at the middle of a leaf box, as a click puts it.
  FmtPosition* At(const char* leaf) {
    FmtContext* ctx = math->Context();
    BoxPlace place;
    EXPECT_TRUE(ctx != nullptr && find_box(ctx->lines->root, 0, 0, leaf_named, leaf, &place)) << leaf;
    return fmt_hit_test(ctx, nullptr, 0, place.x + place.box->width / 2, place.y + place.box->height / 2, false);
  }
  // The range from one leaf to another selected, as a drag selects it.
  void Select(const char* from, const char* to = nullptr) {
    FmtPosition* a = At(from);
    FmtPosition* b = At(to != nullptr ? to : from);
    Editor().SelectRange(a, b);
    fmt_position_list_free(a);
    fmt_position_list_free(b);
  }
  std::string Selected() { return linear(Editor().GetSelectedExpression()); }
  int Run(int code, const void* data = nullptr) { return Editor().ExecuteCommand(code, data); }
  std::string Error() {
    const char* text = Editor().GetErrorText();
    return text != nullptr ? text : "";
  }
};
using InPlaceDoc = EditorDoc<InPlaceMath>;

TEST(MathEditor, ConversionMessageQuotesAtMost25Characters) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Unable to convert \"\" to an expression"},
      {"abcdefghijklmnopqrstuvwxy", "Unable to convert \"abcdefghijklmnopqrstuvwxy\" to an expression"},
      {"abcdefghijklmnopqrstuvwxyz", "Unable to convert \"abcdefghijklmnopqrstuvwxy ...\" to an expression"},
      {"123456789012345678901234567890", "Unable to convert \"1234567890123456789012345 ...\" to an expression"},
  };
  for (const Case& c : cases) EXPECT_EQ(editorConversionMessage(c.text), c.message) << c.text;
}

// Every refusal leaves the history and the shown expression as they were.
TEST(MathEditor, EachRefusalHasItsMessage) {
  const std::string thirty = "a :=:= b :=:= c :=:= d :=:= ef";
  ASSERT_EQ(thirty.size(), 30u);
  struct Case {
    const char* statement;
    const char* from;  // the selection's ends; null: none
    const char* to;
    int code;
    const char* text;
    std::string message;
  } cases[] = {
      {"a+b+c;", nullptr, nullptr, EDITOR_UNDO, nullptr, "Nothing to undo"},
      {"a+b+c;", nullptr, nullptr, EDITOR_REDO, nullptr, "Nothing to redo"},
      {"a+b+c;", nullptr, nullptr, EDITOR_REPLACE_BY_TEXT, "x", "no selection to replace"},
      {"a+b+c;", nullptr, nullptr, EDITOR_DELETE, nullptr, "no selection to delete"},
      {"a+b+c;", "a", "c", EDITOR_DELETE, nullptr, "cannot delete entire expression"},
      {"a+b+c;", "a", "b", EDITOR_REPLACE_NAME_ALL, "x", "a name must be selected for global replacement"},
      {"a+b+c;", nullptr, nullptr, 4008, nullptr, "Unknown editor command"},
      {"a+b+c;", "b", nullptr, EDITOR_REPLACE_BY_TEXT, thirty.c_str(),
       "Unable to convert \"a :=:= b :=:= c :=:= d := ...\" to an expression"},
  };
  for (const Case& c : cases) {
    InPlaceDoc doc(c.statement);
    if (c.from != nullptr) doc.Select(c.from, c.to);
    const std::string before = doc.Shown();
    EXPECT_EQ(doc.Run(c.code, c.text), 0) << c.message;
    EXPECT_EQ(doc.Editor().GetErrorFlag(), 1) << c.message;
    EXPECT_EQ(doc.Error(), c.message);
    EXPECT_EQ(doc.Editor().StateCount(), 1) << c.message;
    EXPECT_EQ(doc.Shown(), before) << c.message;
    // The next command starts clean.
    EXPECT_EQ(doc.Run(EDITOR_CANCEL), 1) << c.message;
    EXPECT_EQ(doc.Editor().GetErrorText(), nullptr) << c.message;
  }
}

TEST(MathEditor, ReplaceUndoRedoAndALostRedo) {
  InPlaceDoc doc("a+b+c;");
  doc.Select("b");
  EXPECT_EQ(doc.Selected(), "b");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "y^2"), 1) << doc.Error();
  EXPECT_EQ(doc.Shown(), "a+y^2+c");
  EXPECT_EQ(linear(doc.math->GetExpression()), "a+y^2+c");  // the region shows the new state
  EXPECT_EQ(doc.Selected(), "y^2");
  EXPECT_EQ(doc.math->toldNewExpression, 1);
  EXPECT_EQ(doc.Editor().GetUpdateFlag(), 1);
  EXPECT_EQ(doc.Run(EDITOR_REDO), 0);
  EXPECT_EQ(doc.Error(), "Nothing to redo");

  ASSERT_EQ(doc.Run(EDITOR_UNDO), 1);
  EXPECT_EQ(doc.Shown(), "a+b+c");
  EXPECT_EQ(linear(doc.math->GetExpression()), "a+b+c");
  ASSERT_EQ(doc.Run(EDITOR_REDO), 1);
  EXPECT_EQ(linear(doc.math->GetExpression()), "a+y^2+c");
  ASSERT_EQ(doc.Run(EDITOR_UNDO), 1);

  // An edit after the undo: the first edit can no longer be redone.
  doc.Select("c");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "z"), 1) << doc.Error();
  EXPECT_EQ(doc.Shown(), "a+b+z");
  EXPECT_EQ(doc.Editor().StateCount(), 2);
  EXPECT_EQ(doc.Run(EDITOR_REDO), 0);
  ASSERT_EQ(doc.Run(EDITOR_UNDO), 1);
  EXPECT_EQ(doc.Shown(), "a+b+c");
  EXPECT_EQ(doc.Run(EDITOR_UNDO), 0);
  EXPECT_EQ(doc.Error(), "Nothing to undo");
}

TEST(MathEditor, DeleteAndReplaceByAnExpression) {
  InPlaceDoc doc("a+b+c;");
  doc.Select("b");
  ASSERT_EQ(doc.Run(EDITOR_DELETE), 1) << doc.Error();
  EXPECT_EQ(doc.Shown(), "a+c");
  EXPECT_EQ(doc.Editor().HasSelection(), 0);  // a caret place where b was

  doc.Select("c");
  const Dag value = ZInputParser::ParseAll("sin(t);");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_DAG, &value), 1) << doc.Error();
  ws_reset_names();  // the region holds its own copy
  EXPECT_EQ(doc.Shown(), "a+sin(t)");
  EXPECT_EQ(doc.Editor().StateCount(), 3);
}

TEST(MathEditor, ATrailingColonIsRememberedForACompleteSelection) {
  InPlaceDoc doc("a+b+c;");
  doc.Select("a", "c");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "x+1:"), 1) << doc.Error();
  EXPECT_EQ(doc.Shown(), "x+1");
  EXPECT_EQ(doc.math->EndsWithColon(), 1);
  doc.Select("x", "1");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "y"), 1) << doc.Error();
  EXPECT_EQ(doc.math->EndsWithColon(), 0);
}

TEST(MathEditor, GlobalReplacementOfAName) {
  InPlaceDoc doc("x*y+x^2;");
  doc.Select("y");
  ASSERT_EQ(doc.Editor().IsNameSelected(), 1);
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_NAME_ALL, "x"), 1) << doc.Error();
  doc.Select("x");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_NAME_ALL, "(1+t)"), 1) << doc.Error();
  EXPECT_EQ(doc.Shown(), "(1+t)*(1+t)+(1+t)^2");
  EXPECT_EQ(doc.Editor().StateCount(), 3);
}

TEST(MathEditor, Templates) {
  struct Case {
    const char* statement;
    const char* selected;  // null: no selection
    const char* pattern;
    const char* shown;
    const char* selectedAfter;  // "" when only a caret place remains
  } cases[] = {
      // Without "%s" and "%c": inserted unchanged, the selection at its start.
      {"a+b;", "b", "f(u, v)", "a+f(u,v)", "f(u,v)"},
      {"a+b;", "b", "sqrt(%s)", "a+sqrt(b)", "sqrt(b)"},
      // The caret goes where "%c" was.
      {"a+b;", "b", "%s+%c", "a+b", ""},
      // With no selection "%s" and "%c" stand for nothing and the template is inserted.
      {"a+b;", nullptr, "[%s, 2]", "a+b, [2]", "[2]"},
  };
  for (const Case& c : cases) {
    InPlaceDoc doc(c.statement);
    if (c.selected != nullptr) doc.Select(c.selected);
    ASSERT_EQ(doc.Run(EDITOR_INSERT_TEMPLATE, c.pattern), 1) << c.pattern << ": " << doc.Error();
    EXPECT_EQ(doc.Shown(), c.shown) << c.pattern;
    EXPECT_EQ(doc.Selected(), c.selectedAfter) << c.pattern;
    EXPECT_EQ(doc.Editor().StateCount(), 2) << c.pattern;  // one history entry
  }
}

TEST(MathEditor, PlaceholdersAreVisitedInTurn) {
  InPlaceDoc doc("f(a, b);");
  doc.Select("a");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "%?+%?"), 1) << doc.Error();
  ASSERT_EQ(doc.Editor().MoveSelection(EDITOR_NEXT_PLACEHOLDER, 1, nullptr), 1);
  EXPECT_EQ(doc.Editor().IsSelectionPlaceholder(), 1);
  const FmtSelection first = *doc.Editor().GetSelection();
  ASSERT_EQ(doc.Editor().MoveSelection(EDITOR_NEXT_PLACEHOLDER, 1, nullptr), 1);
  EXPECT_NE(doc.Editor().GetSelection()->last, first.last);
  EXPECT_EQ(doc.Editor().MoveSelection(EDITOR_NEXT_PLACEHOLDER, 1, nullptr), 0);
  EXPECT_EQ(doc.Editor().MoveSelection(EDITOR_PREVIOUS_PLACEHOLDER, 0, nullptr), 1);
}

// Two terms of three moved to a place: one history entry; a place inside the selection or a
// complete selection moves nothing.
TEST(MathEditor, MovingASelectionToAPlace) {
  InPlaceDoc doc("a+b+c;");
  doc.Select("a", "b");
  ASSERT_EQ(doc.Editor().IsSelectionComplete(), 0);
  FmtPosition* inside = doc.At("b");
  EXPECT_EQ(doc.Run(EDITOR_MOVE_SELECTION, inside), 1);
  fmt_position_list_free(inside);
  EXPECT_EQ(doc.Editor().StateCount(), 1);
  FmtPosition* at = doc.At("c");
  EXPECT_EQ(doc.Run(EDITOR_MOVE_SELECTION, at), 1) << doc.Error();
  fmt_position_list_free(at);
  EXPECT_EQ(doc.Shown(), "c+a+b");
  EXPECT_EQ(doc.Editor().StateCount(), 2);
  doc.Select("c");
  at = doc.At("b");
  EXPECT_EQ(doc.Run(EDITOR_MOVE_SELECTION, at), 1);
  fmt_position_list_free(at);
  EXPECT_EQ(doc.Editor().StateCount(), 2);
}

// An output region is not changed: every new state goes into new input after its group.
TEST(MathEditor, AnOutputRegionCopiesEditsIntoNewInput) {
  struct OutputMath : ZMathOutput {
    explicit OutputMath(Dag expression) : ZMathOutput(expression, CHAR_2D_OUTPUT) {}
  };
  EditorDoc<OutputMath> doc("a+b+c;");
  doc.Select("b");
  ASSERT_EQ(doc.Run(EDITOR_REPLACE_BY_TEXT, "y"), 1) << doc.Error();
  EXPECT_EQ(linear(doc.math->GetExpression()), "a+b+c");
  EXPECT_EQ(doc.Editor().StateCount(), 2);
  EXPECT_EQ(doc.Editor().CurrentIndex(), 0);
  ZElement* root = doc.tree.root;
  ASSERT_EQ(root->ChildCount(), 2);
  ZElement* group = root->ChildAt(1);
  EXPECT_EQ(group->GetType(), ELEMENT_EXEC_GROUP);
  ZElement* input = group->FirstLeaf();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->GetType(), ELEMENT_INPUT_REGION);
  EXPECT_EQ(std::string(input->GetTextChars(), static_cast<std::size_t>(input->GetTextLength())), "a+y+c;");
}

// The math context bar's commands: the entry's text stands in for a missing one, an empty one
// deletes, "?" asks for help, and a failure is shown in an error box.
TEST(MathEditor, ContextBarCommandsThroughTheRegion) {
  InPlaceDoc doc("a+b+c;");
  setMessageBoxes(&doc.boxes);
  ZRecordingBar& bar = doc.tree.doc.window.bar;
  auto perform = [&](int code, const char* text = nullptr) {
    return doc.math->Perform(CMD_MATH_EDITOR_OPERATION, &code, const_cast<char*>(text));
  };
  doc.Select("b");
  // Nothing typed: replace is the region's Enter, which an output region leaves to its group.
  bar.entry = "q";
  EXPECT_EQ(perform(EDITOR_REPLACE_BY_TEXT), 0);
  EXPECT_EQ(perform(EDITOR_APPLY_ENTRY), 1);
  EXPECT_EQ(doc.Shown(), "a+b+c");

  doc.math->ApplyContextBarText("q");
  EXPECT_EQ(perform(EDITOR_APPLY_ENTRY), 1);
  EXPECT_EQ(doc.Shown(), "a+q+c");
  EXPECT_EQ(bar.entry, "");
  EXPECT_EQ(doc.math->IsEntryModified(), 0);

  // An empty entry deletes the selection.
  doc.Select("q");
  doc.math->ApplyContextBarText("");
  EXPECT_EQ(perform(EDITOR_REPLACE_BY_TEXT), 1);
  EXPECT_EQ(doc.Shown(), "a+c");

  // Help and cancel change nothing and empty the entry.
  doc.Select("c");
  for (int code : {EDITOR_REPLACE_BY_TEXT, EDITOR_CANCEL}) {
    bar.entry = "?sin";
    doc.math->ApplyContextBarText("?sin");
    EXPECT_EQ(perform(code), 1);
    EXPECT_EQ(bar.entry, "");
    EXPECT_EQ(doc.math->IsEntryModified(), 0);
  }
  EXPECT_EQ(doc.Editor().StateCount(), 3);

  // A refusal: the editor's message in an error box, nothing changed.
  doc.math->ApplyContextBarText("z");
  bar.entry = "z";
  EXPECT_EQ(perform(EDITOR_REPLACE_NAME_ALL, nullptr), 1);
  EXPECT_EQ(doc.Shown(), "a+z");
  doc.Select("a", "z");
  EXPECT_EQ(perform(EDITOR_DELETE), 1);
  setMessageBoxes(nullptr);
  ASSERT_EQ(doc.boxes.shown.size(), 1u);
  EXPECT_EQ(doc.boxes.shown[0].kind, "error");
  EXPECT_EQ(doc.boxes.shown[0].text, "cannot delete entire expression");
  EXPECT_EQ(doc.Shown(), "a+z");
}

// ---- The formatter's complete-subexpression test ----

FmtSelection selectionOf(std::initializer_list<int> path, int first, int last) {
  FmtSelection s{};
  for (int i : path) fmt_vector_push(&s.path, i);
  s.is_range = 1;
  s.first = first;
  s.last = last;
  return s;
}

TEST(MathEditor, CompleteSubexpressions) {
  ws_test_storage();
  // EXPSEQ(SUM(a, 1, b, 1, c, 1))
  const Dag display = ZInputParser::ParseAll("a+b+c, d;");
  ASSERT_EQ(display.type(), EXPSEQ);
  struct Case {
    std::initializer_list<int> path;
    int first, last;
    bool complete, whole;
    const char* what;
  } cases[] = {
      {{}, 1, 2, true, true, "the whole display"},
      {{}, 1, 1, true, false, "the whole sum"},
      {{1}, 1, 6, true, false, "every term of the sum"},
      {{1}, 0, -1, true, false, "the sum by its path"},
      {{1}, 3, 4, true, false, "one term with its coefficient"},
      {{1}, 3, 3, true, false, "one term"},
      {{1}, 1, 4, false, false, "two terms of three"},
      {{1}, 2, 5, false, false, "two terms across their pairs"},
      {{1}, 5, 9, false, false, "past the end"},
  };
  for (const Case& c : cases) {
    FmtEditState state{};
    state.expression = display;
    state.selection = selectionOf(c.path, c.first, c.last);
    EXPECT_EQ(fmt_selection_is_complete(&state), c.complete) << c.what;
    EXPECT_EQ(fmt_selection_is_whole(&state), c.whole) << c.what;
    fmt_selection_release(&state.selection);
  }
}

}  // namespace

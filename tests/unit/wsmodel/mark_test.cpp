// Marks: the end of an element, moves by code, the elements told when a mark leaves, positions,
// relocation after a re-layout and the MARK record.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/line_fixture.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"

namespace {

// A view mark that records the points it is sent to instead of going there.
class PointRecorder : public ZViewMark {
 public:
  using ZViewMark::ZViewMark;
  void MoveToPoint(int x, int y, int) override { points.push_back({x, y}); }
  std::vector<ZPoint> points;
};

class InputLeaf : public TypedLeaf<ELEMENT_INPUT_REGION> {
 public:
  int IsActiveInput() const override { return 1; }
};

std::string markRecord(const ZMark& mark) {
  ZOutStream out;
  out.OpenBuffer(nullptr, 0);
  mark.Write(out);
  char* text = nullptr;
  std::size_t length = 0;
  out.GetContents(&text, &length);
  std::string record(text, length);
  delete[] text;
  return record;
}

TEST(Mark, SetToEnd) {
  OwnedTree tree;
  ZElement* first = tree.Add(tree.root, std::make_unique<TestSection>("first"));
  tree.AddParagraph(first, "p", {"ab", "hello"});
  ZElement* buttons = tree.Add(tree.root, std::make_unique<TestParagraph>("buttons"));
  ZElement* leading = tree.Add(buttons, std::make_unique<ButtonLeaf>());
  ZElement* tail = tree.Add(buttons, std::make_unique<TestText>("tail"));
  ZElement* trailing = tree.Add(buttons, std::make_unique<ButtonLeaf>());
  ZElement* math = tree.Add(tree.AddParagraph(tree.root, "m", {}), std::make_unique<TypedLeaf<ELEMENT_MATH_OUTPUT>>());
  auto* collapsed = static_cast<TestSection*>(tree.Add(tree.root, std::make_unique<TestSection>("collapsed")));
  tree.AddParagraph(collapsed, "inside", {"hidden"});
  collapsed->collapsed = 1;
  ZElement* hello = first->ChildAt(0)->ChildAt(1);
  struct Case {
    const char* what;
    ZElement* element;
    ZElement* expected;
    int offset;
  } cases[] = {
      {"a section ending in text: the text at its length", first, hello, 5},
      {"a button before another element: that element", leading, tail, 0},
      {"a trailing button: the button itself", trailing, trailing, 0},
      {"math output: its end", math, math, MARK_MATH_END},
      {"a collapsed section: no descent", collapsed, collapsed, 0},
      {"the root: down to its collapsed last section", tree.root, collapsed, 0},
  };
  for (const Case& c : cases) {
    ZMark mark(&tree.doc.document);
    mark.SetToEnd(c.element, 0);
    EXPECT_EQ(mark.Element(), c.expected) << c.what;
    EXPECT_EQ(mark.Offset(), c.offset) << c.what;
  }
  ZMark mark(&tree.doc.document);
  mark.Set(hello, 1);
  mark.MoveToEnd(0);  // its own element's end
  EXPECT_EQ(mark.Offset(), 5);
}

TEST(Mark, ElementsHearWhenAMarkLeaves) {
  CharRun run("abcd");
  CharRun other("xy");
  {
    ZViewMark mark;
    mark.Set(&run, 2);
    mark.Set(&run, 3);      // the same element hears it too
    mark.Set(&other, 1);
    mark.Clear(0);          // unannounced
    mark.Set(&run, 4);
  }                         // the destructor clears with notice
  EXPECT_EQ(run.left, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(other.left, std::vector<int>{});
}

TEST(Mark, Moves) {
  LinedTree tree;
  LinedParagraph* top = tree.AddLines(tree.root, {{"abcd", 0}});
  auto* section = static_cast<TestSection*>(tree.Add(tree.root, std::make_unique<TestSection>("s")));
  LinedParagraph* inner = tree.AddLines(section, {{"efgh", 0}});
  ZElement* input = tree.Add(tree.root, std::make_unique<InputLeaf>());
  ZHeadlessMessageBoxes boxes;
  setBellBoxes(&boxes);
  struct Case {
    const char* what;
    ZElement* element;
    int code;
    ZElement* expected;         // where the mark is set, or null when it goes to a point
    std::vector<ZPoint> points;  // where it was sent
    int bells;
  } cases[] = {
      {"leave the element: onto its parent", tree.Run(inner, 0), MOVE_TO_PARENT, inner, {}, 0},
      {"leave the element under the root: the document's start", top, MOVE_TO_PARENT, nullptr, {{0, 0}}, 0},
      {"nothing", tree.Run(top, 0), MOVE_NOTHING, tree.Run(top, 0), {}, 0},
      {"the next input region", tree.Run(top, 0), MOVE_NEXT_INPUT, input, {}, 0},
      {"no input region before: the bell", tree.Run(top, 0), MOVE_PREVIOUS_INPUT, tree.Run(top, 0), {}, 1},
      {"the end of the line, by the document", tree.Run(top, 0), MOVE_LINE_END, nullptr, {{FAR_COORDINATE, 0}}, 0},
  };
  for (const Case& c : cases) {
    PointRecorder mark(&tree.doc.document);
    mark.Set(c.element, 1);
    boxes.bells = 0;
    mark.Move(c.code);
    EXPECT_EQ(mark.points.size(), c.points.size()) << c.what;
    for (size_t i = 0; i < c.points.size() && i < mark.points.size(); ++i) {
      EXPECT_EQ(mark.points[i].x, c.points[i].x) << c.what;
      EXPECT_EQ(mark.points[i].y, c.points[i].y) << c.what;
    }
    if (c.expected != nullptr) {
      EXPECT_EQ(mark.Element(), c.expected) << c.what;
    }
    EXPECT_EQ(boxes.bells, c.bells) << c.what;
  }
  setBellBoxes(nullptr);
}

TEST(Mark, HorizontalMovesSetTheColumnAndVerticalOnesKeepIt) {
  LinedTree tree;
  LinedParagraph* p = tree.AddLines(tree.root, {{"abcd", 0}, {"efgh", 1}, {"ijkl", 2}});
  ZViewMark mark(&tree.doc.document);
  mark.MoveToPoint(13, 1, 1);  // nearest between b and c, 12 from the left
  EXPECT_EQ(mark.Element(), tree.Run(p, 0));
  EXPECT_EQ(mark.Offset(), 2);
  EXPECT_EQ(mark.column, 12);
  mark.column = 7;
  mark.Move(MOVE_LINE_START);
  EXPECT_EQ(mark.column, 0);  // to the point (0, the mark's y), the column follows
  mark.MoveToPoint(20, 13, 0);
  mark.column = 18;
  mark.Move(MOVE_PAGE_DOWN);  // a vertical move keeps the column it aimed at
  EXPECT_EQ(mark.column, 18);
}

TEST(Mark, RelocatedMarkFindsTheElementUnderItsPointAfterARelayout) {
  LinedTree tree;
  LinedParagraph* first = tree.AddLines(tree.root, {{"aaaa", 0}});
  LinedParagraph* second = tree.AddLines(tree.root, {{"bbbb", 0}, {"cccc", 1}});
  ZViewMark mark(&tree.doc.document);
  mark.Set(tree.Run(second, 1), 1);
  EXPECT_EQ(mark.GetRect().y, 24);
  mark.Relocate();  // remembers (6, 30)
  EXPECT_EQ(mark.GetSettledElement(), nullptr);
  EXPECT_EQ(mark.Element(), nullptr);
  // A paragraph one line high before the others moves them down by a line.
  tree.AddLines(tree.root, {{"zzzz", 0}}, first, INSERT_BEFORE);
  EXPECT_EQ(mark.GetElement(), tree.Run(second, 0));
  EXPECT_EQ(mark.Offset(), 1);
  EXPECT_EQ(mark.GetSettledElement(), tree.Run(second, 0));
  EXPECT_EQ(mark.GetRect().y, 24);
}

TEST(Mark, Positions) {
  LinedTree tree;
  LinedParagraph* p = tree.AddLines(tree.root, {{"abcdef", 0}});
  ZPositionHandle handle;
  ZMark empty(&tree.doc.document);
  EXPECT_EQ(empty.MakePosition(&handle, 1), 0);
  EXPECT_TRUE(handle.IsEmpty());
  ZCaret caret(&tree.doc.document);
  caret.Set(tree.Run(p, 0), 3);
  EXPECT_EQ(caret.MakePosition(&handle, 1), 1);
  ASSERT_FALSE(handle.IsEmpty());
  EXPECT_EQ(static_cast<ZTreePosition*>(handle.Get())->MadeByCaret(), 1);
  ZViewMark restored(&tree.doc.document);
  restored.SetFromPosition(handle);
  EXPECT_EQ(restored.Element(), tree.Run(p, 0));
  EXPECT_EQ(restored.Offset(), 3);
  restored.SetFromPosition(ZPositionHandle());  // nothing to go to: the mark stays
  EXPECT_EQ(restored.Offset(), 3);
}

// The second child of the first paragraph of the second section, and a root of three children.
struct RecordTree : OwnedTree {
  ZElement* text;
  RecordTree() {
    Add(root, std::make_unique<TestSection>("s0"));
    ZElement* second = Add(root, std::make_unique<TestSection>("s1"));
    text = AddParagraph(second, "p", {"ab", "hello"})->ChildAt(1);
    Add(root, std::make_unique<TestSection>("s2"));
  }
};

TEST(Mark, RecordWritesThePathFromTheRoot) {
  RecordTree tree;
  ZMark caret(tree.text, 3);
  EXPECT_EQ(markRecord(caret), "{MARK \"1 0 1\" 3 }");
  EXPECT_EQ(markRecord(ZMark(tree.root, 0)), "{MARK \"\" 0 }");
  EXPECT_EQ(markRecord(ZMark(&tree.doc.document)), "{MARK \"\" 0 }");
}

TEST(Mark, RecordReads) {
  RecordTree tree;
  ZElement* unchanged = tree.root->ChildAt(2);
  EXPECT_FALSE(hasFailed());
  struct Case {
    const char* record;
    int answer;
    ZElement* element;
    int offset;
    bool failed;  // the failure flag afterwards
  } cases[] = {
      {"{MARK \"1 0 1\" 3 }", 1, tree.text, 3, false},
      {"{MARK \"\" 7 }", 1, tree.root->ChildAt(0), 7, false},  // an empty path reads as 0
      {"{MARK \"1 0 1\" 99 }", 1, tree.text, 5, false},       // a text offset stays in the text
      {"{MARK \"1 0 1\" 2 \"more\" {X 1 } }", 1, tree.text, 2, false},  // the rest is skipped
      {"{VIEWOPTS 1 2 }", 0, unchanged, 4, false},              // not a mark
      {"{MARK \"9\" 0 }", 0, unchanged, 4, true},               // no root child 9
      {"{MARK \"1 0 1 0\" 0 }", 0, unchanged, 4, true},         // below a leaf
      {"{MARK \"1 x\" 0 }", 0, unchanged, 4, true},
      {"{MARK \"1  0\" 0 }", 0, unchanged, 4, true},
      {"{MARK \"1\" zz }", 0, unchanged, 4, true},
  };
  for (const Case& c : cases) {
    ZInStream in;
    const std::string text = std::string(c.record) + "{NEXT }";
    in.OpenBuffer(text.data(), text.size());
    ZMark mark(&tree.doc.document);
    mark.Set(unchanged, 4);
    EXPECT_EQ(mark.Read(in), c.answer) << c.record;
    EXPECT_EQ(mark.Element(), c.element) << c.record;
    EXPECT_EQ(mark.Offset(), c.offset) << c.record;
    EXPECT_EQ(hasFailed(), c.failed) << c.record;
    ZString next;
    in.ReadWord(next);
    EXPECT_STREQ(next.Chars(), "{NEXT") << c.record;  // the whole record was consumed
  }
}

}  // namespace

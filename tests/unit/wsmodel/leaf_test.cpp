// Leaves: the caret by x, the delete command, layout without a parent and caret moves.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/plot_services.h"

namespace {

// Leaves are built by hand, either alone or inside a TestParagraph that owns them, and then asked
// directly for marks, positions, painting, commands and moves. Results are read from what the call
// leaves behind: the recording caret, the position handle, the device trace, the bell count or the
// paragraph's own record of moves.
TEST(Leaf, PlaceMarkAtXByHalves) {
  struct Case {
    int width, x, offset;
  } cases[] = {{10, 4, 0}, {10, 5, 2}, {10, 9, 2}, {11, 5, 0}, {0, 0, 2}};
  // A point goes to the end once twice x reaches the width: 5 of 10 gives offset 2, but 5 of 11
  // gives 0. Zero width therefore always gives 2.
  for (const Case& c : cases) {
    TestText leaf("t", c.width);
    ZRecordingCaret mark;
    leaf.PlaceMarkAtX(&mark, c.x, 0, 0);
    EXPECT_EQ(mark.Offset(), c.offset) << c.width << " " << c.x;
  }
}

TEST(Leaf, PositionsAndPaint) {
  ZFixedPlotElement plot(ELEMENT_INLINE_PLOT, ZExtent{30, 20, 15});
  ZBox box;
  int flows = 0, breaks = 0;
  plot.MeasureInLine(&box, &flows, &breaks);
  ZPositionHandle h;
  EXPECT_EQ(plot.PositionAtPoint(29, 0, &h), 0);  // within the measured width
  EXPECT_TRUE(h.IsEmpty());
  EXPECT_EQ(plot.PositionAtPoint(30, 0, &h), 1);
  auto* whole = dynamic_cast<ZLeafOffsetPosition*>(h.Get());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->IsWhole(), 1);
  plot.NewTreePosition(&h, 0);
  EXPECT_EQ(h->GetKind(), INDEX_LEAF);
  // The handle still holds the tree position here, so being empty afterwards shows that the call
  // clears it.
  plot.NewOffsetPosition(&h, 1, 0);  // unselected
  EXPECT_TRUE(h.IsEmpty());

  TestDevice device(new ZDocument);
  plot.Paint(&device, ZPoint{5, 40});
  // The baseline is at y 40 and the ascent is 15, so the box starts at 25.
  EXPECT_EQ(device.Trace(), "fill 5,25 30x20 ffffff/0 p0\nline 5,40 35,40 w0\n");
}

TEST(Leaf, DeleteCommand) {
  TestParagraph paragraph("p");
  ZElement* leaf = paragraph.InsertChild(std::make_unique<TestText>("t"), nullptr, 2);
  ZHeadlessMessageBoxes boxes;
  setBellBoxes(&boxes);
  // Without a request the command still counts as handled, but it rings the bell and deletes
  // nothing, just as a refusing request does.
  EXPECT_EQ(leaf->Perform(CMD_DELETE, nullptr, nullptr), 1);
  ZDeleteRequest refuse{1};
  EXPECT_EQ(leaf->Perform(CMD_DELETE, &refuse, nullptr), 1);
  EXPECT_EQ(boxes.bells, 2);
  EXPECT_EQ(paragraph.ChildCount(), 1);
  EXPECT_EQ(leaf->Perform(CMD_ENTER, nullptr, nullptr), 0);
  ZDeleteRequest go{0};
  EXPECT_EQ(leaf->Perform(CMD_DELETE, &go, nullptr), 1);
  EXPECT_EQ(paragraph.ChildCount(), 0);
  // The boxes are a local object, so the global pointer to them must be dropped before the test
  // returns.
  setBellBoxes(nullptr);
}

TEST(Leaf, LayoutAndMovesGoToTheParagraph) {
  TestText loose("t");
  loose.Layout(nullptr);  // no parent: nothing happens
  TestParagraph paragraph("p");
  ZElement* leaf = paragraph.InsertChild(std::make_unique<TestText>("t"), nullptr, 2);
  ZRecordingCaret mark;
  EXPECT_EQ(leaf->MoveMark(&mark, 18, nullptr, 0), 1);
  EXPECT_EQ(mark.Element(), leaf);
  EXPECT_EQ(mark.Offset(), 0);
  EXPECT_EQ(leaf->MoveMark(&mark, 19, nullptr, 0), 1);
  EXPECT_EQ(mark.Offset(), 2);
  EXPECT_EQ(paragraph.moves, 0);
  // Unlike 18 and 19, which the leaf settles itself, this code is handed to the parent.
  leaf->MoveMark(&mark, 5, nullptr, 0);
  EXPECT_EQ(paragraph.moves, 1);
  EXPECT_EQ(paragraph.lastMoveChild, leaf);
  EXPECT_EQ(paragraph.lastMoveIndex, -1);
}

TEST(Leaf, KindAndMarkRectangle) {
  TestParagraph paragraph("p");
  auto* leaf = static_cast<ZLeafElement*>(paragraph.InsertChild(std::make_unique<TestText>("t"), nullptr, 2));
  auto* second = static_cast<ZLeafElement*>(paragraph.InsertChild(std::make_unique<TestText>("u"), nullptr, 2));
  leaf->AddToLine(0, ZBox{});
  second->AddToLine(1, ZBox{});
  EXPECT_EQ(second->PlaceInLine(), 1);
  ZRecordingCaret mark;
  second->GetMarkRect(&mark);
  EXPECT_EQ(mark.rect.x, 10);
  EXPECT_EQ(mark.placeInLine, 1);
  EXPECT_EQ(leaf->IsLeaf(), 1);
  // Minus one tells a leaf from a container without children, which answers 0.
  EXPECT_EQ(leaf->ChildCount(), -1);
  EXPECT_EQ(leaf->IsEmpty(), 0);
  EXPECT_EQ(leaf->IsFlowElement(), 1);
}

}  // namespace

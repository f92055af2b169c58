// Leaves: the caret by x, the delete command, layout without a parent and caret moves.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/tree_fixture.h"

namespace {

TEST(Leaf, PlaceMarkAtXByHalves) {
  struct Case {
    int width, x, offset;
  } cases[] = {{10, 4, 0}, {10, 5, 2}, {10, 9, 2}, {11, 5, 0}, {0, 0, 2}};
  for (const Case& c : cases) {
    TestText leaf("t", c.width);
    ZRecordingCaret mark;
    leaf.PlaceMarkAtX(&mark, c.x);
    EXPECT_EQ(mark.Offset(), c.offset) << c.width << " " << c.x;
  }
}

TEST(Leaf, DeleteCommand) {
  TestParagraph paragraph("p");
  ZElement* leaf = paragraph.InsertChild(std::make_unique<TestText>("t"), nullptr, 2);
  ZHeadlessMessageBoxes boxes;
  setBellBoxes(&boxes);
  EXPECT_EQ(leaf->Perform(CMD_DELETE, nullptr, nullptr), 1);
  ZDeleteRequest refuse{1};
  EXPECT_EQ(leaf->Perform(CMD_DELETE, &refuse, nullptr), 1);
  EXPECT_EQ(boxes.bells, 2);
  EXPECT_EQ(paragraph.ChildCount(), 1);
  EXPECT_EQ(leaf->Perform(CMD_ENTER, nullptr, nullptr), 0);
  ZDeleteRequest go{0};
  EXPECT_EQ(leaf->Perform(CMD_DELETE, &go, nullptr), 1);
  EXPECT_EQ(paragraph.ChildCount(), 0);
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
  leaf->MoveMark(&mark, 5, nullptr, 0);
  EXPECT_EQ(paragraph.moves, 1);
  EXPECT_EQ(paragraph.lastMoveChild, leaf);
  EXPECT_EQ(paragraph.lastMoveIndex, -1);
}

TEST(Leaf, KindAndMarkRectangle) {
  TestParagraph paragraph("p");
  auto* leaf = static_cast<ZLeafElement*>(paragraph.InsertChild(std::make_unique<TestText>("t"), nullptr, 2));
  auto* second = static_cast<ZLeafElement*>(paragraph.InsertChild(std::make_unique<TestText>("u"), nullptr, 2));
  leaf->AddToLine(nullptr, nullptr);
  second->AddToLine(nullptr, nullptr);
  EXPECT_EQ(second->PlaceInLine(), 1);
  ZRecordingCaret mark;
  second->GetMarkRect(&mark);
  EXPECT_EQ(mark.rect.x, 10);
  EXPECT_EQ(mark.placeInLine, 1);
  EXPECT_EQ(leaf->IsLeaf(), 1);
  EXPECT_EQ(leaf->ChildCount(), -1);
  EXPECT_EQ(leaf->IsEmpty(), 0);
  EXPECT_EQ(leaf->IsFlowElement(), 1);
}

}  // namespace

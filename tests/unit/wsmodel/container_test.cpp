// Containers: insertion modes and places, deletion with emptied sections, the document end,
// replacement, joins, moves, hit testing and resizing.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/tree_fixture.h"

namespace {

// Checks that a container keeps its child list, the records of each child's place, and the undo
// history in step as children come and go. InsertChild takes ownership and hands back a plain
// pointer, which the tests compare later. ShownRoot supplies a root in a test document with an
// undo group already open, and paragraphs of fixed size make every position a sum that can be
// worked out by hand. Tests about structure alone use bare sections and groups.
class DocumentEnd : public TestContainer<ELEMENT_DOCUMENT_END> {};

// A paragraph that measures as a fixed size.
class SizedParagraph : public TestParagraph {
 public:
  SizedParagraph(std::string name, int w, int h) : TestParagraph(std::move(name)), w_(w), h_(h) {}
  void Measure(ZRect* out, int) override {
    width_ = w_;
    height_ = h_;
    *out = ZRect{0, 0, w_, h_};
    // Clearing the marks makes the paragraph count as laid out, just as a real measuring pass
    // would.
    ClearFlags(LAYOUT_BOTH);
  }
  void Layout(ZRect* out) override { Measure(out, 0); }

 private:
  int w_, h_;
};

// The document is declared before the root, so the root is destroyed first, while the plain
// document pointer it holds is still valid. The undo group stays open on purpose: the tests read
// their changes from the open group.
struct ShownRoot {
  TestDocument doc;
  std::unique_ptr<TestSection> root = std::make_unique<TestSection>("root");
  explicit ShownRoot(bool shown = true) {
    root->document = &doc.document;
    doc.Show(shown);
    // Starts the root without layout marks, so that a mark seen later comes from the operation
    // under test. A marked root would also ignore ChildResized.
    root->ClearFlags(LAYOUT_BOTH);
    doc.document.GetUndoList()->BeginGroup("test", nullptr, 0);
  }
  // With no reference the default mode appends, which the tests use to stack children from top to
  // bottom.
  ZElement* Add(const char* name, int height, ZElement* reference = nullptr, int mode = INSERT_AFTER) {
    return root->InsertChild(std::make_unique<SizedParagraph>(name, 100, height), reference, mode);
  }
};

TEST(Container, InsertModesAndPlaces) {
  ShownRoot t;
  ZElement* a = t.Add("a", 10);
  ZElement* b = t.Add("b", 20, a, INSERT_AFTER);
  ZElement* first = t.Add("first", 5, a, INSERT_BEFORE);
  ZElement* last = t.Add("last", 1, b, INSERT_AFTER);  // after the last child appends
  ASSERT_EQ(t.root->ChildCount(), 4);
  EXPECT_EQ(t.root->ChildAt(0), first);
  EXPECT_EQ(t.root->ChildAt(1), a);
  EXPECT_EQ(t.root->ChildAt(3), last);
  // The heights in order are 5, 10, 20 and 1, so the children start at 0, 5, 15 and 35 and the
  // root is 36 high.
  EXPECT_EQ(t.root->RecordAt(0)->y, 0);
  EXPECT_EQ(t.root->RecordAt(1)->y, 5);  // the old child 0 moved down by the new height
  EXPECT_EQ(t.root->RecordAt(2)->y, 15);
  EXPECT_EQ(t.root->RecordAt(3)->y, 35);
  EXPECT_EQ(t.root->Height(), 36);
  EXPECT_EQ(t.root->IndexOf(b), 2);
  EXPECT_EQ(t.root->ChildAt(4), nullptr);
  EXPECT_EQ(t.root->ChildBeforeIndex(0), nullptr);
  // Every insertion was recorded with its child already placed: its path leads to it.
  ZUndoGroup* group = t.doc.document.GetUndoList()->GetOpenGroup();
  ASSERT_EQ(group->changes.Count(), 4);
  EXPECT_EQ(group->ChangeAt(0)->before->Kind(), UNDO_INSERT);
  EXPECT_EQ(group->ChangeAt(0)->after->Kind(), UNDO_DELETE);
  // A recorded change holds both directions: the state before an insertion is of the insert kind
  // and the state after it of the delete kind. The fourth change is "last", which stands at index
  // 3 under the root.
  const auto* inserted = static_cast<const ZInsertState*>(group->ChangeAt(3)->before.get());
  EXPECT_EQ(inserted->Path()->Indexes(), std::vector<int>{3});
}

TEST(Container, InsertUnshownMarksForLayout) {
  ShownRoot t(false);
  ZElement* a = t.Add("a", 10);
  EXPECT_TRUE(a->HasFlags(LAYOUT_SELF));
  EXPECT_TRUE(t.root->HasFlags(LAYOUT_SELF));
  // Nothing is measured without a shown view, so the new child's 10 units are not yet in the
  // root's height.
  EXPECT_EQ(t.root->Height(), 0);
}

TEST(Container, DeleteChildRules) {
  TestDocument doc;
  TestSection root("root");
  root.document = &doc.document;
  // Mode 2 with no reference appends as well, so the inner section is child 0 and the document end
  // child 1.
  auto* inner = root.InsertChild(std::make_unique<TestSection>("inner"), nullptr, 2);
  auto* only = inner->InsertChild(std::make_unique<TestParagraph>("only"), nullptr, 2);
  auto* end = root.InsertChild(std::make_unique<DocumentEnd>(), nullptr, 2);
  // Opened only after the tree is built, so that the group holds deletions and none of the set-up.
  doc.document.GetUndoList()->BeginGroup("test", nullptr, 0);
  ZUndoGroup* group = doc.document.GetUndoList()->GetOpenGroup();

  root.DeleteChild(end);  // the document end stays
  EXPECT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.DetachChildAt(1), nullptr);
  TestParagraph stranger;
  // The stranger lives on the stack, so an attempt to delete it would be fatal; the call has to
  // see that it is not a child.
  root.DeleteChild(&stranger);  // not a child: nothing
  EXPECT_EQ(root.ChildCount(), 2);

  inner->SetSelectionState(SELECTION_PARTIAL);
  inner->DeleteChild(only);  // a selected section survives being emptied
  EXPECT_EQ(root.ChildCount(), 2);
  // Recorded before it left: the redo record's path still runs through the section.
  ASSERT_EQ(group->changes.Count(), 1);
  EXPECT_EQ(group->ChangeAt(0)->before->Kind(), UNDO_DELETE);
  const auto* removed = static_cast<const ZInsertState*>(group->ChangeAt(0)->after.get());
  // Child 0 of the root is the inner section, and child 0 of that was the paragraph. The refused
  // deletions above added no change, so this one is at index 0.
  EXPECT_EQ(removed->Path()->Indexes(), (std::vector<int>{0, 0}));
  inner->SetSelectionState(SELECTION_NONE);
  inner->InsertChild(std::make_unique<TestParagraph>("again"), nullptr, 2);
  // The section leaves the tree together with its last child, so from here on the checks go
  // through the root and no longer use the inner pointer.
  inner->DeleteChild(inner->ChildAt(0));  // an unselected emptied section goes with it
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(root.ChildAt(0), end);
}

TEST(Container, ReplaceKeepsPlaceAndHandsBackTheOldChild) {
  ShownRoot t;
  t.Add("a", 10);
  ZElement* b = t.Add("b", 20);
  auto replacement = std::make_unique<SizedParagraph>("r", 5, 5);
  // Taken before the move, which leaves the unique_ptr empty.
  ZElement* r = replacement.get();
  std::unique_ptr<ZElement> old = t.root->ReplaceChild(b, std::move(replacement));
  EXPECT_EQ(old.get(), b);
  EXPECT_EQ(old->GetParent(), nullptr);
  EXPECT_EQ(t.root->ChildAt(1), r);
  EXPECT_EQ(r->GetParent(), t.root.get());
  EXPECT_EQ(t.root->RecordAt(1)->y, 10);
  EXPECT_EQ(t.root->RecordAt(1)->height, 20);  // until the next layout
  // The two insertions come first in the group, so the replacement is looked up as its last
  // change.
  ZUndoGroup* group = t.doc.document.GetUndoList()->GetOpenGroup();
  EXPECT_EQ(group->ChangeAt(group->changes.Count() - 1)->before->Kind(), UNDO_MODIFY);
  EXPECT_EQ(group->ChangeAt(group->changes.Count() - 1)->after->Kind(), UNDO_MODIFY);
}

TEST(Container, JoinWithSibling) {
  TestSection root("root");
  auto* g1 = root.InsertChild(std::make_unique<TestGroup>("g1"), nullptr, 2);
  auto* g2 = root.InsertChild(std::make_unique<TestGroup>("g2"), nullptr, 2);
  for (const char* n : {"x", "y"}) g1->InsertChild(std::make_unique<TestParagraph>(n), nullptr, 2);
  auto* z = g2->InsertChild(std::make_unique<TestParagraph>("z"), nullptr, 2);
  EXPECT_EQ(g2->JoinWithSibling(INSERT_AFTER), g2);  // no next sibling
  auto* p = root.InsertChild(std::make_unique<TestParagraph>("p"), nullptr, 2);
  EXPECT_EQ(g2->JoinWithSibling(INSERT_AFTER), g2);  // a different type
  // The joined group keeps x and y and receives z at index 2, while g2 disappears from the root
  // and must not be used again.
  EXPECT_EQ(g1->JoinWithSibling(INSERT_AFTER), g1);
  ASSERT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.ChildAt(1), p);
  ASSERT_EQ(g1->ChildCount(), 3);
  EXPECT_EQ(g1->ChildAt(2), z);
  EXPECT_EQ(z->GetParent(), g1);
}

TEST(Container, MoveAllChildrenTo) {
  TestGroup from("from"), to("to");
  ZElement* kids[3];
  for (int i = 0; i < 3; ++i) kids[i] = from.InsertChild(std::make_unique<TestParagraph>(), nullptr, 2);
  ZElement* anchor = to.InsertChild(std::make_unique<TestParagraph>(), nullptr, 2);
  to.InsertChild(std::make_unique<TestParagraph>(), nullptr, 2);
  // The anchor is child 0 of the target, so the three children land at 1 to 3 in their old order
  // and the target's second child moves to 4.
  from.MoveAllChildrenTo(&to, anchor);
  EXPECT_EQ(from.ChildCount(), 0);
  ASSERT_EQ(to.ChildCount(), 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(to.ChildAt(i + 1), kids[i]);
    EXPECT_EQ(kids[i]->GetParent(), &to);
  }
}

TEST(Container, PointsMapToChildren) {
  ShownRoot t;
  ZElement* a = t.Add("a", 10);
  ZElement* b = t.Add("b", 20);
  struct Case {
    int x, y;
    ZElement* child;
    ZPoint offset;
  } cases[] = {{5, 0, a, {0, 0}}, {5, 9, a, {0, 0}}, {5, 10, b, {0, 10}}, {5, 500, b, {0, 10}}, {-3, 500, t.root.get(), {0, 0}}};  // left of the indent: the container
  // The offset is the top of the child that was hit. Row 9 is the last of the first child and row
  // 10 the first of the second; a point at 500 still falls to the last child, unless it lies left
  // of the indent.
  for (const Case& c : cases) {
    ZPoint offset;
    EXPECT_EQ(t.root->ElementAtPoint(c.x, c.y, &offset), c.child) << c.y;
    EXPECT_EQ(offset.y, c.offset.y);
  }
  // Below the last child: the last child's bottom row.
  ZRecordingCaret mark;
  t.root->PlaceMarkAtPoint(&mark, 5, 500);
  EXPECT_EQ(mark.rect.y, 10);
}

TEST(Container, ChildResizedMovesFollowersUnlessMarked) {
  ShownRoot t;
  ZElement* a = t.Add("a", 10);
  t.Add("b", 20);
  // Growing from 10 to 15 moves the next child from 10 to 15 and the root's height from 30 to 35.
  t.root->ChildResized(a, 0, 0, 100, 15);
  EXPECT_EQ(t.root->RecordAt(1)->y, 15);
  EXPECT_EQ(t.root->Height(), 35);
  ASSERT_FALSE(t.doc.window.sizeChanges.empty());
  EXPECT_EQ(t.doc.window.sizeChanges.back().y, 5);  // the root reports the height change
  // A root marked for layout will place its children again anyway, so the new height 40 is not
  // taken over and the old numbers stay.
  t.root->SetFlags(LAYOUT_SELF);
  t.root->ChildResized(a, 0, 0, 100, 40);
  EXPECT_EQ(t.root->RecordAt(0)->height, 15);
  EXPECT_EQ(t.root->Height(), 35);
}

TEST(Container, ExtractSingleChild) {
  TestSection outer("outer");
  auto* middle = outer.InsertChild(std::make_unique<TestSection>("middle"), nullptr, 2);
  auto* paragraph = middle->InsertChild(std::make_unique<TestParagraph>("p"), nullptr, 2);
  EXPECT_EQ(outer.ExtractSingleChild(), nullptr);  // the chain ends in an empty paragraph
  auto* text = paragraph->InsertChild(std::make_unique<TestText>("t"), nullptr, 2);
  // The text comes back as a plain pointer that the caller must free, hence the unique_ptr around
  // it.
  std::unique_ptr<ZElement> taken(outer.ExtractSingleChild());
  EXPECT_EQ(taken.get(), text);
  EXPECT_EQ(text->GetParent(), nullptr);
}

TEST(Container, CaretMovesBetweenChildren) {
  ShownRoot t;
  ZElement* a = t.Add("a", 10);
  ZElement* b = t.Add("b", 20);
  ZRecordingCaret mark;
  // Moves up and down aim at this remembered column, so the target x is 7 in both directions.
  mark.column = 7;
  EXPECT_EQ(t.root->MoveMark(&mark, 5, a, -1), 1);  // down to b's top
  EXPECT_EQ(mark.points.back().y, 10);
  EXPECT_EQ(mark.points.back().x, 7);
  // The upper child covers rows 0 to 9, so coming from below lands on 9.
  EXPECT_EQ(t.root->MoveMark(&mark, 4, b, -1), 1);  // up to a's bottom row
  EXPECT_EQ(mark.points.back().y, 9);
  EXPECT_EQ(t.root->MoveMark(&mark, 0, b, -1), 1);  // left: the far right of the line above
  EXPECT_EQ(mark.points.back().y, 9);
  ZHeadlessMessageBoxes boxes;
  // The bell keeps a plain pointer to a local object, so it has to be reset before the test ends.
  setBellBoxes(&boxes);
  EXPECT_EQ(t.root->MoveMark(&mark, 0, a, -1), 1);  // left of the root's first child: the bell
  EXPECT_EQ(boxes.bells, 1);
  setBellBoxes(nullptr);
  EXPECT_EQ(t.root->MoveMark(&mark, 5, b, -1), 0);  // a root passes nothing on
}

}  // namespace

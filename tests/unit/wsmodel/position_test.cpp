// Positions and content indexes: numbering, stepping, child indexes, document order, stepping
// through the document, selected parts, handles, paths and fixing positions after changes.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/plot_services.h"

namespace {

// Checks how positions name places in the element tree, how they step and compare, and how they
// are corrected after edits. An element fills a handle through NewTreePosition for one place or
// NewOffsetPosition for a start and an end, and the two helpers here cast the handle's content to
// the matching type. The number in a position depends on the element: in a composite, child i has
// 2i before it, 2i+1 on it and 2i+2 after it, while in a text it is a character offset.
ZTreePosition* tree(const ZPositionHandle& handle) { return dynamic_cast<ZTreePosition*>(handle.Get()); }
// Gives null when the handle holds a single place instead of a range.
ZOffsetPosition* range(const ZPositionHandle& handle) { return dynamic_cast<ZOffsetPosition*>(handle.Get()); }

TEST(Position, CompositeIndexNumberingAndStepping) {
  OwnedTree t;
  for (const char* name : {"a", "b", "c"}) t.AddParagraph(t.root, name, {});
  ZPositionHandle h;
  t.root->NewTreePosition(&h, 0);
  ZTreePosition* p = tree(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetKind(), INDEX_COMPOSITE);
  EXPECT_EQ(p->IsCompositePosition(), 1);
  EXPECT_EQ(p->GetIndex().value, 0);
  p->SetToEnd(nullptr);
  // Three children end at 2 * 3 = 6.
  EXPECT_EQ(p->GetIndex().value, 6);
  p->SetToMiddle(nullptr);
  // The middle, 3, is odd and so lies on child 1, which is why IsInside holds.
  EXPECT_EQ(p->GetIndex().value, 3);
  EXPECT_EQ(p->IsInside(), 1);
  p->StepForward();
  EXPECT_EQ(p->GetIndex().value, 4);  // from a place on child 1 to the boundary after it
  p->SetToMiddle(nullptr);
  p->StepBack();
  // Back from the place on child 1 leads to the boundary before it, 2 * 1.
  EXPECT_EQ(p->GetIndex().value, 2);
  p->SetToStart(nullptr);
  std::vector<int> visited;
  for (int i = 0; i < 5; ++i) {
    p->StepForward();
    visited.push_back(p->GetIndex().value);
  }
  // From a boundary each step passes a whole child, and at the end further steps change nothing.
  EXPECT_EQ(visited, (std::vector<int>{2, 4, 6, 6, 6}));
  EXPECT_EQ(p->AtEnd(), 1);
  p->SetToStart(nullptr);
  p->StepBack();
  EXPECT_EQ(p->GetIndex().value, 0);
}

TEST(Position, ChildIndexes) {
  OwnedTree t;
  for (const char* name : {"a", "b", "c"}) t.AddParagraph(t.root, name, {});
  ZPositionHandle h;
  t.root->NewTreePosition(&h, 0);
  ZTreePosition* p = tree(h);
  struct Case {
    int value;
    int without;
    int with;
  } cases[] = {{0, 0, 0}, {4, 1, 2}, {3, 1, 1}, {6, 2, 2}, {1, 0, 0}};
  // The argument picks the side of a boundary. Value 4 lies between children 1 and 2, so 0 gives
  // child 1 and 1 gives child 2. On a child, as at 3, both give that child. At the ends there is a
  // child on one side only, so 0 gives child 0 and 6 gives child 2 either way.
  for (const Case& c : cases) {
    p->GetIndex().value = c.value;
    EXPECT_EQ(p->GetChildIndex(0), c.without) << c.value;
    EXPECT_EQ(p->GetChildIndex(1), c.with) << c.value;
  }
  // The second argument is 0 for before the child, 1 for on it and 2 for after it, and is added to
  // twice the child index: 2 * 1 + 2 = 4.
  p->SetChildIndex(1, 2);
  EXPECT_EQ(p->GetIndex().value, 4);
  p->SetChildIndex(1, 1);
  EXPECT_EQ(p->GetIndex().value, 3);
  p->SetChildIndex(1, 0);
  EXPECT_EQ(p->GetIndex().value, 2);
  EXPECT_EQ(p->GetPlacement(), 0);
  // With three children the last value is 6. The number can be set freely, and IsValid is what
  // finds it out of range.
  p->GetIndex().value = 7;
  EXPECT_EQ(p->GetIndex().IsValid(t.root), 0);
}

TEST(Position, LeafTextAndMathIndexes) {
  ZLeafIndex leaf;
  ZTextIndex text;
  ZMathIndex math;
  TestText run("hello");
  // A leaf has just the values 0, 1 and 2 for before, on and after, however many characters the
  // element holds.
  leaf.ToEnd(&run);
  EXPECT_EQ(leaf.value, 2);
  leaf.StepForward(&run);
  EXPECT_EQ(leaf.value, 2);
  leaf.ToMiddle(&run);
  EXPECT_EQ(leaf.IsInside(&run), 1);
  text.ToEnd(&run);
  EXPECT_EQ(text.value, 5);
  text.ToMiddle(&run);
  // Half of five characters, rounded down.
  EXPECT_EQ(text.value, 2);
  text.value = 5;
  text.StepForward(&run);
  EXPECT_EQ(text.value, 5);
  text.value = 0;
  text.StepBack(&run);
  EXPECT_EQ(text.value, 0);
  math.SetPlacement(&run, 1);
  EXPECT_EQ(math.value, 2);
  // Value 2 reads back as -1 although it was set with 1, so a placement that was read cannot be
  // compared directly with one that was set.
  EXPECT_EQ(math.GetPlacement(), -1);
  math.SetPlacement(&run, 0);
  EXPECT_EQ(math.value, 0);
  EXPECT_EQ(math.GetPlacement(), 0);
  ZTextIndex a, b;
  a.value = 2;
  b.value = 4;
  text.value = 3;
  EXPECT_EQ(text.IsBetween(a, b), 1);
  // The comparison includes equality, as the name says, so an index passes against itself.
  EXPECT_EQ(a.IsLessOrEqual(a), 1);
  EXPECT_EQ(b.IsGreaterOrEqual(a), 1);
  EXPECT_EQ(a.IsNotEqual(b), 1);
}

TEST(Position, DocumentOrderPutsAncestorsFirst) {
  OwnedTree t;
  auto* section = t.Add(t.root, std::make_unique<TestSection>("S"));
  ZElement* p1 = t.AddParagraph(section, "P1", {"ab"});
  ZElement* p2 = t.AddParagraph(section, "P2", {"cd"});
  ZPositionHandle atSectionEnd, inside, later;
  section->NewTreePosition(&atSectionEnd, 0);
  // The section's position is put at its highest value, so a comparison by number alone could not
  // place it before the text inside it.
  tree(atSectionEnd)->SetToEnd(nullptr);
  p1->ChildAt(0)->NewTreePosition(&inside, 0);
  tree(inside)->SetToEnd(nullptr);
  p2->ChildAt(0)->NewTreePosition(&later, 0);
  EXPECT_EQ(tree(atSectionEnd)->IsBefore(*tree(inside)), 1);  // whatever its index
  EXPECT_EQ(tree(inside)->IsAfter(*tree(atSectionEnd)), 1);
  EXPECT_EQ(tree(inside)->IsBefore(*tree(later)), 1);
  EXPECT_EQ(tree(later)->IsAfter(*tree(inside)), 1);
  // The upper bound counts as between.
  EXPECT_EQ(tree(later)->IsBetween(*tree(inside), *tree(later)), 1);
  // The result is not a plain yes or no: 2 means the same element, and 0 that the first one comes
  // later.
  EXPECT_EQ(documentOrder(p1, p1), 2);
  EXPECT_EQ(documentOrder(p2, p1), 0);
  ZPositionHandle same;
  p1->ChildAt(0)->NewTreePosition(&same, 0);
  EXPECT_EQ(tree(same)->IsBefore(*tree(inside)), 1);  // same element: by index
  tree(same)->SetToEnd(nullptr);
  EXPECT_EQ(tree(same)->IsSameAs(*tree(inside)), 1);
  EXPECT_EQ(tree(same)->IsAtOrBefore(*tree(inside)), 1);
  EXPECT_EQ(tree(same)->IsNotSameAs(*tree(later)), 1);
}

TEST(Position, SteppingThroughTheDocument) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"ab", "cd"});
  ZElement* q = t.AddParagraph(t.root, "Q", {"ef"});
  ZPositionHandle h;
  p->ChildAt(0)->NewTreePosition(&h, 0);
  tree(h)->SetToEnd(nullptr);
  // The end of "ab" and the start of "cd" are one place on the screen, so stopping at 0 would look
  // like no step at all.
  ASSERT_EQ(tree(h)->StepForwardInDocument(&h), 1);
  EXPECT_EQ(tree(h)->GetElement(), p->ChildAt(1));  // the same place: one character further
  EXPECT_EQ(tree(h)->GetIndex().value, 1);
  tree(h)->SetToEnd(nullptr);
  ASSERT_EQ(tree(h)->StepForwardInDocument(&h), 1);
  EXPECT_EQ(tree(h)->GetElement(), q->ChildAt(0));  // another paragraph: its start
  EXPECT_EQ(tree(h)->GetIndex().value, 0);
  tree(h)->SetToEnd(nullptr);
  EXPECT_EQ(tree(h)->StepForwardInDocument(&h), 0);  // nothing after: the handle stays
  EXPECT_EQ(tree(h)->GetElement(), q->ChildAt(0));

  // Back: into another paragraph only with crossParents does the extra step come.
  tree(h)->SetToStart(nullptr);
  // The copy shares its position with h until h steps away, so both ways of stepping back start
  // from the start of "ef".
  ZPositionHandle copy = h;
  // Without crossParents the step stops at the end of "cd", offset 2.
  ASSERT_EQ(tree(h)->StepBackInDocument(&h, 0), 1);
  EXPECT_EQ(tree(h)->GetElement(), p->ChildAt(1));
  EXPECT_EQ(tree(h)->GetIndex().value, 2);
  // With crossParents it goes one character further back, to offset 1.
  ASSERT_EQ(tree(copy)->StepBackInDocument(&copy, 1), 1);
  EXPECT_EQ(tree(copy)->GetIndex().value, 1);
  tree(h)->SetToStart(nullptr);
  // Between two texts of one paragraph the extra character is taken even when crossParents is 0:
  // from the start of "cd" to offset 1 in "ab".
  ASSERT_EQ(tree(h)->StepBackInDocument(&h, 0), 1);
  EXPECT_EQ(tree(h)->GetElement(), p->ChildAt(0));
  EXPECT_EQ(tree(h)->GetIndex().value, 1);

  // Inside an element the step makes a new position and leaves the old one alone.
  ZPositionHandle old = h;
  tree(h)->StepForwardInDocument(&h);
  EXPECT_EQ(tree(old)->GetIndex().value, 1);
  EXPECT_EQ(tree(h)->GetIndex().value, 2);
}

TEST(Position, ParentsLeavesAndInsertion) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"ab", "cd"});
  ZPositionHandle h;
  p->ChildAt(1)->NewTreePosition(&h, 0);
  struct Case {
    int value;
    int expected;
  } cases[] = {{0, 2}, {2, 4}, {1, 3}};  // before, after and on child 1
  // The start of the text becomes the boundary before child 1, its end the boundary after it, and
  // a place within it the value on the child: 2, 4 and 3.
  for (const Case& c : cases) {
    ZPositionHandle on;
    p->ChildAt(1)->NewTreePosition(&on, 0);
    tree(on)->GetIndex().value = c.value;
    ASSERT_EQ(tree(on)->ToParent(&on), 1);
    EXPECT_EQ(tree(on)->GetElement(), p);
    EXPECT_EQ(tree(on)->GetIndex().value, c.expected);
  }
  ZPositionHandle top;
  t.root->NewTreePosition(&top, 0);
  EXPECT_EQ(tree(top)->ToParent(&top), 0);

  // The failed ToParent left the handle on the root at 0, so going down leads to the start of the
  // first leaf. From the root's end, the same call below leads to the end of the last leaf.
  ASSERT_EQ(tree(top)->NormalizeToLeaf(&top), 1);
  EXPECT_EQ(tree(top)->GetElement(), p->ChildAt(0));
  EXPECT_EQ(tree(top)->GetIndex().value, 0);
  ZPositionHandle end;
  t.root->NewTreePosition(&end, 0);
  tree(end)->SetToEnd(nullptr);
  ASSERT_EQ(tree(end)->NormalizeToLeaf(&end), 1);
  EXPECT_EQ(tree(end)->GetElement(), p->ChildAt(1));
  EXPECT_EQ(tree(end)->GetIndex().value, 2);
  ZElement* empty = t.Add(t.root, std::make_unique<TestGroup>("G"));
  ZPositionHandle none;
  empty->NewTreePosition(&none, 0);
  EXPECT_EQ(tree(none)->NormalizeToLeaf(&none), 0);  // no leaf below: the handle stays
  EXPECT_EQ(tree(none)->GetElement(), empty);

  ZPositionHandle at;
  p->NewTreePosition(&at, 0);
  tree(at)->SetChildIndex(1, 0);
  tree(at)->InsertElementHere(std::make_unique<TestText>("mid"));
  // With 'mid' added there are three children, so the end has to be worked out again before the
  // next insertion.
  tree(at)->SetToEnd(nullptr);
  tree(at)->InsertElementHere(std::make_unique<TestText>("last"));
  EXPECT_EQ(dumpTree(p), "P('ab' 'mid' 'cd' 'last')");
}

TEST(Position, SelectedPartOfAComposite) {
  OwnedTree t;
  for (const char* name : {"a", "b", "c", "d"}) t.AddParagraph(t.root, name, {});
  ZPositionHandle h;
  t.root->NewOffsetPosition(&h, 1, 0);
  EXPECT_TRUE(h.IsEmpty());  // unselected
  t.root->SetSelectionState(SELECTION_PARTIAL);
  t.root->ChildAt(1)->SetSelectionState(SELECTION_WHOLE);
  t.root->ChildAt(2)->SetSelectionState(SELECTION_PARTIAL);
  // The 1 asks for the selected part only; a 0 there takes the whole element whatever is selected.
  t.root->NewOffsetPosition(&h, 1, 0);
  ASSERT_NE(range(h), nullptr);
  EXPECT_EQ(range(h)->GetStart().value, 2);
  // Child 1 is wholly selected, so the range starts at the boundary before it, 2. Child 2 is
  // selected in part, so the range ends on it, at 2 * 2 + 1 = 5, and not at the boundary after it,
  // 6.
  EXPECT_EQ(range(h)->GetEnd().value, 5);
  t.root->NewOffsetPosition(&h, 0, 0);
  EXPECT_EQ(range(h)->IsWhole(), 1);
  EXPECT_EQ(range(h)->GetEnd().value, 8);
  t.root->ChildAt(1)->SetSelectionState(SELECTION_NONE);
  t.root->ChildAt(2)->SetSelectionState(SELECTION_NONE);
  t.root->NewOffsetPosition(&h, 1, 0);  // partly selected with no selected child: empty at the start
  EXPECT_EQ(range(h)->IsCollapsed(), 1);
  EXPECT_EQ(range(h)->GetStart().value, 0);
  ZPositionHandle start;
  range(h)->GetEnd().value = 4;
  // The handle receives the end of the range despite its name, hence 4.
  range(h)->EndAsTreePosition(&start);
  EXPECT_EQ(tree(start)->GetIndex().value, 4);
  EXPECT_EQ(range(h)->IsOrdered(), 1);
}

TEST(Position, HandlesShareOnePosition) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"ab"});
  ZPositionHandle a;
  p->NewTreePosition(&a, 0);
  {
    ZPositionHandle b = a;
    EXPECT_EQ(a.References(), 2);
    EXPECT_EQ(b.Get(), a.Get());
  }
  EXPECT_EQ(a.References(), 1);
  ZPositionHandle c = a;
  p->ChildAt(0)->NewTreePosition(&a, 0);  // a new box for a; c keeps the old position
  EXPECT_EQ(c.References(), 1);
  EXPECT_EQ(tree(c)->GetElement(), p);
  EXPECT_EQ(tree(a)->GetElement(), p->ChildAt(0));
  // The assignment gives up the old position, of which c was the last holder, and joins a's.
  c = a;
  EXPECT_EQ(a.References(), 2);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(c.References(), 1);
}

TEST(Position, KeptPathsFollowTheTree) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {"ab"});
  ZElement* q = t.AddParagraph(t.root, "Q", {"cd"});
  ZPositionHandle h;
  q->ChildAt(0)->NewTreePosition(&h, 0);
  // From here on the position looks its element up by its place in the tree, so later changes to
  // the tree decide what GetElement returns.
  tree(h)->KeepAsPath();
  EXPECT_EQ(tree(h)->KeepsPath(), 1);
  EXPECT_EQ(tree(h)->GetElement(), q->ChildAt(0));
  ZPositionHandle copy;
  // The clone has a path of its own and is not asked for its element until the tree has its old
  // shape again.
  copy.Reset(h->Clone());
  t.root->DeleteChild(t.root->ChildAt(0));  // the path now names what took the place
  // The path leads through the root's child 1. With P deleted, Q is child 0 and nothing is left at
  // 1.
  EXPECT_EQ(tree(h)->GetElement(), nullptr);
  t.root->InsertChild(std::make_unique<TestParagraph>("Z"), t.root->ChildAt(0), INSERT_BEFORE);
  // Z in front makes Q child 1 again, so the path leads to the same text as before.
  EXPECT_EQ(tree(copy)->GetElement(), q->ChildAt(0));

  // A path in a tree that came from another document names the tree it is in now.
  OwnedTree other;
  ZElement* moved = other.root->InsertChild(t.root->RemoveChild(q), nullptr, INSERT_AFTER);
  ZElementPath path(moved->ChildAt(0));
  EXPECT_EQ(path.GetDocument(), &other.doc.document);
  EXPECT_EQ(path.Resolve(), moved->ChildAt(0));
}

TEST(Position, MoveOutOfAnElementThatGoes) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"ab", "cd", "ef"});
  ZPositionHandle going, other;
  p->ChildAt(1)->NewTreePosition(&going, 0);
  p->ChildAt(1)->NewTreePosition(&other, 0);
  tree(other)->GetIndex().value = 1;
  // The position called on names the element that goes, and the handle passed in is the one to be
  // moved.
  ASSERT_EQ(going->MoveOutOf(&other), 1);
  EXPECT_EQ(tree(other)->GetElement(), p->ChildAt(2));  // the start of the next leaf
  EXPECT_EQ(tree(other)->GetIndex().value, 0);
  // The handle is now in "ef", so there is nothing to move it out of.
  EXPECT_EQ(going->MoveOutOf(&other), 0);  // not inside the element that goes
  ZPositionHandle last, inLast;
  p->ChildAt(2)->NewTreePosition(&last, 0);
  p->ChildAt(2)->NewTreePosition(&inLast, 0);
  ASSERT_EQ(last->MoveOutOf(&inLast), 1);
  EXPECT_EQ(tree(inLast)->GetElement(), p->ChildAt(1));  // no next leaf: the end of the one before
  EXPECT_EQ(tree(inLast)->GetIndex().value, 2);

  OwnedTree alone;
  ZElement* q = alone.AddParagraph(alone.root, "Q", {"only"});
  ZPositionHandle a, b;
  q->ChildAt(0)->NewTreePosition(&a, 0);
  q->NewTreePosition(&b, 0);
  EXPECT_EQ(a->MoveOutOf(&b), 0);  // an ancestor's position is not inside
  q->ChildAt(0)->NewTreePosition(&b, 0);
  ASSERT_EQ(a->MoveOutOf(&b), 1);
  EXPECT_EQ(b->IsValid(), 0);  // nothing before or after: invalidated
  EXPECT_EQ(b->GetElement(), nullptr);
  EXPECT_EQ(a->MoveOutOf(&b), 0);  // an invalid position is left alone
}

TEST(Position, TextOffsetsAcrossADeletion) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"lead", "abcdefghij"});
  auto* text = static_cast<TestText*>(p->ChildAt(1));
  ZPositionHandle deleted;
  text->NewOffsetPosition(&deleted, 0, 0);
  range(deleted)->GetStart().value = 2;
  // The range from 2 to 5 covers "cde"; the end offset itself is not included.
  range(deleted)->GetEnd().value = 5;
  range(deleted)->DeleteRange();
  EXPECT_EQ(text->text, "abfghij");
  struct Case {
    int before;
    int after;
  } cases[] = {{7, 4}, {3, 2}, {1, 1}, {5, 2}};
  // Three characters are gone, so 7 becomes 4. Offsets 3 and 5, within the range or at its end,
  // fall back to its start at 2, and 1 lies before it and stays.
  for (const Case& c : cases) {
    ZPositionHandle q;
    text->NewTreePosition(&q, 0);
    tree(q)->GetIndex().value = c.before;
    // The correction uses the offsets kept in the range, so the range must stay as it was when the
    // characters were deleted.
    range(deleted)->AdjustAfterDelete(&q);
    EXPECT_EQ(tree(q)->GetIndex().value, c.after) << c.before;
    EXPECT_EQ(tree(q)->GetElement(), text);
  }
  // One character deleted at 0: a position left at the start goes to the end of the run before.
  ZPositionHandle at, q;
  text->NewTreePosition(&at, 0);
  tree(at)->DeleteHere();
  EXPECT_EQ(text->text, "bfghij");
  text->NewTreePosition(&q, 0);
  // Offset 1 would become 0 once the first character is gone, which is the start of the run and so
  // is given as the end of "lead", offset 4.
  tree(q)->GetIndex().value = 1;
  tree(at)->AdjustAfterDelete(&q);
  EXPECT_EQ(tree(q)->GetElement(), p->ChildAt(0));
  EXPECT_EQ(tree(q)->GetIndex().value, 4);
  // Inserted characters push later offsets on.
  ZPositionHandle ins, later, earlier;
  text->NewTreePosition(&ins, 0);
  tree(ins)->GetIndex().value = 2;
  EXPECT_EQ(tree(ins)->InsertTextHere("XY"), 1);
  EXPECT_EQ(text->text, "bfXYghij");
  text->NewTreePosition(&later, 0);
  tree(later)->GetIndex().value = 2;
  text->NewTreePosition(&earlier, 0);
  tree(earlier)->GetIndex().value = 1;
  // The second argument is the number of characters inserted. An offset equal to the insertion
  // point moves too, so 2 becomes 4, while 1 lies before it and stays.
  tree(ins)->AdjustAfterInsert(&later, 2);
  tree(ins)->AdjustAfterInsert(&earlier, 2);
  EXPECT_EQ(tree(later)->GetIndex().value, 4);
  EXPECT_EQ(tree(earlier)->GetIndex().value, 1);
  // The whole text deleted: positions in it move out.
  ZPositionHandle whole, inside;
  text->NewOffsetPosition(&whole, 0, 0);
  text->NewTreePosition(&inside, 0);
  range(whole)->GetStart().value = 0;
  text->DeleteRange(range(whole));
  range(whole)->AdjustAfterDelete(&inside);
  // No leaf follows this text, so the position goes back to the one before it.
  EXPECT_EQ(tree(inside)->GetElement(), p->ChildAt(0));
}

TEST(Position, DeletionsAndSplitsByFamily) {
  OwnedTree t;
  ZElement* p = t.AddParagraph(t.root, "P", {"ab"});
  t.Add(p, std::make_unique<ZFixedPlotElement>());
  ZPositionHandle leaf;
  p->ChildAt(1)->NewTreePosition(&leaf, 0);
  EXPECT_EQ(leaf->GetKind(), INDEX_LEAF);
  // A leaf cannot be cut in two: the call reports success, but the child count below is still 2.
  EXPECT_EQ(tree(leaf)->SplitHere(), 1);
  ZPositionHandle partial;
  p->ChildAt(1)->NewOffsetPosition(&partial, 0, 0);
  // The end at 1 leaves the range short of the leaf's last value, 2, so the deletion below has no
  // effect.
  range(partial)->GetEnd().value = 1;
  range(partial)->DeleteRange();  // a leaf goes only as a whole
  EXPECT_EQ(p->ChildCount(), 2);
  // For a leaf, deleting at a single place removes the whole element, unlike a text, which loses
  // one character.
  tree(leaf)->DeleteHere();
  EXPECT_EQ(dumpTree(p), "P('ab')");

  ZPositionHandle composite;
  ZElement* empty = t.Add(t.root, std::make_unique<TestGroup>("G"));
  empty->NewOffsetPosition(&composite, 0, 0);
  range(composite)->DeleteRange();  // a composite without children is removed
  EXPECT_EQ(dumpTree(t.root), "root(P('ab'))");

  // A composite split at a boundary splits before that child.
  ZElement* q = t.AddParagraph(t.root, "Q", {"1", "2", "3"});
  ZPositionHandle split;
  q->NewTreePosition(&split, 0);
  // The boundary before child 2 has the value 4, so "1" and "2" stay and "3" goes to the new
  // paragraph.
  tree(split)->SetChildIndex(2, 0);
  EXPECT_EQ(tree(split)->SplitHere(), 1);
  EXPECT_EQ(dumpTree(t.root), "root(P('ab') Q('1' '2') Q'('3'))");
  // The position still belongs to the first Q, which now has two children and ends at 4.
  tree(split)->SetToEnd(nullptr);
  EXPECT_EQ(tree(split)->SplitHere(), 0);  // at the end there is nothing to split off
}

}  // namespace

// The element base: the tree walk, the document lookup, containment, moves, splits at the caret
// and selection states.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/plot_services.h"

namespace {

// Records "name:phase" for every call.
struct TraceRecord : ZVisitRecord {
  std::vector<std::string> calls;
  // Each names the node at which trace skips the children, stops the walk or deletes the element.
  std::string skipAt, stopAt, deleteAt;
};
// The element base offers no name, so each test type is tried in turn. Anything else, such as a
// plot element, gives "?".
std::string nameOf(const ZElement* e) {
  if (auto* t = dynamic_cast<const TestText*>(e)) return t->text;
  if (auto* s = dynamic_cast<const TestSection*>(e)) return s->name;
  if (auto* p = dynamic_cast<const TestParagraph*>(e)) return p->name;
  if (auto* g = dynamic_cast<const TestGroup*>(e)) return g->name;
  return "?";
}
// The cast is unchecked: every walk that uses this callback must pass a TraceRecord.
void trace(ZElement* e, ZVisitRecord* r) {
  auto* record = static_cast<TraceRecord*>(r);
  const std::string name = nameOf(e);
  // The status also carries control bits, so the phase is masked out: 1 before the children, 2
  // after them, 4 for a leaf.
  record->calls.push_back(name + ":" + std::to_string(record->status & VISIT_PHASE_MASK));
  // The bit is added with |= so that the phase and other flags in the status survive.
  if (name == record->skipAt) record->status |= VISIT_SKIP_CHILDREN;
  if (name == record->stopAt) record->status |= VISIT_STOP;
  // Deleting comes last because e must not be touched afterwards.
  if (name == record->deleteAt) e->Delete();
}
std::string joined(const std::vector<std::string>& calls) {
  std::string s;
  for (const auto& c : calls) s += (s.empty() ? "" : " ") + c;
  return s;
}

// S{ P1{a b} P2{c} }
struct SmallTree {
  std::unique_ptr<TestSection> root = std::make_unique<TestSection>("S");
  // Borrowed pointers: root owns both paragraphs, so they are valid only while root lives and they
  // stay in it.
  TestParagraph* p1;
  TestParagraph* p2;
  SmallTree() {
    // With no neighbour given, each new child lands behind the ones already there, so the order of
    // these calls is the order of the tree.
    p1 = static_cast<TestParagraph*>(root->InsertChild(std::make_unique<TestParagraph>("P1"), nullptr, 2));
    p2 = static_cast<TestParagraph*>(root->InsertChild(std::make_unique<TestParagraph>("P2"), nullptr, 2));
    p1->InsertChild(std::make_unique<TestText>("a"), nullptr, 2);
    p1->InsertChild(std::make_unique<TestText>("b"), nullptr, 2);
    p2->InsertChild(std::make_unique<TestText>("c"), nullptr, 2);
  }
};

TEST(ForEach, PhasesModesAndStatusBits) {
  struct Case {
    // Bit 0x01 asks for the call before the children and 0x02 for the one after. Leaves get their
    // single call in every row, even with mode 0. Bit 0x10 lets the callback delete the current
    // element, and the walk still goes on from "a" to "b".
    int mode;
    std::string skipAt, stopAt, deleteAt;
    const char* expected;
  } cases[] = {
      {0x03, "", "", "", "S:1 P1:1 a:4 b:4 P1:2 P2:1 c:4 P2:2 S:2"},
      {0x01, "", "", "", "S:1 P1:1 a:4 b:4 P2:1 c:4"},
      {0x02, "", "", "", "a:4 b:4 P1:2 c:4 P2:2 S:2"},
      {0x00, "", "", "", "a:4 b:4 c:4"},
      {0x04, "", "", "", "a:4 b:4 c:4"},
      {0x03, "P1", "", "", "S:1 P1:1 P1:2 P2:1 c:4 P2:2 S:2"},  // skip keeps the after call
      {0x03, "", "a", "", "S:1 P1:1 a:4"},                     // stop ends every level
      {0x13, "", "", "a", "S:1 P1:1 a:4 b:4 P1:2 P2:1 c:4 P2:2 S:2"},  // deletion by sibling
  };
  for (const Case& c : cases) {
    // Each case needs its own tree, since the last one deletes a node.
    SmallTree tree;
    TraceRecord record;
    record.mode = c.mode;
    record.skipAt = c.skipAt;
    record.stopAt = c.stopAt;
    record.deleteAt = c.deleteAt;
    tree.root->ForEach(trace, &record);
    EXPECT_EQ(joined(record.calls), c.expected) << "mode " << c.mode;
    if (!c.deleteAt.empty()) {
      // Confirms that "a" really left P1 and only "b" remains.
      EXPECT_EQ(tree.p1->ChildCount(), 1);
    }
  }
}

TEST(ForEach, SelectedModesSkipUnselectedSubtrees) {
  SmallTree tree;
  TraceRecord nothing;
  nothing.mode = 0x80;
  // The root itself is unselected, so the walk ends before its first call and leaves the status at
  // 0.
  tree.root->ForEach(trace, &nothing);
  EXPECT_TRUE(nothing.calls.empty());
  EXPECT_EQ(nothing.status, 0);

  // The whole path down to "b" has to be marked, because an unselected container hides everything
  // below it. "a" and P2 stay unmarked and get no call.
  tree.root->SetSelectionState(SELECTION_PARTIAL);
  tree.p1->SetSelectionState(SELECTION_PARTIAL);
  tree.p1->ChildAt(1)->SetSelectionState(SELECTION_WHOLE);
  TraceRecord selected;
  selected.mode = 0x81;
  tree.root->ForEach(trace, &selected);
  EXPECT_EQ(joined(selected.calls), "S:1 P1:1 b:4");
}

TEST(ForEach, VirtualOperationsAndCounters) {
  SmallTree tree;
  int counters[ELEMENT_TYPE_COUNT] = {};
  ZVisitCountByType count;
  // With the before phase alone every element is called once, which gives 1 section, 2 paragraphs
  // and 3 texts. Adding the after phase would call the containers twice.
  count.mode = VISIT_BEFORE;
  count.counters = counters;
  tree.root->ForEach(&ZElement::VisitCountByType, &count);
  EXPECT_EQ(counters[ELEMENT_SECTION], 1);
  EXPECT_EQ(counters[ELEMENT_PARAGRAPH], 2);
  EXPECT_EQ(counters[ELEMENT_TEXT], 3);

  ZVisitPerform perform;
  perform.mode = VISIT_BEFORE;
  perform.code = CMD_EXECUTE;
  tree.root->ForEach(&ZElement::VisitPerform, &perform);
  // Comparing the whole vector also shows that the command arrived exactly once.
  EXPECT_EQ(tree.p2->performed, std::vector<int>{CMD_EXECUTE});
}

TEST(Element, CommandNames) {
  EXPECT_STREQ(commandName(CMD_ENTER), "Enter");
  EXPECT_STREQ(commandName(9), commandName(10));
  EXPECT_STREQ(commandName(CMD_SPLIT_SECTION), "Split Section");
  EXPECT_STREQ(commandName(CMD_MATH_EDITOR_OPERATION), "Math Editor Operation");
  EXPECT_STREQ(commandName(CMD_IDLE), "Idle");
  // A number without a name gives an empty string and not null, and so does a negative one, so
  // callers can print the result directly.
  EXPECT_STREQ(commandName(72), "");
  EXPECT_STREQ(commandName(-1), "");
}

TEST(Element, GetDocumentOnlyUnderARootSection) {
  TestDocument doc;
  auto root = std::make_unique<TestSection>("root");
  root->document = &doc.document;
  auto loose = std::make_unique<TestParagraph>("P");
  ZElement* text = loose->InsertChild(std::make_unique<TestText>("t"), nullptr, 2);
  // This failed lookup must not be remembered: the same text finds the document once its paragraph
  // is attached below.
  EXPECT_EQ(text->GetDocument(), nullptr);
  // Only ownership moves. The paragraph and its text stay at the same address, so text remains
  // valid.
  root->InsertChild(std::move(loose), nullptr, 2);
  EXPECT_EQ(text->GetDocument(), &doc.document);
  // A group root is no section: no document.
  TestGroup group;
  ZElement* inGroup = group.InsertChild(std::make_unique<TestParagraph>(), nullptr, 2);
  EXPECT_EQ(inGroup->GetDocument(), nullptr);
  // The root counts as 0, so the paragraph is at 1 and the text at 2.
  EXPECT_EQ(text->Depth(), 2);
  EXPECT_EQ(text->GetParagraph(), root->ChildAt(0));
  // Frees the whole tree, so text dangles from here on. The document was declared before the root
  // and is still alive to be told.
  root.reset();
  EXPECT_EQ(doc.document.IsModified(), 1);  // cached elements tell the document they go
}

TEST(Element, CanContain) {
  TestParagraph paragraph;
  TestGroup group;
  TestSection section;
  TestText text;
  TestSection other;
  struct Case {
    const ZElement* container;
    const ZElement* child;
    // A wrap of 1 marks a child that is accepted only with a wrapper around it: groups and
    // sections take a bare text that way, while a paragraph takes it directly.
    int answer, wrap;
  } cases[] = {
      {&paragraph, &text, 1, 0}, {&paragraph, &other, 0, 0}, {&group, &text, 1, 1},
      {&group, &paragraph, 1, 0}, {&group, &other, 0, 0},   {&section, &text, 1, 1},
      {&section, &other, 1, 0},  {&text, &text, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that no row expects, so the check fails if CanContain leaves wrap unset,
    // even when it answers 0.
    int wrap = 7;
    EXPECT_EQ(c.container->CanContain(c.child, &wrap), c.answer);
    EXPECT_EQ(wrap, c.wrap);
  }
}

TEST(Element, MoveChildrenKeepsOrder) {
  TestParagraph source("src"), destination("dst");
  for (const char* t : {"0", "1", "2", "3", "4", "5"}) source.InsertChild(std::make_unique<TestText>(t), nullptr, 2);
  destination.InsertChild(std::make_unique<TestText>("x"), nullptr, 2);
  // The arguments are a start index and a count: three children from index 2, so "2", "3" and "4"
  // go and "015" stays. Without a neighbour they are appended after "x".
  source.MoveChildren(2, 3, &destination, nullptr, INSERT_AFTER);
  std::string left, right;
  for (int i = 0; i < source.ChildCount(); ++i) left += nameOf(source.ChildAt(i));
  for (int i = 0; i < destination.ChildCount(); ++i) right += nameOf(destination.ChildAt(i));
  EXPECT_EQ(left, "015");
  EXPECT_EQ(right, "x234");
  // The move must also update the parent link, or walks upwards from the child would end in the
  // old paragraph.
  EXPECT_EQ(destination.ChildAt(1)->GetParent(), &destination);
  // A destination that takes no children leaves them where they were.
  TestText leaf("leaf");
  source.MoveChildren(0, 2, &leaf, nullptr, INSERT_AFTER);
  EXPECT_EQ(source.ChildCount(), 3);
}

// outer{ S{ P1{a} P2{bc de} } [after] }
struct SplitTree {
  // Declared before outer so that it is destroyed after it: elements that have looked up the
  // document report to it when they go.
  TestDocument doc;
  std::unique_ptr<TestSection> outer = std::make_unique<TestSection>("outer");
  TestSection* section;
  TestText* a;
  TestText* e;
  SplitTree(bool withSibling) {
    outer->document = &doc.document;
    section = static_cast<TestSection*>(outer->InsertChild(std::make_unique<TestSection>("S"), nullptr, 2));
    auto* p1 = section->InsertChild(std::make_unique<TestParagraph>("P1"), nullptr, 2);
    a = static_cast<TestText*>(p1->InsertChild(std::make_unique<TestText>("a"), nullptr, 2));
    auto* p2 = section->InsertChild(std::make_unique<TestParagraph>("P2"), nullptr, 2);
    p2->InsertChild(std::make_unique<TestText>("bc"), nullptr, 2);
    e = static_cast<TestText*>(p2->InsertChild(std::make_unique<TestText>("defg"), nullptr, 2));
    if (withSibling) outer->InsertChild(std::make_unique<TestSection>("after"), nullptr, 2);
  }
};

TEST(Element, SplitAtCaret) {
  for (bool sibling : {true, false}) {
    SplitTree tree(sibling);
    ZRecordingCaret caret;
    caret.Set(tree.e, 4);  // the end of the section's last text
    ZElement* answer = tree.section->SplitAtCaret(&caret);
    // At the very end there is nothing to split off. The answer is the section itself when another
    // follows it, and null when it is the last.
    EXPECT_EQ(answer, sibling ? tree.section : nullptr);
    EXPECT_EQ(tree.outer->ChildCount(), sibling ? 2 : 1);  // nothing split
    // A hold taken during the split and not released on this early way out would show up as 2.
    EXPECT_EQ(tree.doc.document.HoldCount(), 1);  // only the fixture's own hold
  }
  SplitTree tree(true);
  ZRecordingCaret caret;
  // Offset 2 cuts "defg" into "de" and "fg", so the text, its paragraph and the section must all
  // be split.
  caret.Set(tree.e, 2);
  ZElement* answer = tree.section->SplitAtCaret(&caret);
  // S, the new section and "after": the new one goes directly behind the section it came from.
  ASSERT_EQ(tree.outer->ChildCount(), 3);
  EXPECT_EQ(answer, tree.outer->ChildAt(1));
  EXPECT_EQ(nameOf(answer), "S'");
  // The new section holds the paragraph with the rest of the text.
  ASSERT_EQ(answer->ChildCount(), 1);
  // "bc" lies before the caret and stays in the old paragraph, so the new paragraph begins with
  // the rest of the split text.
  EXPECT_EQ(nameOf(answer->ChildAt(0)->ChildAt(0)), "fg");
  // The original element keeps the front part, so pointers to it stay valid.
  EXPECT_EQ(tree.e->text, "de");
  EXPECT_EQ(tree.section->ChildAt(1)->ChildCount(), 2);
  EXPECT_EQ(tree.doc.document.HoldCount(), 1);
}

TEST(Element, ApplySelection) {
  // root{ S{ G G P{plot plot} } }, not shown: containers measure 0 high at y 0, leaves sit in one line.
  TestDocument doc;
  auto root = std::make_unique<TestSection>("root");
  root->document = &doc.document;
  auto* section = static_cast<TestSection*>(root->InsertChild(std::make_unique<TestSection>("S"), nullptr, 2));
  for (int i = 0; i < 2; ++i) section->InsertChild(std::make_unique<TestGroup>("G"), nullptr, 2);
  // The band from -1 to 12 takes in y 0, where the containers lie, so it covers them completely.
  BandSelection band(-1, 12);

  root->ApplySelection(&band);
  EXPECT_EQ(root->SelectionState(), SELECTION_PARTIAL);  // the root is never wholly selected
  EXPECT_EQ(section->SelectionState(), SELECTION_WHOLE);
  EXPECT_EQ(section->ChildAt(1)->SelectionState(), SELECTION_WHOLE);
  root->ClearSelection();
  EXPECT_EQ(root->SelectionState(), SELECTION_NONE);
  EXPECT_EQ(section->ChildAt(0)->SelectionState(), SELECTION_NONE);

  // A partly selected section whose children all end wholly selected is wholly selected.
  section->zone = SELECTION_PARTIAL;
  root->ApplySelection(&band);
  EXPECT_EQ(section->SelectionState(), SELECTION_WHOLE);
  root->ClearSelection();

  // A paragraph whose leaves are all selected keeps its partial state, and so does its section.
  auto paragraph = std::make_unique<TestParagraph>("P");
  auto* p = paragraph.get();
  p->zone = SELECTION_PARTIAL;
  for (int i = 0; i < 2; ++i) {
    auto* leaf = static_cast<ZLeafElement*>(p->InsertChild(std::make_unique<ZFixedPlotElement>(), nullptr, 2));
    // The leaves are put on a line by hand, because no layout runs in this test and their
    // selection depends on their place in a line.
    leaf->AddToLine(i, ZBox{});
  }
  section->InsertChild(std::move(paragraph), nullptr, 2);
  root->ApplySelection(&band);
  EXPECT_EQ(p->ChildAt(0)->SelectionState(), SELECTION_WHOLE);
  EXPECT_EQ(p->ChildAt(1)->SelectionState(), SELECTION_WHOLE);
  EXPECT_EQ(p->SelectionState(), SELECTION_PARTIAL);
  // The two groups are wholly selected, but one partial child is enough to keep the section from
  // being raised to whole.
  EXPECT_EQ(section->SelectionState(), SELECTION_PARTIAL);

  // Nothing inside: every state 0.
  root->ClearSelection();
  BandSelection below(500, 600);
  // Takes back the partial settings made above, so that the far band alone decides the states.
  section->zone = -1;
  p->zone = -1;
  root->ApplySelection(&below);
  EXPECT_EQ(root->SelectionState(), SELECTION_NONE);
  EXPECT_EQ(p->ChildAt(0)->SelectionState(), SELECTION_NONE);
}

TEST(Element, SearchesAndPlaceCaret) {
  SmallTree tree;
  EXPECT_EQ(nameOf(tree.root->FirstLeaf()), "a");
  // 0 looks forward and 1 backward. Both cross paragraph borders, from "b" to "c" and back, and
  // before the first leaf there is nothing, so the answer is null.
  EXPECT_EQ(nameOf(tree.p1->ChildAt(1)->AdjacentLeaf(0)), "c");
  EXPECT_EQ(nameOf(tree.p2->ChildAt(0)->AdjacentLeaf(1)), "b");
  EXPECT_EQ(tree.p1->ChildAt(0)->AdjacentLeaf(1), nullptr);
  ZRecordingCaret caret;
  tree.root->PlaceCaret(&caret, 0);
  EXPECT_EQ(caret.Element(), tree.p2);  // no selected child: the last child, moved to its end
  EXPECT_EQ(caret.movesToEnd, 1);
  // Both levels are marked so that a selected child is found at each step: from the root to P1,
  // then to "b".
  tree.p1->ChildAt(1)->SetSelectionState(SELECTION_WHOLE);
  tree.p1->SetSelectionState(SELECTION_PARTIAL);
  tree.root->PlaceCaret(&caret, 1);
  EXPECT_EQ(nameOf(caret.Element()), "b");
}

}  // namespace

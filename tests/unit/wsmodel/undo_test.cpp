// Undo and redo: groups, merged typing, the kept limit, suspension, partner steps in two
// documents, the state records, and random edits undone back to the first tree.
#include <gtest/gtest.h>

#include <random>

#include "tests/unit/wsmodel/tree_fixture.h"

namespace {

// Runs the edit between BeginGroup and EndGroup, so what it records forms one step. The caret is
// handed over at both ends because its place before and after the edit is kept with the step. With
// the default merge of 0 the step stays apart from its neighbours.
template <class Edit>
void step(OwnedTree& t, const char* name, Edit edit, int merge = 0) {
  t.undo()->BeginGroup(name, &t.doc.caret, merge);
  edit();
  t.undo()->EndGroup(&t.doc.caret);
}

TestText* textAt(OwnedTree& t, int paragraph, int run) {
  return static_cast<TestText*>(t.root->ChildAt(paragraph)->ChildAt(run));
}

// Appends at the end of the paragraph's first run as a step that may merge. The run is looked up
// on each call, since an undo can put a new object in its place and an earlier pointer would then
// be stale.
void typeInto(OwnedTree& t, int paragraph, const char* chars) {
  step(t, "Typing", [&] {
    TestText* text = textAt(t, paragraph, 0);
    text->InsertText(text->GetTextLength(), chars);
  }, 1);
}

TEST(Undo, TypingInOneRegionIsOneStep) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {""});
  t.AddParagraph(t.root, "Q", {""});
  // Each letter opens and closes a group of its own; the three become one step because they follow
  // each other directly in the same run and carry the merge flag.
  for (const char* c : {"a", "b", "c"}) typeInto(t, 0, c);
  EXPECT_EQ(t.undo()->Count(), 1);
  EXPECT_EQ(textAt(t, 0, 0)->text, "abc");
  typeInto(t, 1, "x");  // another region: a step of its own
  typeInto(t, 0, "d");  // and back again: not joined across the other step
  EXPECT_EQ(t.undo()->Count(), 3);
  ZString name;
  EXPECT_EQ(t.undo()->GetUndoName(name), 1);
  EXPECT_STREQ(name.Chars(), "Typing");
  // The two undos take back "d" and then "x". What remains done is the merged step, which the
  // third undo removes as a whole.
  t.undo()->Undo(&t.doc.caret);
  t.undo()->Undo(&t.doc.caret);
  EXPECT_EQ(dumpTree(t.root), "root(P('abc') Q(''))");
  t.undo()->Undo(&t.doc.caret);
  EXPECT_EQ(dumpTree(t.root), "root(P('') Q(''))");
  EXPECT_EQ(t.undo()->CanUndo(), 0);
  t.undo()->Redo(&t.doc.caret);
  EXPECT_EQ(dumpTree(t.root), "root(P('abc') Q(''))");
}

TEST(Undo, TypingIsNotMergedWithoutTheFlagOrAfterAnotherEdit) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {"a"});
  step(t, "Typing", [&] { textAt(t, 0, 0)->InsertText(1, "b"); });  // merging not allowed
  // This step carries the flag but the one before it did not, so the two stay separate: one
  // flagged side is not enough.
  step(t, "Typing", [&] { textAt(t, 0, 0)->InsertText(2, "c"); }, 1);
  EXPECT_EQ(t.undo()->Count(), 2);
  // A step with two changes is never merged.
  step(t, "Typing", [&] {
    textAt(t, 0, 0)->InsertText(3, "d");
    textAt(t, 0, 0)->InsertText(4, "e");
  }, 1);
  // The step before holds two changes, so "f" cannot join it although both carry the flag. The
  // count goes from 2 to 4.
  step(t, "Typing", [&] { textAt(t, 0, 0)->InsertText(5, "f"); }, 1);
  EXPECT_EQ(t.undo()->Count(), 4);
}

TEST(Undo, EmptyGroupsAndNewChangesAfterUndo) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {"a"});
  step(t, "Insert Paragraph", [&] { t.AddParagraph(t.root, "Q", {"q"}); });
  step(t, "Insert Paragraph", [&] { t.AddParagraph(t.root, "R", {"r"}); });
  t.undo()->Undo(&t.doc.caret);
  EXPECT_EQ(t.undo()->CanRedo(), 1);
  step(t, "Copy", [] {});  // records nothing: history and redo part stay
  EXPECT_EQ(t.undo()->Count(), 2);
  // LastDone is an index into the kept steps: with the second of two steps undone it is 0, while
  // Count still includes the step that can be redone.
  EXPECT_EQ(t.undo()->LastDone(), 0);
  EXPECT_EQ(t.undo()->CanRedo(), 1);
  ZString name;
  EXPECT_EQ(t.undo()->GetRedoName(name), 1);
  EXPECT_STREQ(name.Chars(), "Insert Paragraph");
  // The undone insertion of R is discarded and the deletion takes its place, which is why the
  // count stays at 2.
  step(t, "Delete", [&] { t.root->DeleteChild(t.root->ChildAt(0)); });  // drops the redo part
  EXPECT_EQ(t.undo()->CanRedo(), 0);
  EXPECT_EQ(t.undo()->GetRedoName(name), 0);
  // A failed GetRedoName empties the string; it still held "Insert Paragraph" from the call above.
  EXPECT_STREQ(name.Chars(), "");
  EXPECT_EQ(t.undo()->Count(), 2);
  EXPECT_EQ(dumpTree(t.root), "root(Q('q'))");
  // The deletion is undone first, giving P and Q, then the insertion of Q, leaving P alone.
  t.undo()->Undo(&t.doc.caret);
  t.undo()->Undo(&t.doc.caret);
  EXPECT_EQ(dumpTree(t.root), "root(P('a'))");
}

TEST(Undo, NestedGroupsAddToTheOutermost) {
  OwnedTree t;
  t.undo()->BeginGroup("result", nullptr, 0);
  t.AddParagraph(t.root, "P", {"a"});
  EXPECT_EQ(t.undo()->BeginGroup("Typing", nullptr, 1), 0);  // nests: the open group's flag
  textAt(t, 0, 0)->InsertText(1, "b");
  t.undo()->EndGroup(nullptr);
  // The first EndGroup closes just the inner level. The step is finished by the EndGroup that
  // matches the outermost BeginGroup.
  EXPECT_NE(t.undo()->GetOpenGroup(), nullptr);
  t.undo()->EndGroup(nullptr);
  t.undo()->EndGroup(nullptr);  // one too many: ignored
  ASSERT_EQ(t.undo()->Count(), 1);
  EXPECT_EQ(t.undo()->StepAt(0)->changes.Count(), 3);  // paragraph, text, edit
  t.undo()->Undo(nullptr);
  EXPECT_EQ(dumpTree(t.root), "root()");
}

TEST(Undo, KeptLimit) {
  OwnedTree t;
  EXPECT_EQ(t.undo()->GetLimit(), DEFAULT_UNDO_LIMIT);
  // Sixteen steps against a limit of 15: the oldest falls out and the indices move down, so the
  // last one is 14. Undoing the 15 kept steps removes P15 down to P1 and leaves P0 in the tree.
  for (int i = 0; i < 16; ++i) step(t, "Insert", [&] { t.AddParagraph(t.root, "P" + std::to_string(i), {}); });
  EXPECT_EQ(t.undo()->Count(), 15);  // the sixteenth dropped the first
  EXPECT_EQ(t.undo()->LastDone(), 14);
  while (t.undo()->CanUndo()) t.undo()->Undo(nullptr);
  EXPECT_EQ(t.root->ChildCount(), 1);  // the first insertion can no longer be undone
  EXPECT_EQ(dumpTree(t.root), "root(P0())");

  OwnedTree u;
  u.undo()->SetLimit(-1);
  for (int i = 0; i < 10; ++i) step(u, "Insert", [&] { u.AddParagraph(u.root, "P", {}); });
  EXPECT_EQ(u.undo()->LastDone(), 9);
  // Lowering the limit trims the history at once, without waiting for a new step: ten steps become
  // three and the last index moves from 9 to 2.
  u.undo()->SetLimit(3);
  EXPECT_EQ(u.undo()->Count(), 3);
  EXPECT_EQ(u.undo()->LastDone(), 2);
  u.undo()->SetLimit(0);  // nothing is kept any more
  step(u, "Insert", [&] { u.AddParagraph(u.root, "P", {}); });
  EXPECT_EQ(u.undo()->Count(), 0);
  // An index of -1 means that no step is done, as in an empty history.
  EXPECT_EQ(u.undo()->LastDone(), -1);
}

TEST(Undo, LimitComesFromTheSetting) {
  ZHeadlessSettings settings;
  settings.SetInt("Options", "UndoBufferLength", 4);
  // The setting has to be in place before the tree is built, because the limit is taken from it
  // during construction. The pointer is cleared again right after, as it refers to a local object;
  // the limit of 4 stays.
  applicationServices().settings = &settings;
  OwnedTree t;
  applicationServices().settings = nullptr;
  EXPECT_EQ(t.undo()->GetLimit(), 4);
}

TEST(Undo, SuspendedChangesAppearNowhere) {
  OwnedTree t;
  t.undo()->BeginGroup("Paste", nullptr, 0);
  {
    // The suspension lasts as long as this object. The inner braces end it before the checks
    // below, which expect the counter back at 0.
    ZUndoSuspend suspend;
    EXPECT_EQ(ZUndoState::Suspended, 1);
    t.AddParagraph(t.root, "P", {"a"});
    // A group is open here, yet the transaction does not record: suspension takes precedence over
    // the open group.
    ZUndoTransaction transaction(&t.doc.document);
    EXPECT_EQ(transaction.IsRecording(), 0);
  }
  EXPECT_EQ(ZUndoState::Suspended, 0);
  EXPECT_EQ(t.undo()->GetOpenGroup()->changes.Count(), 0);
  // Closing a group without changes adds no step, so the suspended paragraph cannot be undone.
  t.undo()->EndGroup(nullptr);
  EXPECT_EQ(t.undo()->Count(), 0);
  ZUndoTransaction outside(&t.doc.document);
  EXPECT_EQ(outside.IsRecording(), 0);  // no open group
}

TEST(Undo, StateRecords) {
  OwnedTree t;
  // Added before the group is opened, so it is no part of the step; undoing the step therefore
  // ends at this paragraph and not at an empty root.
  ZElement* p = t.AddParagraph(t.root, "P", {"ab"});
  t.undo()->BeginGroup("Edit", nullptr, 0);
  // ReplaceChild hands the old paragraph back to the caller, and reset() destroys it at once. The
  // undo below can thus bring 'ab' back only from the copy held by the state.
  t.root->ReplaceChild(p, std::make_unique<TestParagraph>("R")).reset();
  t.root->DeleteChild(t.root->ChildAt(0));
  ZUndoGroup* group = t.undo()->GetOpenGroup();
  ASSERT_EQ(group->changes.Count(), 2);
  // Each change carries a state for either side. A replacement has a modify state on both, while a
  // deletion pairs a delete state before with an insert state after.
  struct Case {
    const ZUndoState* state;
    int kind;
    const char* description;
  } cases[] = {
      {group->ChangeAt(0)->before.get(), UNDO_MODIFY, "Mod2"},
      {group->ChangeAt(0)->after.get(), UNDO_MODIFY, "Mod2"},
      {group->ChangeAt(1)->before.get(), UNDO_DELETE, "Del2"},
      {group->ChangeAt(1)->after.get(), UNDO_INSERT, "Ins"},
  };
  for (const Case& c : cases) {
    ZString text;
    c.state->Describe(text);
    EXPECT_EQ(c.state->Kind(), c.kind);
    EXPECT_STREQ(text.Chars(), c.description);
  }
  // The copies are fresh: marked for layout and unselected.
  const ZElement* copy = static_cast<const ZElementState*>(cases[0].state)->Copy();
  // The first change's before state copied P, so child 0 is the copy of the run 'ab'; the
  // replacement R has no children.
  EXPECT_TRUE(copy->ChildAt(0)->HasFlags(LAYOUT_BOTH));
  t.undo()->EndGroup(nullptr);
  t.undo()->Undo(nullptr);
  EXPECT_EQ(dumpTree(t.root), "root(P('ab'))");
  t.undo()->Redo(nullptr);
  EXPECT_EQ(dumpTree(t.root), "root()");
}

TEST(Undo, AStateWhoseElementIsGoneAppliesNothing) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {"a"});
  ZInsertState insert(&t.doc.document);
  insert.Record(t.root->ChildAt(0), 0);
  {
    // The paragraph disappears without a record, so the insert state is left with an element that
    // can no longer be found, and Apply reports 0.
    ZUndoSuspend suspend;
    t.root->DeleteChild(t.root->ChildAt(0));
  }
  EXPECT_EQ(insert.Apply(), 0);
  ZModifyState modify(&t.doc.document);
  // Record was never called on this state, so it has no element either and gives the same 0.
  EXPECT_EQ(modify.Apply(), 0);
}

TEST(Undo, CaretGoesBackToItsPlace) {
  OwnedTree t;
  t.AddParagraph(t.root, "P", {"abc"});
  // The caret must stand at 3 before BeginGroup and at 4 before EndGroup, since these two places
  // are what Undo and Redo restore.
  t.doc.caret.Set(textAt(t, 0, 0), 3);
  t.undo()->BeginGroup("Typing", &t.doc.caret, 1);
  textAt(t, 0, 0)->InsertText(3, "d");
  t.doc.caret.Set(textAt(t, 0, 0), 4);
  t.undo()->EndGroup(&t.doc.caret);
  t.undo()->Undo(&t.doc.caret);
  EXPECT_EQ(t.doc.caret.Element(), textAt(t, 0, 0));  // the run that replaced the edited one
  EXPECT_EQ(t.doc.caret.Offset(), 3);
  t.undo()->Redo(&t.doc.caret);
  EXPECT_EQ(t.doc.caret.Offset(), 4);
}

TEST(Undo, DragBetweenTwoDocumentsIsUndoneInBoth) {
  OwnedTree from;
  OwnedTree to;
  from.AddParagraph(from.root, "P", {"moved"});
  from.AddParagraph(from.root, "Q", {"stays"});
  from.undo()->BeginGroup("Drag and Drop", nullptr, 0);
  to.undo()->BeginGroup("Drag and Drop", nullptr, 0);
  // Both groups are open when they are linked. The link is made once, from the source, but works
  // in both directions: the test undoes from the target and redoes from the source.
  from.undo()->LinkPartners(&from.doc.window, &to.doc.window, to.undo());
  // The target takes a copy, as a drop does; the source deletes its own.
  to.root->InsertChild(from.root->ChildAt(0)->Clone(), nullptr, INSERT_AFTER);
  from.root->DeleteChild(from.root->ChildAt(0));
  from.undo()->EndGroup(nullptr);
  to.undo()->EndGroup(nullptr);
  EXPECT_EQ(dumpTree(from.root), "root(Q('stays'))");
  EXPECT_EQ(dumpTree(to.root), "root(P('moved'))");

  to.undo()->Undo(&to.doc.caret);  // either side undoes both
  EXPECT_EQ(dumpTree(from.root), "root(P('moved') Q('stays'))");
  EXPECT_EQ(dumpTree(to.root), "root()");
  EXPECT_EQ(from.undo()->CanUndo(), 0);
  // The undo was started in the target, yet the source's window has counted one update, so the
  // partner's view is refreshed as well.
  EXPECT_EQ(from.doc.window.updates, 1);
  from.undo()->Redo(&from.doc.caret);
  EXPECT_EQ(dumpTree(from.root), "root(Q('stays'))");
  EXPECT_EQ(dumpTree(to.root), "root(P('moved'))");
  EXPECT_EQ(to.undo()->CanRedo(), 0);

  // A partner step that is no longer current in its document is left alone.
  step(to, "Insert", [&] { to.AddParagraph(to.root, "N", {}); });
  // The target's current step is now the insertion of N, not the drag. Only the source goes back,
  // and 'moved' ends up in both documents.
  from.undo()->Undo(nullptr);
  EXPECT_EQ(dumpTree(from.root), "root(P('moved') Q('stays'))");
  EXPECT_EQ(dumpTree(to.root), "root(P('moved') N())");
}

// Random edits from a small command set, each its own step; undoing all of them gives back the
// first tree and redoing them the last.
TEST(Undo, RandomEditsUndoneGiveTheFirstTree) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // The generator is seeded with the loop number, so a failing seed named in the message gives
    // the same edits again.
    std::mt19937 random(seed);
    OwnedTree t;
    t.AddParagraph(t.root, "A", {"one", "two"});
    auto* s = t.Add(t.root, std::make_unique<TestSection>("S"));
    t.AddParagraph(s, "B", {"three"});
    t.AddParagraph(t.root, "C", {"four"});
    t.undo()->SetLimit(-1);
    // The setup above ran outside any group and left no steps, so undoing until CanUndo fails
    // stops at exactly this tree.
    const std::string first = dumpTree(t.root);
    // Gives a number from 0 to n - 1; n must be above zero, because the remainder of a division by
    // zero is undefined.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Every paragraph in the tree, in document order.
    auto paragraphs = [&] {
      std::vector<ZElement*> found;
      std::vector<ZElement*> pending{t.root};
      while (!pending.empty()) {
        ZElement* e = pending.back();
        pending.pop_back();
        for (int i = e->ChildCount() - 1; i >= 0; --i) {
          ZElement* c = e->ChildAt(i);
          // A paragraph is collected and not entered. Other elements wait on the stack unless
          // their ChildCount is negative, so sections are searched at any depth.
          if (c->GetType() == ELEMENT_PARAGRAPH) found.push_back(c);
          else if (c->ChildCount() >= 0) pending.push_back(c);
        }
      }
      return found;
    };
    int steps = 0;
    for (int n = 0; n < 14; ++n) {
      // Collected anew for each step, as the previous edit may have deleted or replaced paragraphs
      // and left old pointers dangling.
      std::vector<ZElement*> ps = paragraphs();
      step(t, "Edit", [&] {
        // With no paragraph left the command is forced to 0, the one case that accepts a null p.
        // This also keeps pick from being called with 0.
        const int command = ps.empty() ? 0 : pick(4);
        ZElement* p = ps.empty() ? nullptr : ps[static_cast<size_t>(pick(static_cast<int>(ps.size())))];
        switch (command) {
          case 0:  // a new paragraph in the root or after another
            if (p == nullptr) t.AddParagraph(t.root, "N", {"new"});
            else p->InsertSibling(std::make_unique<TestParagraph>("N" + std::to_string(n)), INSERT_AFTER);
            break;
          case 1:  // delete a paragraph (an emptied section goes with it)
            p->Delete();
            break;
          case 2:  // type into a run
            // Paragraphs made by the insert and replace commands start without runs, so the first
            // typing adds "y"; a second one in the same paragraph gives "xy".
            if (p->ChildCount() > 0) static_cast<TestText*>(p->ChildAt(0))->InsertText(0, "x");
            else t.Add(p, std::make_unique<TestText>("y"));
            break;
          default:  // replace a paragraph
            p->GetParent()->ReplaceChild(p, std::make_unique<TestParagraph>("R")).reset();
            break;
        }
      });
      ++steps;
    }
    const std::string last = dumpTree(t.root);
    while (t.undo()->CanUndo()) t.undo()->Undo(nullptr);
    EXPECT_EQ(dumpTree(t.root), first) << "seed " << seed;
    while (t.undo()->CanRedo()) t.undo()->Redo(nullptr);
    EXPECT_EQ(dumpTree(t.root), last) << "seed " << seed;
  }
}

}  // namespace

// Editing text: typing with the in-place line update, deleting, isolating a selection for a
// style, a style at a bare caret, merging neighbours; every script undoes to its first tree.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/model/selection.h"

namespace {

// Where the last invalidation of the window began: an in-place update redraws the rest of the
// line from the edited item, a layout the whole paragraph from x 0.
int lastInvalidatedX(ParagraphDoc& d) {
  // The -1 for an empty list can't be mistaken for a redraw from x 0, which stands for a whole
  // layout. Only the newest entry is read, so a check means something only if the command before
  // it has added one.
  return d.tree.doc.window.invalidated.empty() ? -1 : d.tree.doc.window.invalidated.back().x;
}

TEST(TextEditing, TypingUpdatesTheLineInPlaceUntilItOverflows) {
  ParagraphDoc d;
  // Characters are 6 wide here, so a line of 50 holds eight (48) and a ninth would need 54.
  d.Narrow(50);
  ZParagraph* p = d.Add(0, {{NO_STYLE, "aaaa"}});
  ZText* t = d.Text(p, 0);
  d.caret.Set(t, 4);
  d.ScriptUndoesToFirstTree("typing", [&] {
    const char c = 'b';
    // Drops what building the paragraph left behind, so the next check can only see the typed
    // character's own redraw.
    d.tree.doc.window.invalidated.clear();
    EXPECT_EQ(t->Perform(CMD_TYPING_CHAR, const_cast<char*>(&c), nullptr), 1);
    EXPECT_EQ(d.caret.Offset(), 5);
    EXPECT_EQ(p->LineAt(0)->usedWidth, 30);
    EXPECT_EQ(lastInvalidatedX(d), 24);  // the rest of the line from the inserted character
    t->Perform(CMD_TYPING_STRING, const_cast<char*>("bbb"), nullptr);  // 48 of 50
    EXPECT_EQ(p->LineCount(), 1);
    // The three characters went in at offset 5, and 5 * 6 = 30. A new layout would have shown 0.
    EXPECT_EQ(lastInvalidatedX(d), 30);
    // One more overflows the last line: the paragraph is laid out again.
    t->Perform(CMD_TYPING_CHAR, const_cast<char*>(&c), nullptr);
    EXPECT_EQ(lastInvalidatedX(d), 0);
    EXPECT_EQ(runsOf(t), "0+8@0 8+1@1");
    // A newline always lays it out again.
    d.caret.Set(t, 2);
    t->Perform(CMD_TYPING_STRING, const_cast<char*>("\n"), nullptr);
    // The newline counts as a character of the line it ends: "aa" and the newline make three, and
    // the seven left need 42 of 50.
    EXPECT_EQ(runsOf(t), "0+3@0 3+7@1");
  });
}

TEST(TextEditing, DeletingTheOnlyCharacter) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "x"}, {5, "yz"}});
  d.caret.Set(p->ChildAt(0), 1);
  // The 1 deletes backwards, taking the character before the caret.
  ZDeleteArgs back{1};
  d.ScriptUndoesToFirstTree("with a sibling", [&] { d.Text(p, 0)->Perform(CMD_DELETE, &back, nullptr); });
  // The script has already undone the deletion, so it is redone here to look at its result.
  d.tree.undo()->Redo(&d.caret);
  EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {TEXT 5 2 \"yz\" }}");
  EXPECT_EQ(d.caret.Element(), p);  // off the removed element
  EXPECT_EQ(d.caret.Offset(), 0);

  ParagraphDoc e;
  ZParagraph* q = e.Add(0, {{NO_STYLE, "x"}});
  e.caret.Set(q->ChildAt(0), 1);
  e.ScriptUndoesToFirstTree("alone", [&] { e.Text(q, 0)->Perform(CMD_DELETE, &back, nullptr); });
  e.tree.undo()->Redo(&e.caret);
  // An only text is emptied but kept, with style -1 and length 0, so the paragraph still has a
  // child. Above, the emptied text had a sibling and was removed.
  EXPECT_EQ(e.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"\" }}");
}

TEST(TextEditing, DeletingFromAMiddleLineLaysTheParagraphOut) {
  ParagraphDoc d;
  d.Narrow(50);
  ZParagraph* p = d.Add(0, {{NO_STYLE, "aaaa bbbb"}, {5, "cccc"}});
  ZText* t = d.Text(p, 0);
  // The case depends on this break: "aaaa " takes 30, and "bbbb" would bring the line to 54. The
  // caret at 9 therefore stands on the second line.
  ASSERT_EQ(runsOf(t), "0+5@0 5+4@1");
  d.caret.Set(t, 9);
  ZDeleteArgs back{1};
  d.tree.doc.window.invalidated.clear();
  t->Perform(CMD_DELETE, &back, nullptr);
  // The deleted character began at x 18 of its line, so 0 can only come from a layout of the whole
  // paragraph.
  EXPECT_EQ(lastInvalidatedX(d), 0);
  EXPECT_STREQ(t->GetText(), "aaaa bbb");
}

TEST(TextEditing, BoldInTheMiddleOfAWordGivesThreeElements) {
  ParagraphDoc d;
  const int unnamed = d.CharStyle([](ZCharStyle& s) { s.italic = STYLE_ON; });
  ZParagraph* p = d.Add(0, {{unnamed, "abcdef"}});
  ZText* t = d.Text(p, 0);
  d.ScriptUndoesToFirstTree("bold", [&] {
    // The end is exclusive: 2 to 4 selects "cd" and leaves "ab" and "ef" as the outer parts.
    t->SelectTextRange(2, 4);
    ZStyleCommand bold{STYLE_CMD_BOLD};
    EXPECT_EQ(t->Perform(CMD_SET_FORMAT, &bold, nullptr), 1);
    // Inside a lambda a failed ASSERT leaves only the lambda. That is enough to keep the child
    // lookups below from running on a tree of the wrong shape.
    ASSERT_EQ(p->ChildCount(), 3);
    ZText* before = d.Text(p, 0);
    ZText* middle = d.Text(p, 1);
    ZText* after = d.Text(p, 2);
    EXPECT_STREQ(before->GetText(), "ab");
    EXPECT_STREQ(middle->GetText(), "cd");
    EXPECT_STREQ(after->GetText(), "ef");
    EXPECT_EQ(before->GetCharStyle(), unnamed);
    // The parts keep the word's attributes in fresh anonymous copies; the middle one is bold too.
    EXPECT_NE(after->GetCharStyle(), unnamed);
    // Compared by content, because the index of the copy differs from the word's.
    EXPECT_TRUE(d.Styles()->GetCharStyle(after->GetCharStyle())->Equals(*d.Styles()->GetCharStyle(unnamed)));
    EXPECT_EQ(middle->ResolvedStyle()->bold, STYLE_ON);
    EXPECT_EQ(middle->ResolvedStyle()->italic, STYLE_ON);
    EXPECT_EQ(before->ResolvedStyle()->bold, STYLE_OFF);
    // The partial selection of the old word has become a whole selection of the new element, so
    // the same characters stay selected.
    EXPECT_EQ(middle->SelectionState(), SELECTION_WHOLE);
  });
}

TEST(TextEditing, StyleAtABareCaretThenTyping) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abcd"}});
  ZText* t = d.Text(p, 0);
  d.caret.Set(t, 2);
  d.ScriptUndoesToFirstTree("caret style", [&] {
    ZStyleCommand italic{STYLE_CMD_ITALIC};
    t->Perform(CMD_SET_FORMAT, &italic, nullptr);
    // With nothing selected the text is cut at offset 2 and an empty element goes between "ab" and
    // "cd" to carry the style.
    ASSERT_EQ(p->ChildCount(), 3);
    EXPECT_EQ(d.caret.Element(), p->ChildAt(1));
    EXPECT_EQ(d.caret.Offset(), 0);
    const char c = 'X';
    // Typing must go to the caret's element, since t is now just the part before it.
    d.caret.Element()->Perform(CMD_TYPING_CHAR, const_cast<char*>(&c), nullptr);
    EXPECT_STREQ(d.Text(p, 1)->GetText(), "X");
    EXPECT_EQ(d.Text(p, 1)->ResolvedStyle()->italic, STYLE_ON);
    EXPECT_STREQ(d.Text(p, 2)->GetText(), "cd");
  });
}

TEST(TextEditing, MergingEqualNeighbours) {
  ParagraphDoc d;
  const ZCharStyle* five = d.Styles()->GetCharStyle(5);
  auto sameAsFive = [&](ZCharStyle& s) { s.Assign(*five); };
  const int twin = d.CharStyle(sameAsFive);
  const int other = d.CharStyle(sameAsFive);
  // Equal contents must still give two indexes, or the merge of "gh" and "ij" would only prove
  // that equal indexes match.
  ASSERT_NE(twin, other);
  ZParagraph* p = d.Add(0, {{NO_STYLE, "ab"}, {NO_STYLE, "cd"}, {5, "ef"}, {twin, "gh"}, {other, "ij"}});
  d.caret.Set(p->ChildAt(1), 1);
  d.ScriptUndoesToFirstTree("normalize", [&] {
    ZVisitRecord record;
    p->VisitNormalize(&record);
  });
  d.tree.undo()->Redo(&d.caret);
  // Two style -1 texts merge, and two equal anonymous styles; the built-in style 5 and its
  // anonymous twin do not.
  EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 4 \"abcd\" }{TEXT 5 2 \"ef\" }{TEXT " +
                             std::to_string(twin) + " 4 \"ghij\" }}");
}

TEST(TextEditing, SplitCommandAndReadOnlyText) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abcd"}});
  d.caret.Set(p->ChildAt(0), 1);
  d.ScriptUndoesToFirstTree("split", [&] { EXPECT_EQ(d.Text(p, 0)->Perform(CMD_SPLIT, nullptr, nullptr), 1); });
  d.tree.undo()->Redo(&d.caret);
  EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"a\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 3 \"bcd\" }}");

  const int locked = d.CharStyle([](ZCharStyle& s) { s.readOnly = STYLE_ON; });
  ZParagraph* q = d.Add(0, {{locked, "fixed"}});
  ZText* t = d.Text(q, 0);
  d.caret.Set(t, 2);
  const std::string before = d.Records();
  const char c = 'x';
  ZDeleteArgs back{1};
  // Refused commands still answer 1, so the result can't tell a refusal from an edit. The records
  // and the bell count do that.
  EXPECT_EQ(t->Perform(CMD_TYPING_CHAR, const_cast<char*>(&c), nullptr), 1);
  EXPECT_EQ(t->Perform(CMD_DELETE, &back, nullptr), 1);
  EXPECT_EQ(t->Perform(CMD_ENTER, nullptr, nullptr), 1);
  // A refused split hands back the text itself instead of a new element.
  EXPECT_EQ(t->SplitAtMark(&d.caret), t);
  EXPECT_EQ(d.Records(), before);
  // One bell for each refused edit: typing, deleting, Enter and the split.
  EXPECT_EQ(d.boxes.bells, 4);
}

TEST(TextEditing, DeletingASelectedRangeKeepsAViewMarkInPlace) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abcdefgh"}});
  ZText* t = d.Text(p, 0);
  t->SelectTextRange(2, 5);
  ZRecordingCaret kept;
  kept.Set(t, 7);
  // Here the selection gives the range to delete, not a direction from the caret.
  ZDeleteArgs args{0};
  args.keepMark = &kept;
  d.ScriptUndoesToFirstTree("range", [&] {
    t->Perform(CMD_DELETE, &args, nullptr);
    // Three characters before the mark are gone, so 7 becomes 4 and the mark still stands before
    // "h".
    EXPECT_EQ(kept.Offset(), 4);
    EXPECT_STREQ(t->GetText(), "abfgh");
    // This has to happen inside the lambda, because the script undoes as soon as the lambda
    // returns.
    kept.Clear(0);  // the element goes with the undo
  });
}

TEST(TextSelection, RangesFromTheSelectionEndsAndTheHighlight) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abc"}, {5, "def"}, {NO_STYLE, "ghi"}});
  ZSelection selection(d.tree.doc.device.get());
  d.caret.Set(p->ChildAt(0), 1);
  selection.Set(&d.caret);
  d.caret.Set(p->ChildAt(2), 2);
  // Leaves only the inversions made by Extend, so the list can be matched to the three texts by
  // index.
  d.tree.doc.window.highlighted.clear();
  selection.Extend(&d.caret);
  struct Expected {
    int state, start, end;
  } expected[] = {{SELECTION_PARTIAL, 1, 3}, {SELECTION_WHOLE, 0, 3}, {SELECTION_PARTIAL, 0, 2}};
  for (int i = 0; i < 3; ++i) {
    ZText* t = d.Text(p, i);
    EXPECT_EQ(t->SelectionState(), expected[i].state) << i;
    // Offsets are compared for partly selected texts only; the 0 and 3 in the row for "def" are
    // never checked.
    if (expected[i].state == SELECTION_PARTIAL) {
      EXPECT_EQ(t->SelectionStart(), expected[i].start) << i;
      EXPECT_EQ(t->SelectionEnd(), expected[i].end) << i;
    }
  }
  EXPECT_EQ(p->SelectionState(), SELECTION_PARTIAL);
  // Each text inverts its selected characters: "bc", "def", "gh" side by side.
  ASSERT_EQ(d.tree.doc.window.highlighted.size(), 3u);
  // One unselected character of width 6 comes before "bc". The third text starts after six
  // characters, at 36.
  EXPECT_EQ(d.tree.doc.window.highlighted[0].x, 6);
  EXPECT_EQ(d.tree.doc.window.highlighted[0].width, 12);
  EXPECT_EQ(d.tree.doc.window.highlighted[2].x, 36);
  EXPECT_EQ(d.tree.doc.window.highlighted[2].width, 12);
  // Written as the selected part only.
  EXPECT_EQ(recordsOf(p, VISIT_BEFORE | VISIT_AFTER | VISIT_SELECTED),
            "{TEXT -1 2 \"bc\" }{TEXT 5 3 \"def\" }{TEXT -1 2 \"gh\" }");
  selection.Clear();
}

}  // namespace

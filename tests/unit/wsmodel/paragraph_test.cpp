// Paragraphs: the PARA record both ways, Enter, the joins of Backspace and Delete, and the
// bullet toggle.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/wsmodel/paragraph_fixture.h"

namespace {

// Checks that paragraphs survive being written as records and read back, and that Enter,
// Backspace, Delete and the bullet toggle change the tree as expected. Record tests parse a string
// and compare the result by writing it out again. Most editing tests place the caret and run the
// command through ScriptUndoesToFirstTree, which ends with everything undone, so they must call
// Redo before looking at the result.
std::unique_ptr<ZElement> readRecord(const std::string& text, int* more = nullptr) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  std::unique_ptr<ZElement> element;
  const int result = ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1);
  if (more != nullptr) *more = result;
  return element;
}

TEST(ParagraphRecords, WrittenAndReadBack) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(4, {{NO_STYLE, "ab"}, {5, "c\"d"}});
  p->SetBookmark("here");
  // A long paragraph with escapes for the independent record reader.
  d.Add(0, {{NO_STYLE, std::string(90, 'x') + " {braces} and a\nnewline"}}, "> ");
  keep_record_text("ParagraphRecords_written", recordsOf(d.tree.root, VISIT_BEFORE | VISIT_AFTER, true));
  // With the long paragraph gone, Records() yields a single record, which one readRecord call can
  // take in.
  d.tree.root->DeleteChild(d.tree.root->ChildAt(1));
  const std::string written = d.Records();
  // The number before a text counts its characters and not the written ones: c"d is 3, although
  // the escape makes it four in the record.
  EXPECT_EQ(written, "{PARA 4 \"\" 0 \"here\" {TEXT -1 2 \"ab\" }{TEXT 5 3 \"c\\\"d\" }}");
  std::unique_ptr<ZElement> read = readRecord(written);
  auto* back = dynamic_cast<ZParagraph*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Prompt(), nullptr);  // the empty field is no prompt
  EXPECT_EQ(back->StyleNumber(), 4);
  EXPECT_STREQ(back->Bookmark().Chars(), "here");
  ASSERT_EQ(back->ChildCount(), 2);
  EXPECT_STREQ(static_cast<ZText*>(back->ChildAt(1))->GetText(), "c\"d");
  EXPECT_EQ(recordsOf(back), written);
}

TEST(ParagraphRecords, ReaderCases) {
  struct Case {
    const char* record;
    int style;
    const char* prompt;
    const char* children;  // the kept children's records
  } cases[] = {
      {"{PARA -1 \"\" 0 \"\" {TEXT -1 1 \"a\" }}", 0, nullptr, "{TEXT -1 1 \"a\" }"},
      {"{PARA 3 \"> \" 1 \"\" {SECT 0 {PARA 0 \"\" 0 \"\" }}{TEXT -1 1 \"b\" }{PARA 0 \"\" 0 \"\" }}", 3, "> ",
       "{TEXT -1 1 \"b\" }"},
      // An unknown record and one of a class not built yet are skipped; the paragraph reads on.
      {"{PARA 0 \"\" 0 \"\" {FOO 1 2 } {BTN 1 } {TEXT -1 1 \"c\" }}", 0, nullptr, "{TEXT -1 1 \"c\" }"},
  };
  // The first case reads style -1 as 0. In the second, the nested section and paragraph are
  // dropped and the text between them is kept, so a refused child does not end the paragraph.
  for (const Case& c : cases) {
    std::unique_ptr<ZElement> read = readRecord(c.record);
    auto* p = dynamic_cast<ZParagraph*>(read.get());
    ASSERT_NE(p, nullptr) << c.record;
    EXPECT_EQ(p->StyleNumber(), c.style) << c.record;
    // STREQ takes two null pointers as equal but null and "" as different, so these cases also
    // show that an empty prompt field is read as no prompt.
    EXPECT_STREQ(p->Prompt(), c.prompt) << c.record;
    std::string children;
    for (int i = 0; i < p->ChildCount(); ++i) children += recordsOf(p->ChildAt(i));
    EXPECT_EQ(children, c.children) << c.record;
  }
}

TEST(ParagraphRecords, DamagedRecordIsDroppedAndReadingGoesOn) {
  ZInStream in;
  const std::string text = "{PARA x \"\" 0 \"\" {TEXT -1 1 \"a\" }}{TEXT -1 1 \"z\" }";
  in.OpenBuffer(text.data(), text.size());
  std::unique_ptr<ZElement> element;
  // A result of 1 with a null element means that a record was used up but gave nothing, here
  // because its style is not a number. A caller has to test the element as well as the result; 0
  // comes at the end of the input.
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1), 1);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1), 1);
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(static_cast<ZText*>(element.get())->GetText(), "z");
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1), 0);
  // The failure flag stays set for the caller's notice; the caller's report clears it.
  EXPECT_TRUE(hasFailed());
  ZHeadlessMessageBoxes boxes;
  setMessageBoxes(&boxes);
  reportCommandFailure("load");
  // The boxes object is local, so the pointer to it is taken back before the test ends.
  setMessageBoxes(nullptr);
  EXPECT_FALSE(hasFailed());
}

TEST(ParagraphRecords, TextStyleTranslationAndUnknownStyles) {
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  ZStyleTable table;
  table.AddBuiltinStyles();
  reader.ClearState();
  reader.styles = &table;
  // Style 300 in the input stands for 5 in the table, which is what the first case expects.
  reader.maps.character[300] = 5;
  struct Case {
    const char* record;
    int major, minor;
    int style;
  } cases[] = {
      {"{TEXT 300 1 \"a\" }", 3, 0, 5},
      {"{TEXT 240 1 \"a\" }", 3, 0, NO_STYLE},  // not in the table
      {"{TEXT 240 1 \"a\" }", 1, 0, 240},       // a Release-3 font index stays
      {"{TEXT 5 1 \"a\" 2 7 8 }", 2, 0, 5},      // version 2.0's extra integers
  };
  for (const Case& c : cases) {
    ZInStream in;
    in.OpenBuffer(c.record, std::strlen(c.record));
    // The version decides how the same record is read: 240 becomes NO_STYLE at 3.0 and stays 240
    // at 1.0.
    in.SetVersion(c.major, c.minor);
    std::unique_ptr<ZElement> element;
    EXPECT_EQ(reader.ReadElement(in, &element, nullptr, 0), 1);
    auto* text = dynamic_cast<ZText*>(element.get());
    ASSERT_NE(text, nullptr) << c.record;
    EXPECT_EQ(text->GetCharStyle(), c.style) << c.record;
    EXPECT_STREQ(text->GetText(), "a");
    // A second read that finds nothing shows that the first took the whole record, including the
    // trailing 2 7 8 of the last case.
    EXPECT_EQ(reader.ReadElement(in, &element, nullptr, 0), 0) << c.record;  // nothing left over
  }
  // The reader is one shared instance and styles points to this test's local table, so the state
  // must not outlive the test.
  reader.ClearState();
}

TEST(Paragraph, EnterAtTheEndOfATitleMakesAnAuthor) {
  ParagraphDoc d;
  const int title = d.Styles()->FindParaStyle("Title");
  const int author = d.Styles()->FindParaStyle("Author");
  ASSERT_GE(title, 0);
  ZParagraph* p = d.Add(title, {{NO_STYLE, "Notes"}});
  // "Notes" has five characters, so 5 is the place after the last one.
  d.caret.Set(p->ChildAt(0), 5);
  d.ScriptUndoesToFirstTree("enter", [&] { EXPECT_EQ(p->Perform(CMD_ENTER, nullptr, nullptr), 1); });
  // Redo the step to look at it.
  d.tree.undo()->Redo(&d.caret);
  auto* next = static_cast<ZParagraph*>(d.tree.root->ChildAt(1));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->StyleNumber(), author);
  // The first "}}" closes the title's text and the title itself, so the rest is the new paragraph,
  // which holds one empty text.
  EXPECT_EQ(d.Records().substr(d.Records().find("}}") + 2), "{PARA " + std::to_string(author) +
                                                                " \"\" 0 \"\" {TEXT -1 0 \"\" }}");
}

TEST(Paragraph, EnterSplitsAtTheCaretOrInsertsBefore) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "abcd"}, {5, "ef"}});
  // The caret stands inside the first text, so that text is cut into "ab" and "cd", and "ef" moves
  // along with the second half.
  d.caret.Set(p->ChildAt(0), 2);
  d.ScriptUndoesToFirstTree("split", [&] { p->Perform(CMD_ENTER, nullptr, nullptr); });
  d.tree.undo()->Redo(&d.caret);
  EXPECT_EQ(d.Records(),
            "{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"ab\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"cd\" }{TEXT 5 2 \"ef\" }}");
  EXPECT_EQ(d.caret.Element(), d.tree.root->ChildAt(1)->ChildAt(0));
  EXPECT_EQ(d.caret.Offset(), 0);

  ParagraphDoc e;
  ZParagraph* q = e.Add(0, {{NO_STYLE, "abc"}});
  // At offset 0 there is nothing to cut off, and an empty paragraph is put in front instead.
  e.caret.Set(q->ChildAt(0), 0);
  q->Perform(CMD_ENTER, nullptr, nullptr);
  EXPECT_EQ(e.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 0 \"\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 3 \"abc\" }}");
  // The caret goes to the new empty paragraph, not to "abc".
  EXPECT_EQ(e.caret.Element(), e.tree.root->ChildAt(0)->ChildAt(0));
}

TEST(Paragraph, BackspaceAtTheStartJoinsThePreviousParagraph) {
  ParagraphDoc d;
  d.Add(0, {{NO_STYLE, "ab"}});
  ZParagraph* second = d.Add(4, {{5, "cd"}});
  d.caret.Set(second->ChildAt(0), 0);
  // The value 1 deletes backward; the Delete test below passes 0 for forward.
  ZDeleteArgs back{1};
  d.ScriptUndoesToFirstTree("backspace", [&] { EXPECT_EQ(d.Text(second, 0)->Perform(CMD_DELETE, &back, nullptr), 1); });
  d.tree.undo()->Redo(&d.caret);
  // The joined paragraph has style 4, that of the paragraph the caret was in, and not the style of
  // the one before it. The two texts stay separate because their character styles differ from each
  // other.
  EXPECT_EQ(d.Records(), "{PARA 4 \"\" 0 \"\" {TEXT -1 2 \"ab\" }{TEXT 5 2 \"cd\" }}");

  // After a group nothing happens.
  ParagraphDoc e;
  e.tree.Add(e.tree.root, std::make_unique<TestGroup>("g"));
  ZParagraph* p = e.Add(0, {{NO_STYLE, "cd"}});
  e.caret.Set(p->ChildAt(0), 0);
  const std::string before = e.Records();
  // The zero tells the caller that no join took place.
  EXPECT_EQ(p->JoinAtStart(p->ChildAt(0), 1), 0);
  EXPECT_EQ(e.Records(), before);
  EXPECT_EQ(e.tree.root->ChildCount(), 2);
}

TEST(Paragraph, DeleteAtTheEndJoinsTheNextParagraph) {
  ParagraphDoc d;
  ZParagraph* first = d.Add(0, {{NO_STYLE, "ab"}});
  d.Add(4, {{5, "cd"}});
  d.caret.Set(first->ChildAt(0), 2);
  ZDeleteArgs forward{0};
  d.ScriptUndoesToFirstTree("delete", [&] { d.Text(first, 0)->Perform(CMD_DELETE, &forward, nullptr); });
  d.tree.undo()->Redo(&d.caret);
  // Here too the caret's paragraph gives the style, which is 0 this time.
  EXPECT_EQ(d.Records(), "{PARA 0 \"\" 0 \"\" {TEXT -1 2 \"ab\" }{TEXT 5 2 \"cd\" }}");
}

TEST(Paragraph, BulletToggleBothWays) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "item"}});
  ZStyleCommand toggle{STYLE_CMD_BULLET};
  const std::string first = d.Records();
  EXPECT_EQ(p->Perform(CMD_SET_FORMAT, &toggle, nullptr), 1);
  ASSERT_NE(p->StyleNumber(), 0);  // an anonymous style of its own
  EXPECT_EQ(p->GetStyle()->listKind, LIST_BULLET);
  EXPECT_GT(p->BulletBox().width, 0);
  EXPECT_EQ(p->Perform(CMD_SET_FORMAT, &toggle, nullptr), 1);
  EXPECT_EQ(p->GetStyle()->listKind, LIST_NORMAL);
  EXPECT_EQ(p->BulletBox().width, 0);

  // This paragraph is a bullet item through its style and not through an earlier toggle, yet the
  // same command turns the bullet off.
  ZParagraph* bullet = d.Add(PARA_BULLET_ITEM, {{NO_STYLE, "x"}});
  bullet->Perform(CMD_SET_FORMAT, &toggle, nullptr);
  EXPECT_EQ(bullet->GetStyle()->listKind, LIST_NORMAL);
  // A command number that the paragraph does not know is answered with 0.
  ZStyleCommand unknown{4711};
  EXPECT_EQ(bullet->Perform(CMD_SET_FORMAT, &unknown, nullptr), 0);
}

TEST(Paragraph, BookmarksReachTheDocumentsList) {
  ParagraphDoc d;
  ZParagraph* p = d.Add(0, {{NO_STYLE, "a"}});
  ZBookmarkList* list = d.document.GetBookmarkList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Find("here"), nullptr);
  p->SetBookmark("here");
  EXPECT_EQ(list->Find("here"), p);
  EXPECT_EQ(list->Count(), 1);
  // The entry has to go with the paragraph, or Find would lead to an element that is no longer in
  // the tree.
  d.tree.root->DeleteChild(p);
  EXPECT_EQ(list->Find("here"), nullptr);
}

TEST(Paragraph, ChildNavigationOutsideTheRange) {
  ZParagraph p;
  p.InsertChild(std::make_unique<ZText>(NO_STYLE, "a"), nullptr, INSERT_AFTER);
  EXPECT_EQ(p.ChildAt(1), nullptr);
  EXPECT_EQ(p.ChildAt(-1), nullptr);
  // Index 0 is valid, but an only child has no neighbour on either side.
  EXPECT_EQ(p.ChildAfterIndex(0), nullptr);
  EXPECT_EQ(p.ChildBeforeIndex(0), nullptr);
  // A paragraph does not accept another paragraph as its child: the insertion gives null and the
  // count stays at 1.
  EXPECT_EQ(p.InsertChild(std::make_unique<ZParagraph>(), nullptr, INSERT_AFTER), nullptr);
  EXPECT_EQ(p.ChildCount(), 1);
}

}  // namespace

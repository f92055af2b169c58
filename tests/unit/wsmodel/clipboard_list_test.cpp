// Clipboard element lists: rows from alternative representations, taking elements out, lookups
// by type, the merge of their styles, and the clipboard, the selection and files as sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/model/clipboard_list.h"

namespace {

// Reads worksheet text into ZElementVectorList and checks the rows that come out, what happens
// when elements leave them, and how rows are found by type. A small fixture puts text on a
// headless clipboard as bytes and reads it back as a list, and rowsOf turns that list into a
// string of type numbers to compare. The lookup test builds its main list by hand with Append and
// AddRow, and the last test also reads from the selection and from a file. A clipboard has to be
// set in applicationServices() while a list is read from it.
const std::string TEXT_A = "{TEXT -1 1 \"a\" }";
const std::string TEXT_B = "{TEXT -1 1 \"b\" }";
const std::string PARA = "{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"p\" }}";

class MathText : public TestText {
 public:
  int IsMath() const override { return 1; }
};

// Publishes a pointer to its own member and clears it on destruction, so the service never
// outlives the clipboard. Use one at a time: the end of a second one would also set the pointer to
// null for the first.
struct Clipboard {
  ZHeadlessClipboard clipboard;
  Clipboard() { applicationServices().clipboard = &clipboard; }
  ~Clipboard() { applicationServices().clipboard = nullptr; }
  // The flag chooses both where the bytes are stored and which reader runs, so the two cannot
  // disagree.
  std::unique_ptr<ZElementVectorList> Paste(const std::string& text, bool primary = false) {
    clipboard.SetData(primary, std::vector<std::uint8_t>(text.begin(), text.end()));
    return primary ? ZElementVectorList::FromSelection() : ZElementVectorList::FromClipboard();
  }
};

// Each row as its element types.
std::string rowsOf(ZElementVectorList& list) {
  std::string out;
  // Both loops stay inside RowCount and RowLength because TypeAt on a place beyond them would add
  // empty slots and change the list being printed.
  for (int r = 0; r < list.RowCount(); ++r) {
    out += "[";
    for (int i = 0; i < list.RowLength(r); ++i) out += (i ? " " : "") + std::to_string(list.TypeAt(r, i));
    out += "]";
  }
  return out;
}

TEST(ClipboardList, RowsFromRepresentations) {
  const struct {
    const char* what;
    std::string content;
    const char* rows;
  } cases[] = {
      {"two representations alone", "{NEWREP " + TEXT_A + "}{NEWREP " + PARA + TEXT_B + "}", "[][5][2 5]"},
      {"a plain element after one", "{NEWREP " + TEXT_A + "}" + PARA + "{NEWREP " + TEXT_B + "}" + TEXT_A, "[2 5]"},
      {"plain content only", PARA + TEXT_A, "[2 5]"},
      {"a representation inside one", "{NEWREP " + TEXT_A + "{NEWREP " + TEXT_B + "}}", "[][5][5]"},
      {"a representation with no body", "{NEWREP}{NEWREP " + TEXT_A + "}", "[][5]"},
      {"an unknown record only", "{MYSTERY 1 2 }", "[]"},
  };
  // Row 0 belongs to plain content and each representation opens a further row, so two
  // representations alone give "[][5][2 5]", with 5 for a text and 2 for a paragraph. One plain
  // element anywhere makes the plain row the whole answer: the second case loses both its
  // representations.
  Clipboard clip;
  for (const auto& c : cases) {
    auto list = clip.Paste(c.content);
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(rowsOf(*list), c.rows) << c.what;
  }
}

TEST(ClipboardList, TakeLeavesAnEmptySlot) {
  Clipboard clip;
  auto list = clip.Paste(PARA + TEXT_A);
  // The caller now owns the element. Its slot stays behind as null with type 0, so the text after
  // it keeps index 1 and the row keeps length 2.
  std::unique_ptr<ZElement> taken = list->Take(0, 0);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetType(), ELEMENT_PARAGRAPH);
  EXPECT_EQ(list->At(0, 0), nullptr);
  EXPECT_EQ(list->TypeAt(0, 0), 0);
  EXPECT_EQ(list->RowLength(0), 2);
  // Reading past a row's end or the last row extends them with empty slots.
  EXPECT_EQ(list->TypeAt(0, 5), 0);
  EXPECT_EQ(list->RowLength(0), 6);
  EXPECT_EQ(list->TypeAt(2, 0), 0);
  EXPECT_EQ(list->RowCount(), 3);
  list.reset();  // the taken paragraph is not deleted with the list
  EXPECT_EQ(taken->ChildCount(), 1);
}

TEST(ClipboardList, RowsFoundByTheirTypes) {
  Clipboard clip;
  int row = -7;
  // Read content with representations has an empty row 0, which matches at once.
  auto read = clip.Paste("{NEWREP " + TEXT_A + "}{NEWREP " + PARA + TEXT_B + "}");
  EXPECT_EQ(read->FindRowOfTypes(&row, ELEMENT_PARAGRAPH, 1, 3, 4, 6, 7, 8), 1);
  EXPECT_EQ(row, 0);

  // A new list already has row 0, so the first Append needs no AddRow before it.
  ZElementVectorList list;  // [text] [paragraph text] [group]
  list.Append(std::make_unique<TestText>("t"));
  list.AddRow();
  list.Append(std::make_unique<TestParagraph>("p"));
  list.Append(std::make_unique<TestText>("u"));
  list.AddRow();
  list.Append(std::make_unique<TestGroup>("g"));
  const struct {
    std::vector<int> types;
    int answer, row;
  } cases[] = {
      {{ELEMENT_PARAGRAPH}, -1, 0},
      {{ELEMENT_TEXT}, 1, 0},
      {{ELEMENT_PARAGRAPH, ELEMENT_TEXT}, 1, 0},
      {{ELEMENT_PARAGRAPH, ELEMENT_SECTION, ELEMENT_EXEC_GROUP}, 1, 2},
  };
  auto find = [&](const std::vector<int>& t) {
    // Unused arguments stay 0, and 0 is itself a type the lookup can match. That has no effect
    // while every slot is filled and decides the result once Take has emptied one. The copy below
    // does not check that the types fit the array.
    int at[ELEMENT_LIST_TYPE_ARGUMENTS] = {};
    std::copy(t.begin(), t.end(), at);
    return list.FindRowOfTypes(&row, at[0], at[1], at[2], at[3], at[4], at[5], at[6]);
  };
  // A row matches when all its elements have types among the arguments. A paragraph type alone
  // finds nothing, since row 1 also holds a text; the answer is then -1 and the row is set to 0
  // rather than left at -7.
  for (const auto& c : cases) {
    row = -7;
    EXPECT_EQ(find(c.types), c.answer) << c.types.size();
    EXPECT_EQ(row, c.row) << c.types.size();
  }
  // A taken element's empty slot has type 0: it matches when 0 is among the types.
  list.Take(0, 0);
  EXPECT_EQ(find({ELEMENT_EXEC_GROUP}), 1);
  EXPECT_EQ(row, 0);
  // Filling the spare arguments with 1 keeps 0 out of them, so the emptied row 0 no longer matches
  // and the search goes on to the group in row 2.
  EXPECT_EQ(find({ELEMENT_EXEC_GROUP, 1, 1, 1, 1, 1, 1}), 1);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(list.FindSingleMathRow(&row), 0);
  // Row 3 gets two math texts and row 4 gets one; only the row with exactly one counts, so the
  // search passes over 3.
  list.AddRow();
  list.Append(std::make_unique<MathText>());
  list.Append(std::make_unique<MathText>());
  list.AddRow();
  list.Append(std::make_unique<MathText>());
  EXPECT_EQ(list.FindSingleMathRow(&row), 1);
  EXPECT_EQ(row, 4);
}

TEST(ClipboardList, StylesMergedIntoTheDocument) {
  ParagraphDoc doc;
  doc.CharStyle([](ZCharStyle& s) { s.SetName("Mine"); });  // 256 in the document
  Clipboard clip;
  const std::string table =
      "{USTYLETAB {CSTYLE \"Other\" -1 300 \"Times\" 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 }"
      "{PSTYLE \"Note\" -1 301 1 {CSTYLE \"\" -1 -1 \"Times\" 1 12 0 0 0 0 0 2 0 0 0 0 0 0 0 }0 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }}";
  auto list = clip.Paste(table + "{NEWREP {TEXT 300 1 \"a\" }}{NEWREP {PARA 301 \"\" 0 \"\" {TEXT 300 1 \"b\" }}}");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->Styles(), nullptr);
  EXPECT_EQ(list->MergeStylesInto(doc.Styles()), 3);
  EXPECT_EQ(doc.Styles()->FindCharStyle("Other"), 257);
  const int note = doc.Styles()->FindParaStyle("Note");
  EXPECT_GE(note, 256);
  // The name "Mine" already holds 256, so the style read as 300 becomes 257, and the elements that
  // said 300 must be renumbered with it.
  EXPECT_EQ(list->At(1, 0)->GetCharStyle(), 257);
  auto* paragraph = static_cast<ZParagraph*>(list->At(2, 0));
  EXPECT_EQ(paragraph->StyleNumber(), note);
  EXPECT_EQ(paragraph->ChildAt(0)->GetCharStyle(), 257);
  EXPECT_EQ(list->MergeStylesInto(nullptr), 0);
  ZElementVectorList bare;
  EXPECT_EQ(bare.MergeStylesInto(doc.Styles()), 0);  // no table read
}

TEST(ClipboardList, SourcesAndWhatTheyRefuse) {
  Clipboard clip;
  EXPECT_EQ(clip.Paste(""), nullptr);  // an empty clipboard answers no list
  EXPECT_EQ(ZElementVectorList::FromSelection(), nullptr);
  // The data ends at its first NUL.
  std::string withNul = TEXT_A + std::string(1, '\0') + "{PARA";
  // The unfinished record behind the NUL would disturb the result if reading went past it.
  auto list = clip.Paste(withNul, true);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rowsOf(*list), "[5]");
  applicationServices().clipboard = nullptr;
  EXPECT_EQ(ZElementVectorList::FromClipboard(), nullptr);
  applicationServices().clipboard = &clip.clipboard;

  // Representations nested past any worksheet's depth are damage: no list, no crash.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "{NEWREP ";
  EXPECT_EQ(clip.Paste(deep + TEXT_A), nullptr);
  clearFailed();

  char path[] = "/tmp/clipboard_list_XXXXXX";
  // mkstemp writes the final name into the array, which is why the path is not a string literal.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::FILE* file = fdopen(fd, "w");
  std::fputs((PARA + TEXT_B).c_str(), file);
  // Closing flushes the text to disk; before that the reader could find an empty file.
  std::fclose(file);
  auto fromFile = ZElementVectorList::FromFile(path);
  // Removed ahead of the assertion, so that a failed read leaves no file behind.
  std::remove(path);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(rowsOf(*fromFile), "[2 5]");
  EXPECT_EQ(ZElementVectorList::FromFile("/nonexistent/clip.oxw"), nullptr);
}

}  // namespace

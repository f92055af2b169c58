// The style table: the built-in set, registration, deletion, resolution, changes recorded for
// undo, marks and saving, the style records and the style name list.
#include "worksheet/files/style_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/unit/records/record_texts.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/style_list.h"

namespace {

// A document that records what the table asks of it.
struct RecordingDocument : ZStyleDocument {
  // Holds kind, old number and replacement in the order of the calls, so back() is the latest
  // request.
  std::vector<std::tuple<int, int, int>> replaced;
  // Counts the calls without their arguments, so tests compare it before and after a step.
  int dropped_paragraphs = 0;
  int dropped_characters = 0;
  bool help = false;
  void ReplaceStyleNumber(int kind, std::int16_t number, std::int16_t replacement) override {
    replaced.emplace_back(kind, number, replacement);
  }
  void DropParagraphFonts(std::int16_t) override { ++dropped_paragraphs; }
  void DropCharacterFont(const ZStyleKey&) override { ++dropped_characters; }
  bool IsHelpDocument() const override { return help; }
};

// An undo list that keeps the copies of the table around each change.
struct RecordingUndo : ZStyleUndoRecorder {
  // Entry i of before and entry i of after belong to the same change.
  std::vector<std::unique_ptr<ZStyleTable>> before, after;
  bool Recording() const override { return true; }
  void BeginStyleChange(const ZStyleTable& table) override {
    // A full copy is needed, because the table goes on changing after the call and a pointer would
    // show the later state.
    before.push_back(std::make_unique<ZStyleTable>(table));
  }
  void EndStyleChange(const ZStyleTable& table) override {
    after.push_back(std::make_unique<ZStyleTable>(table));
  }
};

// The tests pass the result straight to a table call and never delete it themselves. A character
// style has no base unless one is given, whereas named_para starts from 0, the style "Normal".
ZCharStyle* named_char(const char* name, std::int16_t base = NO_STYLE) {
  auto* style = new ZCharStyle(base);
  style->SetName(name);
  return style;
}

ZParaStyle* named_para(const char* name, std::int16_t base = 0) {
  auto* style = new ZParaStyle(base);
  style->SetName(name);
  return style;
}

// The version record in front makes the text a worksheet for the independent reader; whoever reads
// it back must skip that record first.
std::string write_table(const ZStyleTable& table, bool onlyMarked, bool fromZero,
                        const std::string& name) {
  ZOutStream out;
  out.OpenBuffer(nullptr, 0);
  EXPECT_TRUE(runInErrorFrame([&] {
    out.WriteChars("{VERSION 3 0 \"IBM INTEL LINUX\" }\n");
    table.Write(out, onlyMarked, fromZero);
  }));
  std::string text = contents_of(out);
  keep_record_text(name, text);
  return text;
}

TEST(StyleTable, TheBuiltInSet) {
  ZStyleTable table;
  // Paragraph number 1 is left vacant, so code that walks the numbers has to expect null in the
  // middle of the range.
  for (int n = 0; n <= 20; ++n) EXPECT_EQ(table.GetParaStyle(n) != nullptr, n != 1) << n;
  EXPECT_EQ(table.GetParaStyle(21), nullptr);
  for (int n = 0; n <= 33; ++n)
    EXPECT_EQ(table.GetCharStyle(n) != nullptr, n <= 11 || (n >= 16 && n <= 32)) << n;
  // In this mask 0x04 selects paragraph and 0x08 character styles, 0x10 named and 0x20 unnamed
  // ones, and 0x01 starts the count at 0 instead of 256. Numbers 0 to 20 without the vacant 1 make
  // 20.
  EXPECT_EQ(table.CountStyles(0x35), 20);  // every paragraph style from 0, named or not
  EXPECT_EQ(table.CountStyles(0x19), 13);  // the named character styles
  EXPECT_EQ(table.FindParaStyle("Orvex Output"), 11);
  EXPECT_EQ(table.FindCharStyle("Orvex Input"), 0);
  // Names are compared with their case, and a name that is not found gives NO_STYLE.
  EXPECT_EQ(table.FindCharStyle("orvex input"), NO_STYLE);

  // Whole chains: "Error" takes its colour, "Warning" its breaks, "Text Output" the rest.
  const ZParaStyle* error = table.ResolveParaStyle(8);
  EXPECT_STREQ(error->name, "Error");
  EXPECT_STREQ(error->font.family, "Courier");
  EXPECT_EQ(error->font.size, 10);
  EXPECT_EQ(std::make_tuple(error->font.red, error->font.green, error->font.blue),
            std::make_tuple(255, 0, 255));
  EXPECT_EQ(error->font.colourKind, 0);
  EXPECT_EQ(error->font.lineBreak, BREAK_AT_SPACES);
  EXPECT_EQ(error->font.readOnly, STYLE_ON);
  EXPECT_EQ(error->font.pitch, PITCH_FIXED);
  EXPECT_EQ(error->alignment, ALIGN_LEFT);
  const ZParaStyle* heading = table.ResolveParaStyle(20);
  EXPECT_EQ(heading->font.size, 10);
  EXPECT_EQ(heading->font.bold, STYLE_ON);
  EXPECT_EQ(heading->font.italic, STYLE_ON);
  EXPECT_EQ(heading->firstIndent, 0);
  EXPECT_EQ(heading->spaceAfter, 0);
  EXPECT_STREQ(heading->font.family, "Times");
  const ZParaStyle* title = table.ResolveParaStyle(18);
  EXPECT_EQ(title->nextStyle, 19);
  EXPECT_EQ(title->font.underline, STYLE_ON);
  EXPECT_EQ(table.ResolveParaStyle(12)->alignment, ALIGN_LEFT);
  EXPECT_EQ(table.ResolveParaStyle(11)->spacing, SPACING_ONE_AND_A_HALF);
  EXPECT_EQ(table.ResolveParaStyle(10)->font.size, 9);
  EXPECT_EQ(table.ResolveParaStyle(10)->font.lineBreak, BREAK_AT_RETURNS);
  EXPECT_EQ(table.ResolveParaStyle(16)->listKind, LIST_DASH);

  // The arguments are the run's character style, the paragraph style under it, and an override
  // that goes on top, here none.
  const ZCharStyle* input = table.ResolveCharStyle(21, 0, NO_STYLE);
  EXPECT_EQ(input->colourKind, COLOUR_KIND_BLACK);
  EXPECT_EQ(input->reservedB, STYLE_OFF);
  EXPECT_EQ(input->bold, STYLE_ON);
  EXPECT_STREQ(input->family, "Courier");
  EXPECT_STREQ(input->name, "Orvex Input");
  const ZCharStyle* symbol = table.ResolveCharStyle(11, 0, NO_STYLE);  // 9, then 4, then 2
  EXPECT_EQ(symbol->charset, CHARSET_SYMBOL);
  EXPECT_EQ(symbol->size, 16);  // +1 - 2 steps against 12 pt
  EXPECT_EQ(symbol->italic, STYLE_OFF);

  ZString text;
  table.DescribeParaStyle(text, 4);
  // The description starts with the base and lists what the style itself sets; inherited
  // attributes stay out.
  EXPECT_STREQ(text.Chars(), "Style \"Heading 1\" + 14 pt + prelead by 8 pts + postlead by 2 pts.");
  table.DescribeCharStyle(text, 32);
  EXPECT_STREQ(text.Chars(), "No defined attributes.");
  auto* bold12 = named_para("Bold 12");
  bold12->font.sizeKind = SIZE_POINTS;
  bold12->font.size = 12;
  bold12->font.bold = STYLE_ON;
  table.DescribeParaStyle(text, table.RegisterParaStyle(bold12, NO_STYLE));
  // The 12 points are listed although "Normal" has that size too, because the style sets them
  // itself.
  EXPECT_STREQ(text.Chars(), "Style \"Normal\" + 12 pt + bold.");
}

TEST(StyleTable, ResolutionOrderAndCaches) {
  RecordingDocument document;
  ZStyleTable table(&document);
  const ZCharStyle* font = table.ResolveCharStyle(NO_STYLE, 2, NO_STYLE);
  // With neither a run style nor an override nothing has to be combined, so the answer is the font
  // inside the resolved paragraph style, at the same address.
  EXPECT_EQ(font, &table.ResolveParaStyle(2)->font);
  const ZCharStyle* bold = table.ResolveCharStyle(5, 2, NO_STYLE);
  EXPECT_STREQ(bold->family, "Times");
  EXPECT_EQ(bold->bold, STYLE_ON);
  EXPECT_EQ(bold->underline, STYLE_OFF);
  EXPECT_EQ(bold->size, font->size);
  EXPECT_EQ(bold->blue, 255);
  EXPECT_EQ(bold->readOnly, STYLE_ON);
  EXPECT_EQ(bold->lineBreak, BREAK_AT_RETURNS);
  // The result carries the number of the run's style, although most of its attributes may come
  // from the paragraph.
  EXPECT_EQ(bold->number, 5);
  // The same three numbers give the same object, so callers can compare pointers until the entry
  // is invalidated.
  EXPECT_EQ(table.ResolveCharStyle(5, 2, NO_STYLE), bold);  // cached
  EXPECT_EQ(table.ResolveCharStyle(7, 0, NO_STYLE)->size, 8);
  // The override comes first: Symbol over a bold run.
  const ZCharStyle* over = table.ResolveCharStyle(5, 0, 4);
  EXPECT_STREQ(over->family, "Symbol");
  EXPECT_EQ(over->bold, STYLE_ON);
  // The override changes the attributes but not the number, which still names the style of the
  // run.
  EXPECT_EQ(over->number, 5);

  // A number with no style resolves to the defaults.
  const ZParaStyle* none = table.ResolveParaStyle(1);
  EXPECT_STREQ(none->name, "No Name");
  EXPECT_EQ(none->font.size, 12);
  EXPECT_EQ(none->nextStyle, 0);

  // The key holds character style, paragraph style and override. The document is told as well,
  // since it may keep a font made from this combination.
  table.InvalidateCharResolution({5, 2, NO_STYLE});
  EXPECT_EQ(document.dropped_characters, 1);
  // The count is taken first because the steps above may already have raised it.
  int before = document.dropped_paragraphs;
  table.InvalidateParaStyle(2);
  EXPECT_EQ(document.dropped_paragraphs, before + 1);
  // Resolved anew instead of read through bold, whose entry has been invalidated.
  EXPECT_EQ(table.ResolveCharStyle(5, 2, NO_STYLE)->blue, 255);
}

TEST(StyleTable, RegistrationAndDeletion) {
  RecordingDocument document;
  ZStyleTable table(&document);
  // NO_STYLE as the number asks the table to choose, and the first number for a run-time style is
  // 256; lower ones belong to the built-in set.
  EXPECT_EQ(table.RegisterCharStyle(named_char("Big", 2), NO_STYLE), 256);
  EXPECT_EQ(table.RegisterCharStyle(named_char("Other"), 300), 300);
  // An equal named style is found, not stored again.
  EXPECT_EQ(table.RegisterCharStyle(named_char("Other"), NO_STYLE), 300);
  EXPECT_EQ(table.CountStyles(0x18), 2);  // named character styles from 256
  // Bit 0x02 ends the count before 256, so a range that also starts at 256 is empty.
  EXPECT_EQ(table.CountStyles(0x1A), 0);  // ... that stop before 256
  // The lowest free number is taken, 257, although 300 is in use already.
  EXPECT_EQ(table.RegisterCharStyle(new ZCharStyle(300), NO_STYLE), 257);
  // A number beyond the table's range is refused with NO_STYLE.
  EXPECT_EQ(table.RegisterCharStyle(named_char("Far"), 40000), NO_STYLE);

  // An unnamed style yields a new number, 258, so that a change does not touch the other users of
  // 257.
  EXPECT_EQ(table.DeriveCharStyle(257, false), 258);
  EXPECT_EQ(table.DeriveCharStyle(300, false), 300);  // named: unchanged
  EXPECT_EQ(table.AddCharStyleByName(named_char("Big")), 256);
  // Adding by name goes behind the highest number in use, 300, and does not fill the gap at 259 as
  // registering would.
  EXPECT_EQ(table.AddCharStyleByName(named_char("New")), 301);
  // Without a name there is nothing to find the style by, so it is refused.
  EXPECT_EQ(table.AddCharStyleByName(new ZCharStyle()), NO_STYLE);
  // The bits say from 256 on, character style, named, and not marked; built-in number 3 below has
  // 0x01 and 0x20 for built-in and unnamed.
  EXPECT_EQ(table.CharStyleKind(256), 0x02 | 0x08 | 0x10 | 0x80);
  EXPECT_EQ(table.CharStyleKind(3), 0x01 | 0x08 | 0x20 | 0x80);
  EXPECT_EQ(table.CharStyleKind(12), 0);

  // Users and dependants of a deleted paragraph style without base take "Normal".
  EXPECT_EQ(table.RegisterParaStyle(named_para("Gone", NO_STYLE), 400), 400);
  std::int16_t child = table.RegisterParaStyle(named_para("Child", 400), NO_STYLE);
  table.DeleteParaStyle(400);
  EXPECT_EQ(table.GetParaStyle(400), nullptr);
  // The child is repaired inside the table, while users in the document are moved through
  // ReplaceStyleNumber, which is called once for the deleted number.
  EXPECT_EQ(table.GetParaStyle(child)->base, 0);
  ASSERT_EQ(document.replaced.size(), 1u);
  EXPECT_EQ(document.replaced[0], std::make_tuple(STYLE_PARAGRAPH, 400, 0));
  // A character style's users take its base.
  table.DeleteCharStyle(257);
  // Style 257 was registered with base 300, so its users go there and keep most of their look.
  EXPECT_EQ(document.replaced.back(), std::make_tuple(STYLE_CHARACTER, 257, 300));
  // Deleting a number without a style answers 1 and needs no check by the caller, even when the
  // number is negative.
  EXPECT_EQ(table.DeleteCharStyle(999), 1);
  EXPECT_EQ(table.DeleteCharStyle(-5), 1);

  // The copy keeps every style at its number.
  ZStyleTable copy(table);
  EXPECT_STREQ(copy.GetCharStyle(301)->name, "New");
  EXPECT_EQ(copy.GetParaStyle(400), nullptr);
  // The styles are copied, but the document is shared with the original table.
  EXPECT_EQ(copy.Document(), &document);
}

TEST(StyleTable, BaseCyclesAreRefusedAndEndEveryWalk) {
  ZStyleTable table;
  std::int16_t a = table.RegisterCharStyle(named_char("A"), NO_STYLE);
  std::int16_t b = table.RegisterCharStyle(named_char("B", a), NO_STYLE);
  // The question is whether giving a the base b would close a loop. It would, since b is already
  // based on a.
  EXPECT_TRUE(table.IsCharStyleCycle(a, b));
  EXPECT_FALSE(table.SetCharStyleBase(a, b));
  // A refused change leaves the old base in place.
  EXPECT_EQ(table.GetCharStyle(a)->base, NO_STYLE);
  EXPECT_FALSE(table.IsCharStyleCycle(a, 2));
  EXPECT_TRUE(table.SetCharStyleBase(a, 2));
  // Style 4 is based on 3, so 3 cannot be based on 4.
  EXPECT_TRUE(table.IsParaStyleCycle(3, 4));
  EXPECT_FALSE(table.SetParaStyleBase(3, 20));

  // A cycle read from a file: 256 based on 257 and 257 on 256.
  std::string text =
      "{USTYLETAB {CSTYLE \"\" 257 256 \"\" 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 }"
      "{CSTYLE \"\" 256 257 \"\" 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 }"
      "{PSTYLE \"\" 257 256 1 {CSTYLE \"\" -1 -1 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 } "
      "0 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }"
      "{PSTYLE \"\" 256 257 1 {CSTYLE \"\" -1 -1 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 } "
      "3 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }}";
  ZStyleTable loaded;
  ZStyleMaps maps;
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  // Reading does not refuse the loop, so the walks along bases have to end by themselves; the
  // checks in the setters do not protect them.
  EXPECT_EQ(loaded.Read(in, maps), 1);
  ASSERT_NE(loaded.GetCharStyle(256), nullptr);
  EXPECT_EQ(loaded.GetCharStyle(256)->base, 257);
  EXPECT_EQ(loaded.GetCharStyle(257)->base, 256);
  const ZCharStyle* resolved = loaded.ResolveCharStyle(256, 0, NO_STYLE);
  EXPECT_EQ(resolved->italic, STYLE_ON);
  EXPECT_EQ(resolved->size, 8);  // its base's +1 step against the paragraph's 12 pt
  EXPECT_EQ(loaded.ResolveParaStyle(256)->alignment, ALIGN_CENTRE);
  loaded.MarkCharStyleUsed(256);
  // Marking follows the base, so 257 is marked through 256 and the walk still stops when it comes
  // round.
  EXPECT_EQ(loaded.GetCharStyle(257)->mark, 1);
  EXPECT_TRUE(loaded.IsCharStyleCycle(256, 257));
}

TEST(StyleTable, ChangesOfRunsAndParagraphsAreUndoSteps) {
  RecordingUndo undo;
  ZStyleTable table(nullptr, &undo);
  // The number is passed by reference: the call stores the changed style's number in it, and the
  // caller has to keep that new value.
  std::int16_t run = NO_STYLE;
  ZCharStyle bold;
  bold.bold = STYLE_ON;
  EXPECT_TRUE(table.ChangeCharStyle(run, 0, bold, NO_STYLE));
  EXPECT_EQ(run, 256);
  EXPECT_EQ(table.GetCharStyle(256)->bold, STYLE_ON);
  EXPECT_EQ(table.ResolveCharStyle(run, 0, NO_STYLE)->bold, STYLE_ON);
  // The first copy was made before style 256 existed and the second after it, so undo can restore
  // either side.
  ASSERT_EQ(undo.before.size(), 1u);
  EXPECT_EQ(undo.before[0]->GetCharStyle(256), nullptr);
  EXPECT_NE(undo.after[0]->GetCharStyle(256), nullptr);

  // Asking for what the paragraph gives anyway removes the run's own style.
  ZCharStyle plain;
  plain.bold = STYLE_OFF;
  // Bold off is what paragraph style 0 gives already. The run needs no style of its own, so its
  // number returns to NO_STYLE and the unused 256 is deleted.
  EXPECT_TRUE(table.ChangeCharStyle(run, 0, plain, NO_STYLE));
  EXPECT_EQ(run, NO_STYLE);
  EXPECT_EQ(table.GetCharStyle(256), nullptr);
  EXPECT_EQ(undo.after.size(), 2u);

  // A run of a built-in style gets an anonymous style based on it.
  std::int16_t maths = 2;
  ZCharStyle red;
  // The colour components count only when the style says that it sets a colour.
  red.colourSet = 1;
  red.red = 255;
  EXPECT_TRUE(table.ChangeCharStyle(maths, 0, red, NO_STYLE));
  EXPECT_EQ(table.GetCharStyle(maths)->base, 2);
  // The anonymous style has no name, so the resolved one shows the name of its base.
  EXPECT_STREQ(table.ResolveCharStyle(maths, 0, NO_STYLE)->name, "2D Math");

  std::int16_t para = 3;
  ZParaStyle centred;
  centred.alignment = ALIGN_CENTRE;
  EXPECT_TRUE(table.ChangeParaStyle(para, centred));
  EXPECT_GE(para, 256);
  EXPECT_EQ(table.ResolveParaStyle(para)->alignment, ALIGN_CENTRE);
  // The new style is based on 3, so the size of 18 is still inherited.
  EXPECT_EQ(table.ResolveParaStyle(para)->font.size, 18);
  ZParaStyle left;
  left.alignment = ALIGN_LEFT;
  EXPECT_TRUE(table.ChangeParaStyle(para, left));
  // Left is the alignment that style 3 gives, so the paragraph returns to 3 itself; unlike a run,
  // it ends on its base and not on NO_STYLE.
  EXPECT_EQ(para, 3);

  // The font of one paragraph style inside another.
  std::int16_t difference = table.MakeFontDifferenceStyle(2, 0);
  ASSERT_NE(difference, NO_STYLE);
  const ZCharStyle* output = table.ResolveCharStyle(difference, 0, NO_STYLE);
  EXPECT_STREQ(output->family, "Courier");
  EXPECT_EQ(output->blue, 255);
  // Equal fonts leave no difference, and no empty style is registered.
  EXPECT_EQ(table.MakeFontDifferenceStyle(0, 0), NO_STYLE);
}

TEST(StyleTable, SavingWritesUsedAndNamedStyles) {
  ZStyleTable table;
  std::int16_t named = table.RegisterCharStyle(named_char("Mine", 5), NO_STYLE);
  std::int16_t unused = table.RegisterCharStyle(new ZCharStyle(3), NO_STYLE);
  std::int16_t used = table.RegisterParaStyle(new ZParaStyle(4), NO_STYLE);
  // Marks must be cleared before the used styles are marked, since Write with onlyMarked goes by
  // them.
  table.ClearMarks();
  table.MarkCharStyleUsed(7);  // and 2 below it
  table.MarkParaStyleUsed(used);
  // Adds marks to named styles that nothing uses, so that "Mine" is saved as well; the unnamed,
  // unused style stays unmarked.
  table.MarkStyles(0x1E, 1);
  std::string text = write_table(table, true, true, "whole_worksheet");
  // The records as one line: breaks fall between pieces, or after a blank in a quoted field.
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The continuation mark is three characters long: two are skipped here and the loop's own step
    // passes the third. Other newlines are simply left out.
    if (text.compare(i, 3, "\\+\n") == 0)
      i += 2;
    else if (text[i] != '\n')
      joined += text[i];
  }
  auto has = [&](const std::string& record) { return joined.find(record) != std::string::npos; };
  EXPECT_TRUE(has("{CSTYLE \"\" 2 7 "));
  EXPECT_TRUE(has("{CSTYLE \"2D Math\" -1 2 "));
  // A record begins with the name, the base and the number, so this looks for "Mine" with base 5.
  EXPECT_TRUE(has("{CSTYLE \"Mine\" 5 " + std::to_string(named)));
  EXPECT_TRUE(has("{PSTYLE \"\" 4 " + std::to_string(used)));
  EXPECT_TRUE(has("\"Heading 2\" 3 4 "));
  EXPECT_FALSE(has("{CSTYLE \"\" 3 " + std::to_string(unused)));
  // This built-in style is neither used nor marked, so it is not written.
  EXPECT_FALSE(has("\"Orvex Input\""));
  EXPECT_EQ(text.rfind("}\n"), text.size() - 2);

  // Read back into a fresh table: run-time numbers are translated, built-ins replaced.
  ZStyleTable loaded;
  ZStyleMaps maps;
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  ZString version;
  // The version record comes before the styles and has to be passed, because Read expects the
  // table next.
  in.ReadWord(version);
  in.SkipRecord();
  EXPECT_EQ(loaded.Read(in, maps), 1);
  // The map leads from a number in the file to the number in this table, which may differ when the
  // file's number is taken.
  EXPECT_EQ(loaded.FindCharStyle("Mine"), maps.character[named]);
  // The base 4 is below 256 and keeps its meaning in any table, so it is not translated.
  EXPECT_EQ(loaded.GetParaStyle(maps.paragraph[used])->base, 4);
  EXPECT_EQ(loaded.Read(in, maps), 0);  // the end of input

  // A clipboard copy carries no built-in style.
  std::string clip = write_table(table, true, false, "clipboard");
  // With fromZero false the styles below 256 are left out even when they are marked, as "2D Math"
  // is here.
  EXPECT_EQ(clip.find("2D Math"), std::string::npos);
  EXPECT_NE(clip.find("\"Mine\""), std::string::npos);
}

TEST(StyleTable, StyleSetsAndMerging) {
  RecordingDocument document;
  ZStyleTable table(&document);
  std::int16_t mine = table.AddParaStyleByName(named_para("Mine"));
  std::string set =
      "{STYLETAB {PSTYLE \"Mine\" 0 300 1 {CSTYLE \"\" -1 -1 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 } "
      "4 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }"
      "{PSTYLE \"\" 0 301 1 {CSTYLE \"\" -1 -1 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 } "
      "3 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }"
      "{CSTYLE \"2D Math\" -1 2 \"Helvetica\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }"
      "{UNKNOWN {X} 1 }}";
  ZInStream in;
  in.OpenBuffer(set.data(), set.size());
  // The set is matched by name: "Mine" comes as number 300 but replaces the existing style at its
  // own number. The unknown record with its nested one is skipped.
  EXPECT_EQ(table.ReadStyleSet(in), 1);
  EXPECT_EQ(table.GetParaStyle(mine)->alignment, ALIGN_FULL);  // replaced in place
  EXPECT_EQ(table.CountStyles(0x2C), 0);                       // the unnamed one was dropped
  EXPECT_STREQ(table.ResolveCharStyle(2, 0, NO_STYLE)->family, "Helvetica");
  in.OpenBuffer("{VIEWOPTS 1 }", 13);
  // A record that holds no styles is accepted too and answers 1.
  EXPECT_EQ(table.ReadStyleSet(in), 1);
  // A table record that closes with its tag has no body to read.
  std::string empty = "{USTYLETAB} {TEXT";
  in.OpenBuffer(empty.data(), empty.size());
  EXPECT_EQ(table.ReadStyleSet(in), 1);
  ZString next;
  in.ReadWord(next);
  // The empty table record was consumed with its tag; a reader looking for a body would have
  // swallowed the start of the next record.
  EXPECT_EQ(next, "{TEXT");

  // A worksheet's own table is read only from a USTYLETAB record.
  in.OpenBuffer(set.data(), set.size());
  ZStyleMaps maps;
  EXPECT_EQ(table.Read(in, maps), 1);
  // The record is a STYLETAB, so it is passed over and no number is mapped.
  EXPECT_TRUE(maps.paragraph.empty());

  ZStyleTable other;
  std::int16_t base = other.RegisterParaStyle(named_para("Base"), 260);
  other.RegisterParaStyle(named_para("Derived", base), 261);
  // The map is filled with the numbers of other as keys and the new numbers in table as values.
  table.MergeStyles(other, maps);
  std::int16_t merged = maps.paragraph[261];
  EXPECT_STREQ(table.GetParaStyle(merged)->name, "Derived");
  // A base from 256 on has to go through the same map, or "Derived" would point at whatever table
  // keeps under 260.
  EXPECT_EQ(table.GetParaStyle(merged)->base, maps.paragraph[260]);
  EXPECT_STREQ(table.GetParaStyle(maps.paragraph[260])->name, "Base");
}

TEST(StyleTable, Release3Fonts) {
  ZStyleTable table;
  ZStyleMaps maps;
  ZInStream in;
  in.SetPlatform("MS-Windows");
  std::string fonts =
      "1 \"times\" \"times new roman\" \"x\" 7 14 33 \"y\" 0 {COLOR \"ff8000\" } }"
      "2 \"times\" \"times new roman\" \"x\" 7 14 33 \"y\" 0 {COLOR \"ff8000\" } }"
      "3 \"helvetica\" \"arial\" \"x\" 2 10 0 \"y\" 0 }"
      "4 \"bad\" }";
  in.OpenBuffer(fonts.data(), fonts.size());
  in.SetPlatform("IBM INTEL LINUX");
  // The first font becomes paragraph style 0 and so replaces "Normal", on which other styles are
  // based.
  EXPECT_EQ(table.ReadRelease3Font(in, maps), 0);
  const ZParaStyle* normal = table.GetParaStyle(0);
  EXPECT_STREQ(normal->name, "Normal");
  EXPECT_STREQ(normal->font.family, "times");
  EXPECT_EQ(normal->font.bold, STYLE_ON);
  EXPECT_EQ(normal->font.size, 14);
  EXPECT_EQ(normal->font.underline, STYLE_ON);
  EXPECT_EQ(normal->font.italic, STYLE_ON);
  // The colour is three pairs of hex digits: ff is 255, 80 is 128 and 00 is 0.
  EXPECT_EQ(std::make_tuple(normal->font.red, normal->font.green, normal->font.blue),
            std::make_tuple(255, 128, 0));
  std::int16_t second = table.ReadRelease3Font(in, maps);
  // The second font has the same attributes as the first but still gets a style of its own in the
  // run-time range, named after its font number.
  EXPECT_GE(second, 256);
  EXPECT_STREQ(table.GetParaStyle(second)->name, "R3 Font 2");
  in.SetPlatform("MS-Windows");
  std::int16_t third = table.ReadRelease3Font(in, maps);
  // Under this platform the family comes from the second name, arial, and not from the first,
  // helvetica, as it did for the fonts above.
  EXPECT_STREQ(table.GetParaStyle(third)->font.family, "Arial");
  EXPECT_EQ(table.GetParaStyle(third)->font.bold, STYLE_OFF);
  // An incomplete record gives NO_STYLE and no entry in the map, but it is consumed to its end, so
  // reading can go on.
  EXPECT_EQ(table.ReadRelease3Font(in, maps), NO_STYLE);
  EXPECT_EQ(maps.release3_fonts[2], second);
  EXPECT_EQ(maps.release3_fonts.count(4), 0u);
  EXPECT_TRUE(in.AtEnd());
}

TEST(StyleList, SortedByNameUnderTheKinds) {
  ZStyleTable table;
  ZStyleList list(table);
  // The list holds nothing until Fill is called, and a failed search gives -1.
  EXPECT_EQ(list.Find(0x04, 0), -1);
  table.RegisterParaStyle(named_para("Aardvark"), NO_STYLE);
  list.Fill(0xFF & ~0x20);  // named styles of both kinds, marked or not
  ASSERT_GT(list.Count(), 0);
  int paragraphs = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if ((list.At(i).kind & 0x04) != 0) ++paragraphs;
    EXPECT_NE(list.At(i).name, nullptr);
    // Order is checked inside one kind, because it starts again where the paragraph styles end.
    // The strict comparison also rules out equal names within a kind.
    if (i > 0 && (list.At(i).kind & 0x0C) == (list.At(i - 1).kind & 0x0C)) {
      EXPECT_LT(std::string(list.At(i - 1).name), std::string(list.At(i).name));
    }
  }
  // Seventeen named built-in styles and "Aardvark" make 18, so index 18 is the first character
  // style.
  EXPECT_EQ(paragraphs, 18);
  EXPECT_STREQ(list.At(0).name, "Aardvark");
  EXPECT_STREQ(list.At(paragraphs).name, "2D Comment");
  // Number 0 exists in both kinds, so the search needs the kind bit as well.
  EXPECT_EQ(list.At(list.Find(0x08, 0)).number, 0);
  // Built-in paragraph styles only: the run-time one and every character style are left out.
  list.Fill(0x04 | 0x01 | 0x10 | 0x80);
  // Filling again replaces the earlier rows; without "Aardvark" there are 17.
  EXPECT_EQ(list.Count(), 17);
  EXPECT_STREQ(list.At(0).name, "Author");
  EXPECT_EQ(list.Find(0x08, 0), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace

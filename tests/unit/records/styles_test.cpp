// Character and paragraph styles: relative sizes, inheritance, descriptions, equality, applied
// changes and the CSTYLE and PSTYLE records.
#include "worksheet/files/styles.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/records/record_texts.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"

namespace {

// The cast narrows steps to 16 bits, so callers must stay within -32768 to 32767; the largest
// count used here, -30000, fits.
ZCharStyle relative(int steps, std::int16_t base = NO_STYLE) {
  ZCharStyle style(base);
  style.sizeKind = SIZE_STEPS;
  style.size = static_cast<std::int16_t>(steps);
  return style;
}

ZCharStyle absolute(int points) {
  ZCharStyle style;
  style.sizeKind = SIZE_POINTS;
  style.size = static_cast<std::int16_t>(points);
  return style;
}

// Returning std::string copies the characters before the local ZString is destroyed.
std::string described(const ZCharStyle& style) {
  ZString text;
  style.Describe(text);
  return text.Chars();
}

TEST(Styles, RelativeSizesCountStepsFromTheAbsoluteSize) {
  const struct {
    int steps;
    int points;
  } cases[] = {{1, 8}, {2, 4}, {3, 4}, {0, 12}, {-1, 16}, {-2, 21}, {-3, 28}};
  // Positive steps shrink the size and negative ones enlarge it: from 12 points, 1 gives 8, and 2
  // and 3 both give 4, while -1 gives 16 and -2 gives 21. FillDefaults has no parent to ask and
  // must land on the same sizes as inheriting from an explicit 12, so a change to one path has to
  // be matched in the other.
  for (const auto& c : cases) {
    ZCharStyle defaults = relative(c.steps);
    defaults.FillDefaults();
    EXPECT_EQ(defaults.sizeKind, SIZE_POINTS);
    EXPECT_EQ(defaults.size, c.points) << c.steps;
    ZCharStyle inherited = relative(c.steps);
    inherited.InheritFrom(absolute(12));
    EXPECT_EQ(inherited.size, c.points) << c.steps;
  }
  // Huge step counts stay within the field.
  ZCharStyle down = relative(-30000);
  // Growing by 30000 steps would overflow the 16-bit size, so the result stops at INT16_MAX
  // instead of wrapping to a negative number.
  down.FillDefaults();
  EXPECT_EQ(down.size, INT16_MAX);
}

TEST(Styles, InheritanceAddsStepsAndTakesTheFirstName) {
  ZCharStyle run = relative(1);
  ZCharStyle middle = relative(-2, 7);
  middle.SetName("Middle");
  // Two relative sizes add up, 1 + -2 = -1, and stay relative because no absolute size has been
  // met yet. The false result tells the caller that attributes are still unset and that the walk
  // up the bases must continue.
  EXPECT_FALSE(run.InheritFrom(middle));
  EXPECT_EQ(run.sizeKind, SIZE_STEPS);
  EXPECT_EQ(run.size, -1);
  EXPECT_EQ(run.base, 7);  // the walk goes on with middle's base
  EXPECT_STREQ(run.name, "Middle");
  ZCharStyle top = absolute(12);
  top.SetName("Top");
  top.SetFamily("Courier");
  // The summed -1 step is now resolved against 12 points, giving 16. The name was already filled
  // by the nearer style and is kept, while the family was still unset and so comes from here.
  run.InheritFrom(top);
  EXPECT_EQ(run.sizeKind, SIZE_POINTS);
  EXPECT_EQ(run.size, 16);
  EXPECT_STREQ(run.name, "Middle");
  EXPECT_STREQ(run.family, "Courier");

  // Complete once every attribute is set.
  ZCharStyle full = absolute(10);
  full.FillDefaults();
  full.SetName("Full");
  ZCharStyle empty;
  EXPECT_TRUE(empty.InheritFrom(full));
  EXPECT_TRUE(empty.Equals(full));
}

TEST(Styles, Descriptions) {
  // Unset attributes add no text, so a style with nothing set describes itself as an empty string.
  EXPECT_EQ(described(ZCharStyle()), "");
  EXPECT_EQ(described(relative(1)), "up 1 step");
  EXPECT_EQ(described(relative(2)), "up 2 steps");
  EXPECT_EQ(described(relative(-1)), "down 1 step");
  // Zero is worded as "down", and the plural is used for 2 but not for 0 or 1.
  EXPECT_EQ(described(relative(0)), "down 0 step");
  ZCharStyle style = absolute(12);
  style.SetFamily("Courier");
  style.bold = STYLE_ON;
  style.italic = STYLE_OFF;
  style.colourSet = 1;
  style.readOnly = STYLE_OFF;
  style.lineBreak = BREAK_AT_RETURNS;
  style.pitch = 7;  // a code outside the list: the separator alone
  // The order of the phrases belongs to Describe, not to the assignments: italic was set after
  // bold but is printed before it.
  EXPECT_EQ(described(style),
            "Courier + 12 pt + non-italic + bold + colored + writable + "
            "lines break at carriage returns + ");

  ZParaStyle para;
  para.font.underline = STYLE_ON;
  para.alignment = ALIGN_FULL;
  para.spacing = SPACING_ONE_AND_A_HALF;
  para.firstIndent = -12;
  // Zero counts as a set value and is worded as "no preleading"; it isn't treated like an unset
  // attribute.
  para.spaceBefore = 0;
  para.spaceAfter = 6;
  para.leftMarginKind = MARGIN_POINTS;
  para.leftMargin = 36;
  // The kind decides whether the number counts: with MARGIN_NONE the 99 below is ignored and the
  // text reads 0 pts.
  para.rightMarginKind = MARGIN_NONE;
  para.rightMargin = 99;
  para.newPage = STYLE_ON;
  para.listKind = LIST_NUMBERED;
  ZString text;
  para.Describe(text);
  EXPECT_STREQ(text.Chars(),
               "underlined + fully justified + 1.5 spaced + hanging indent of 12 pts + "
               "no preleading + postlead by 6 pts + left margin: 36 pts + right margin: 0 pts + "
               "starts on new page + numbered list item");
}

TEST(Styles, Equality) {
  ZCharStyle a, b;
  a.colourSet = b.colourSet = 1;
  a.colourKind = b.colourKind = COLOUR_KIND_BLACK;
  a.red = 10;
  EXPECT_TRUE(a.Equals(b));  // a named colour ignores its bytes
  // With kind 0 the colour bytes are compared, so red 10 against an unset red now makes the styles
  // differ.
  a.colourKind = b.colourKind = 0;
  EXPECT_FALSE(a.Equals(b));
  b.red = 10;
  EXPECT_TRUE(a.Equals(b));
  a.SetName("A");
  EXPECT_FALSE(a.Equals(b));
  b.SetName("A");
  EXPECT_TRUE(a.Equals(b));

  ZParaStyle p, q;
  EXPECT_TRUE(p.Equals(q));
  // A paragraph style's equality and emptiness both take in its nested font, so one attribute set
  // there is enough to change both.
  q.font.bold = STYLE_ON;
  EXPECT_FALSE(p.Equals(q));
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_FALSE(q.IsEmpty());
  p.nextStyle = 4;  // not looked at for emptiness
  EXPECT_TRUE(p.IsEmpty());
}

TEST(Styles, AppliedChangesKeepOnlyWhatTheBaseDoesNotGive) {
  ZCharStyle inherited = absolute(12);
  inherited.FillDefaults();  // bold off, black
  ZCharStyle current = inherited;
  current.bold = STYLE_ON;
  current.red = 255;
  current.colourKind = 0;
  ZCharStyle own;
  own.bold = STYLE_ON;
  own.colourSet = 1;
  own.red = 255;

  ZCharStyle requested;
  requested.bold = STYLE_OFF;
  // Turning bold off matches what the base gives, so the style's own bold is removed rather than
  // stored as off. A stored off would keep overriding the base if the base later became bold.
  EXPECT_TRUE(own.ApplyChanges(current, requested, &inherited));
  EXPECT_EQ(own.bold, STYLE_UNSET);  // follows its base again

  ZCharStyle black;
  black.colourSet = 1;
  black.colourKind = COLOUR_KIND_BLACK;
  // Black is what the base gives, so the own colour goes too; with bold already dropped, nothing
  // is left and the style is empty.
  EXPECT_TRUE(own.ApplyChanges(current, black, &inherited));
  EXPECT_EQ(own.colourSet, 0);
  EXPECT_TRUE(own.IsEmpty());

  ZCharStyle same;
  same.bold = current.bold;
  // The request equals the current look, so nothing changes and the result is false.
  EXPECT_FALSE(own.ApplyChanges(current, same, &inherited));

  ZCharStyle size = absolute(12);
  ZCharStyle own_size;
  ZCharStyle bigger = current;
  bigger.size = 14;
  EXPECT_TRUE(own_size.ApplyChanges(bigger, size, &inherited));
  EXPECT_EQ(own_size.sizeKind, SIZE_UNSET);  // 12 pt is inherited anyway
  ZCharStyle read_only;
  read_only.readOnly = STYLE_OFF;
  ZCharStyle locked = current;
  locked.readOnly = STYLE_ON;
  EXPECT_TRUE(own_size.ApplyChanges(locked, read_only, &inherited));
  EXPECT_EQ(own_size.readOnly, STYLE_OFF);  // never cleared back

  ZParaStyle para_current;
  para_current.leftMarginKind = MARGIN_POINTS;
  para_current.leftMargin = 10;
  ZParaStyle para_requested;
  para_requested.leftMarginKind = MARGIN_POINTS;
  para_requested.leftMargin = 20;
  ZParaStyle para_own;
  // With no base to fall back on, the requested margin is stored as the style's own.
  EXPECT_TRUE(para_own.ApplyChanges(para_current, para_requested, nullptr));
  EXPECT_EQ(para_own.leftMargin, 20);
  EXPECT_EQ(para_own.leftMarginKind, MARGIN_POINTS);
}

std::string written(const ZParaStyle& style) {
  ZOutStream out;
  out.OpenBuffer(nullptr, 0);
  // Write reports trouble through the error frame, so it must run inside one. A failed EXPECT
  // doesn't stop the test, and whatever was written is still returned.
  EXPECT_TRUE(runInErrorFrame([&] { style.Write(out); }));
  std::string text = contents_of(out);
  keep_record_text("paragraph_style", text);
  return text;
}

// The version given here decides which fields the readers expect, as the pitch field shows further
// down.
ZInStream& open(ZInStream& in, const std::string& text, int major, int minor) {
  in.OpenBuffer(text.data(), text.size());
  in.SetVersion(major, minor);
  return in;
}

TEST(Styles, RecordsRoundTrip) {
  ZParaStyle style(3);
  style.SetName("Quote \"me\"");
  style.number = 300;
  style.font.SetFamily("Courier");
  style.font.sizeKind = SIZE_STEPS;
  style.font.size = -2;
  style.font.colourSet = 1;
  style.font.red = 200;
  style.font.pitch = PITCH_FIXED;
  style.alignment = ALIGN_RIGHT;
  style.firstIndent = -20;
  style.rightMarginKind = MARGIN_POINTS;
  style.rightMargin = 72;
  style.nextStyle = 301;
  std::string text = written(style);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // pins the escaped quotes, the base 3 and number 300, and the nested character record with size
  // kind 2 and size -2.
  EXPECT_EQ(
      text.rfind("{PSTYLE \"Quote \\\"me\\\"\" 3 300 1 {CSTYLE \"\" -1 -1 \"Courier\" 2 -2 ", 0),
      0u)
      << text;

  ZInStream in;
  open(in, text + " 42", 3, 0);
  ZString word;
  // Read starts after the record's opening word, so that word has to be consumed first.
  in.ReadWord(word);
  ZParaStyle read;
  ASSERT_TRUE(runInErrorFrame([&] { read.Read(in); }));
  EXPECT_TRUE(read.Equals(style));
  // Base and number are checked separately so that the round trip doesn't depend on Equals
  // covering them.
  EXPECT_EQ(read.base, 3);
  EXPECT_EQ(read.number, 300);
  int after = 0;
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadInt(after); }));
  EXPECT_EQ(after, 42);  // the record was read to its brace

  // Files of version 2.2 and before have no pitch field.
  ZOutStream out;
  out.OpenBuffer(nullptr, 0);
  ASSERT_TRUE(runInErrorFrame([&] { style.font.Write(out); }));
  std::string record = contents_of(out);
  // An older record is made by cutting the final pitch value, written as 3, and closing the brace
  // again. This works only while pitch is the last field written.
  std::string old = record.substr(0, record.rfind("3 }")) + "}";
  ZCharStyle font;
  open(in, old.substr(std::string("{CSTYLE ").size()), 2, 2);
  font.Read(in);
  EXPECT_EQ(font.pitch, 0);
  EXPECT_EQ(font.red, 200);
  open(in, record.substr(std::string("{CSTYLE ").size()), 3, 0);
  font.Read(in);
  EXPECT_EQ(font.pitch, PITCH_FIXED);
}

TEST(Styles, BadRecordsKeepWhatWasReadOrFail) {
  // A bad field: the fields before it stay, the record is skipped to its brace.
  ZInStream in;
  open(in, "\"Name\" 2 300 \"Times\" 1 bad 0 0 0 } 7", 3, 0);
  // The caller owns the style that ReadNew returns, hence the unique_ptr.
  std::unique_ptr<ZCharStyle> style(ZCharStyle::ReadNew(in));
  ASSERT_NE(style, nullptr);
  EXPECT_STREQ(style->name, "Name");
  EXPECT_STREQ(style->family, "Times");
  EXPECT_EQ(style->sizeKind, SIZE_POINTS);
  EXPECT_EQ(style->size, 0);
  int after = 0;
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadInt(after); }));
  EXPECT_EQ(after, 7);

  // Numbers beyond their fields are bad data too.
  open(in, "\"\" 70000 } ", 3, 0);
  ZCharStyle wide;
  wide.Read(in);
  EXPECT_EQ(wide.base, NO_STYLE);
  // The value 256 sits in the red position and is one more than a byte holds, so reading stops
  // there with red left at 0.
  open(in, "\"\" -1 300 \"\" 1 12 256 0 0 0 0 0 0 0 0 0 0 0 0 }", 3, 0);
  wide.Read(in);
  EXPECT_EQ(wide.red, 0);
  EXPECT_EQ(wide.green, 0);  // unread after the bad byte

  // A paragraph record without its character record is the read error.
  open(in, "\"P\" 0 300 1 {TEXT 1 } 1 1 }", 3, 0);
  ZParaStyle para;
  ZFailure* failure = nullptr;
  // Unlike a bad character field, which is absorbed without an error frame, a TEXT record in the
  // place of the character record raises a failure. The frame returns false and hands that failure
  // out for inspection.
  EXPECT_FALSE(runInErrorFrame([&] { para.Read(in); }, &failure));
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->value, STREAM_READ_FAILED);
}

}  // namespace

// The line-wrapping text writer: breaks, prefixes, the unwrapped form and blank lines.
#include <gtest/gtest.h>

#include <string>

#include "worksheet/files/text_writer.h"

namespace {

void collect(void* out, char c) { static_cast<std::string*>(out)->push_back(c); }

struct Output {
  std::string text;
  ZTextWriter writer;
  explicit Output(int width) : writer(collect, &text, width) {}
};

TEST(TextWriter, InputLineBreaksAtTheLastBlankOnlyOnOverflow) {
  Output out(10);
  out.writer.SetPrefixKind(TEXT_PREFIX_INPUT);
  out.writer.PutString("x := 1 + 2 + 3;\n");
  EXPECT_EQ(out.text, "> x := 1 + 2\n> + 3;\n");
  EXPECT_EQ(out.writer.Sent(), static_cast<int>(out.text.size()));
  // A line that fits goes out whole at its newline, blanks and all.
  Output fits(10);
  fits.writer.PutString("a b c d e\nf\n");
  EXPECT_EQ(fits.text, "a b c d e\nf\n");
}

TEST(TextWriter, WordsLongerThanTheWidth) {
  struct Case {
    const char* input;
    int backslash;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdefghijklmn\n", 0, "abcdefghij\nklmn\n"},      // cut after width characters
      {"abc\\defghijklmn\n", 1, "abc\n\\defghijkl\nmn\n"},  // cut before the last backslash
      {"abc\\defghijklmn\n", 0, "abc\\defghi\njklmn\n"},
      // A backslash at the very start gives no break: the word is cut as any other.
      {"\\abcdefghijklmnopqrstuvwxyz\n", 1, "\\abcdefghi\njklmnopqrs\ntuvwxyz\n"},
  };
  for (const Case& c : cases) {
    Output out(10);
    for (const char* p = c.input; *p != '\0'; ++p) out.writer.PutChar(*p, 0, c.backslash);
    EXPECT_EQ(out.text, c.expected) << c.input;
  }
}

TEST(TextWriter, PrefixesStartEveryLine) {
  // Width 0: nothing is buffered and every line still gets its prefix.
  Output unwrapped(0);
  unwrapped.writer.SetPrefixKind(TEXT_PREFIX_COMMENT);
  unwrapped.writer.PutString("a long comment that is never broken at all\nsecond");
  EXPECT_EQ(unwrapped.text, "# a long comment that is never broken at all\n# second");
  // A comment after input continues the input line with the comment prefix, and its next
  // lines are comment lines.
  Output mixed(20);
  mixed.writer.SetPrefixKind(TEXT_PREFIX_INPUT);
  mixed.writer.PutString("x := 1;");
  mixed.writer.FlushPrefix(TEXT_PREFIX_COMMENT);
  mixed.writer.PutString("one two three four\n");
  EXPECT_EQ(mixed.text, "> x := 1;# one two\n# three four\n");
  // Prefixes of the caller's choosing; the skip flag drops only the next line's.
  Output chosen(0);
  chosen.writer.SetPrefix(TEXT_PREFIX_COMMENT, "");
  chosen.writer.SetPrefixKind(TEXT_PREFIX_INPUT);
  chosen.writer.SetSkipPrefixOnce(1);
  chosen.writer.PutString("a\nb\n");
  EXPECT_EQ(chosen.text, "a\n> b\n");
}

TEST(TextWriter, BlankAndStartedLines) {
  Output out(70);
  out.writer.BlankLine();  // at the start: already after a blank line
  out.writer.StartLine("\\begin{x}");
  out.writer.StartLine("\\end{x}\n");
  out.writer.BlankLine();
  out.writer.BlankLine();
  out.writer.StartLine("last");
  out.writer.Flush();
  EXPECT_EQ(out.text, "\\begin{x}\n\\end{x}\n\nlast");
}

TEST(TextWriter, EscapedBracesAndDirectCharacters) {
  Output out(70);
  out.writer.PutEscapedBraces("f({a}\\b)\x01\n");
  out.writer.SetPrefixKind(TEXT_PREFIX_INPUT);
  out.writer.PutString("buffered ");
  out.writer.PutChar('!', 1);  // the buffered line goes out first, with its prefix
  out.writer.PutString(" more\n");  // and the rest of the line takes none
  EXPECT_EQ(out.text, "f(\\{a\\}\\\\b)\n> buffered ! more\n");
}

TEST(TextWriter, StreamDestination) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    ZTextWriter writer(file, 10);
    writer.SetPrefixKind(TEXT_PREFIX_INPUT);
    writer.PutString("x := 1 + 2 + 3;\n");
  }
  std::rewind(file);
  char text[64] = "";
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, got), "> x := 1 + 2\n> + 3;\n");
}

}  // namespace

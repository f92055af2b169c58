// ZString: the growth rule, counted copies, comparisons, inclusive ranges and unclamped searches.
#include "worksheet/app/zstring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Checks ZString through its length, capacity and characters, with new strings in each case. A
// counted copy may hold NULs within its length, so bytes() takes exactly Length() characters where
// reading a C string would stop early. Positions start at 0 and ranges include both ends, which is
// why an empty range has its end before its start. A search that finds nothing or starts out of
// range gives -1.
std::string bytes(const ZString& s) { return std::string(s.Chars(), static_cast<std::size_t>(s.Length())); }

TEST(ZString, GrowsOneStepAtATimeThenDoubles) {
  ZString s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Capacity(), 16);
  EXPECT_STREQ(s.Chars(), "");
  struct Step {
    int length;
    int capacity;
  };
  // The capacity includes the final NUL, so length 16 needs 17 and moves to 32. Up to 160 it grows
  // by 16; from there each growth doubles and adds 16, as in 2 * 160 + 16 = 336 and 2 * 336 + 16 =
  // 688.
  const Step steps[] = {{15, 16}, {16, 32}, {31, 32}, {32, 48}, {159, 160},
                        {160, 336}, {336, 688}, {688, 1392}, {1392, 2800}};
  for (const Step& step : steps) {
    while (s.Length() < step.length) s.AppendChar('x');
    EXPECT_EQ(s.Capacity(), step.capacity) << step.length;
    EXPECT_EQ(s.Chars()[s.Length()], '\0');
  }
  // One long append from below ten steps still grows a step at a time.
  ZString t("abc");
  t.Append(std::string(400, 'y').c_str());
  // 403 characters and the NUL need 404, and the next multiple of 16 is 416. The capacity before
  // the append decides the rule, so passing 160 on the way does not start the doubling.
  EXPECT_EQ(t.Capacity(), 416);
}

TEST(ZString, CountedCopiesFillWithNul) {
  ZString padded("ab", 4);
  EXPECT_EQ(padded.Length(), 4);
  EXPECT_EQ(bytes(padded), std::string("ab\0\0", 4));
  EXPECT_EQ(padded.Chars()[4], '\0');
  EXPECT_TRUE(ZString("ab", 0) == "ab");
  EXPECT_TRUE(ZString("abcdef", 3) == "abc");
  EXPECT_TRUE(ZString(nullptr, 3) == "");
  EXPECT_TRUE(ZString(static_cast<const char*>(nullptr)) == "");
  ZString appended("x");
  appended.Append("y", 3);
  EXPECT_EQ(bytes(appended), std::string("xy\0\0", 4));
  ZString copy(padded);
  // The copy has a buffer of its own, so editing one string cannot change the other.
  EXPECT_NE(copy.Chars(), padded.Chars());
  EXPECT_TRUE(copy == padded);
}

TEST(ZString, Comparisons) {
  ZString a('a');
  EXPECT_TRUE(a == 'a');
  EXPECT_FALSE(a != 'a');
  EXPECT_FALSE(ZString("ab") == 'a');
  EXPECT_FALSE(ZString() == 'a');
  // Despite the method's name, the flag decides: true ignores case, false compares exactly.
  EXPECT_TRUE(ZString("abc").EqualsNoCase(ZString("ABC"), true));
  EXPECT_FALSE(ZString("abc").EqualsNoCase(ZString("ABC"), false));
  EXPECT_FALSE(ZString("abc").EqualsNoCase(ZString("ABCD"), true));
  EXPECT_TRUE(ZString("abc") != "abd");
  EXPECT_FALSE(ZString("ab") == "abc");
}

TEST(ZString, EditingRangesIncludeBothEnds) {
  ZString s("hello");
  s.Remove(2, 1);
  EXPECT_TRUE(s == "hello");
  s.Remove(1, 3);
  EXPECT_TRUE(s == "ho");
  s.Remove(0, s.Length() - 1);
  EXPECT_TRUE(s == "");
  ZString t("abcdef");
  EXPECT_TRUE(t.Substring(3, 2) == "");
  EXPECT_TRUE(t.Substring(0, t.Length() - 1) == t);
  EXPECT_TRUE(t.Substring(1, 3) == "bcd");
  t.InsertChar(0, '[');
  t.Insert(t.Length(), "]");
  // Inserting at 4 puts the text before the character now there: "[abcdef]" has d at index 4,
  // which gives "[abc-def]".
  t.Insert(4, ZString("-"));
  EXPECT_TRUE(t == "[abc-def]");
  ZString x("x");
  x.AppendInt(-12);
  EXPECT_TRUE(x == "x-12");
  ZString each("axbxc");
  each.InsertBeforeEach('x', '-');
  EXPECT_TRUE(each == "a-xb-xc");
  ZString same("xx");
  same.InsertBeforeEach('x', 'x');  // an inserted character is never tested
  EXPECT_TRUE(same == "xxxx");
  ZString ops("a");
  (ops += 'b') += "cd";
  ops += ZString("e");
  EXPECT_TRUE(ops == "abcde");
}

TEST(ZString, SearchesAreNeverClamped) {
  ZString s("abcab");
  // The final NUL can be found, at index Length(), and is the last valid start.
  EXPECT_EQ(s.FindChar(s.Length(), '\0'), s.Length());
  EXPECT_EQ(s.FindChar(0, '\0'), s.Length());
  EXPECT_EQ(s.FindChar(s.Length() + 1, 'a'), -1);
  EXPECT_EQ(s.FindChar(-1, 'a'), -1);
  EXPECT_EQ(s.FindChar(1, 'a'), 3);
  EXPECT_EQ(s.FindChar(0, 'z'), -1);
  EXPECT_EQ(s.FindCharBackward(-1, 'a'), -1);
  EXPECT_EQ(s.FindCharBackward(s.Length() + 1, 'a'), -1);
  EXPECT_EQ(s.FindCharBackward(4, 'a'), 3);
  EXPECT_EQ(s.FindCharBackward(2, 'a'), 0);
  // The search starts as if one bracket were already open. In "a(b)c)" the one at 1 is closed at
  // 3, so the answer is 5.
  EXPECT_EQ(ZString("a(b)c)").FindClosing(0, '(', ')'), 5);
  EXPECT_EQ(ZString("(()").FindClosing(0, '(', ')'), -1);
  EXPECT_EQ(ZString("x)").FindClosing(0, '(', ')'), 1);
  // Nesting far deeper than any stack is only counted.
  ZString deep(std::string(200000, '(').append(200000, ')').append(")").c_str());
  EXPECT_EQ(deep.FindClosing(0, '(', ')'), 400000);
}

TEST(ZString, StreamsReadOneWord) {
  std::istringstream in("first second");
  ZString word("old");
  in >> word;
  EXPECT_TRUE(word == "first");
  // The space that ended the word stays in the stream, so the caller must take it before the next
  // word can be read.
  EXPECT_EQ(in.peek(), ' ');
  in >> word;  // leading white space ends the word at once
  EXPECT_TRUE(word == "");
  in.get();
  in >> word;
  EXPECT_TRUE(word == "second");
  std::ostringstream out;
  out << ZString("ab", 3) << '|';
  EXPECT_EQ(out.str(), std::string("ab\0|", 4));
}

TEST(ZString, CStringHelpers) {
  char* copy = newStringCopy("text");
  EXPECT_STREQ(copy, "text");
  // The copy is an array owned by the caller, hence delete[].
  delete[] copy;
  EXPECT_EQ(compareNullable(nullptr, nullptr), 0);
  EXPECT_EQ(compareNullable("a", nullptr), 1);
  // One null gives 1 on either side, so the result then means only "different" and cannot order a
  // sort.
  EXPECT_EQ(compareNullable(nullptr, "a"), 1);
  EXPECT_EQ(compareNullable("a", "a"), 0);
  EXPECT_LT(compareNullable("a", "b"), 0);
}

}  // namespace

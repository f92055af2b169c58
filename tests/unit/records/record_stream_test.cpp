// The record streams: escapes, line breaks, number and word fields, failures, expression and
// packed fields over the worksheet's storage.
#include "worksheet/files/record_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "tests/unit/records/record_texts.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"

namespace {

// Tests write through Written and read back through a ZInStream opened on the resulting text.
// Stream failures leave by way of error frames, so reads and writes that may fail run inside
// runInErrorFrame, which answers false when one was raised. Names are reset after each test.
class RecordStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  void TearDown() override { ws_reset_names(); }

  // Runs the writes on a memory stream, keeps the text for the independent reader.
  template <typename Writes>
  std::string Written(Writes&& writes) {
    // A null buffer of size 0 makes the stream write into memory of its own, which contents_of
    // then copies out.
    ZOutStream out;
    EXPECT_TRUE(out.OpenBuffer(nullptr, 0));
    EXPECT_TRUE(runInErrorFrame([&] { writes(out); }));
    std::string text = contents_of(out);
    // The running number keeps several texts of one test from overwriting each other; the test
    // name separates the tests.
    keep_record_text(
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::to_string(kept_++),
        text);
    return text;
  }

  // The code a failing read raised, or 0 when it succeeded.
  template <typename Reads>
  static std::int64_t ReadFailure(const std::string& text, Reads&& reads) {
    ZInStream in;
    EXPECT_TRUE(in.OpenBuffer(text.data(), text.size()));
    ZFailure* failure = nullptr;
    if (runInErrorFrame([&] { reads(in); }, &failure)) return 0;
    // The value -1 marks a frame that failed without leaving a ZFailure, so that it cannot pass
    // for success or for a known code.
    return failure != nullptr ? failure->value : -1;
  }

  // Restarts at 0 for each test, since the framework builds a new fixture object every time.
  int kept_ = 0;
};

// The lines come without their newline, and a final newline adds no empty line, so the sizes can
// be compared with the column limit directly.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_quoted(const std::string& text, bool keepCR = false) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  ZString s;
  EXPECT_TRUE(runInErrorFrame([&] { in.ReadQuoted(s, keepCR); }));
  // The length is passed on so that a zero character inside the field would not cut the result
  // short.
  return std::string(s.Chars(), static_cast<std::size_t>(s.Length()));
}

TEST_F(RecordStreams, QuotedFieldsEscapeAndReadBack) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Characters outside the printable range become three octal digits: 233 is 351 in octal and a
  // tab is 011, while a newline has the short form \n. The blank after the closing quote separates
  // the fields.
  const Case cases[] = {
      {"a\"b{c}d\\e\nf", "\"a\\\"b\\{c\\}d\\\\e\\nf\" "},
      {std::string("caf") + static_cast<char>(233), "\"caf\\351\" "},
      {std::string("\t\x01", 2), "\"\\011\\001\" "},
      {"", "\"\" "},
  };
  for (const Case& c : cases) {
    std::string text = Written(
        [&](ZOutStream& out) { out.WriteQuoted(c.text.data(), static_cast<int>(c.text.size())); });
    EXPECT_EQ(text, c.written);
    EXPECT_EQ(read_quoted(text), c.text);
  }
  // A null text is an empty field.
  EXPECT_EQ(Written([](ZOutStream& out) { out.WriteQuoted(static_cast<const char*>(nullptr)); }),
            "\"\" ");
}

TEST_F(RecordStreams, LongQuotedFieldsBreakWithinSeventyColumns) {
  std::string plain(100, 'x');
  for (int i = 0; i < 100; ++i)
    plain[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
  std::string text = Written([&](ZOutStream& out) { out.WriteQuoted(plain.c_str()); });
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 2u);
  // The opening quote takes one column, which leaves 69 for text. The reader drops the bare
  // newline at the break, so the field comes back whole.
  EXPECT_EQ(lines[0], "\"" + plain.substr(0, 69));
  EXPECT_EQ(read_quoted(text), plain);

  // Blanks before breaks: the line ends in the continuation mark and still fits.
  std::string blanks;
  // Each group is written as "ab \351", seven columns, so breaks fall near blanks and near escapes
  // that must not be split.
  for (int i = 0; i < 40; ++i) blanks += std::string("ab ") + static_cast<char>(233);
  text = Written([&](ZOutStream& out) {
    out.WriteChars("{TEXT ");
    out.WriteInt(3);
    out.WriteQuoted(blanks.c_str());
    out.WriteChars("}\n");
  });
  bool continued = false;
  for (const std::string& line : lines_of(text)) {
    EXPECT_LE(line.size(), 70u) << line;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\\+") == 0) {
      continued = true;
      // The continuation mark follows a blank at the end of a line and counts towards the 70
      // columns.
      EXPECT_EQ(line[line.size() - 3], ' ');
    }
  }
  EXPECT_TRUE(continued);
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  ZString tag, field;
  int number = 0;
  // The fields must be read in the order they were written, as nothing in the text names them.
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadWord(tag).ReadInt(number).ReadQuoted(field); }));
  EXPECT_EQ(tag, "{TEXT");
  EXPECT_EQ(number, 3);
  EXPECT_EQ(std::string(field.Chars(), static_cast<std::size_t>(field.Length())), blanks);
  EXPECT_TRUE(in.AtRecordEnd());
}

TEST_F(RecordStreams, APieceThatWouldPassTheLimitStartsALine) {
  std::string text = Written([](ZOutStream& out) {
    // Each number and its blank take five columns, so the fifteenth would pass column 70 and
    // starts the next line.
    for (int i = 0; i < 30; ++i) out.WriteInt(1000 + i);
  });
  for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 70u);
  EXPECT_EQ(lines_of(text)[0].size(), 70u);  // fourteen fields of five characters
  // A piece longer than a line stands alone.
  std::string word(80, 'w');
  text = Written([&](ZOutStream& out) {
    out.WriteChars("{A ");
    out.WriteChars(word.c_str());
    out.WriteChars("}");
  });
  // The word passes the limit even on a line of its own and is not split. The closing brace then
  // no longer fits behind it and moves down too.
  EXPECT_EQ(text, "{A \n" + word + "\n}");
  // A line that ends at the limit ends there, without an empty line after it.
  const std::string full = "{A " + std::string(67, 'f');
  // Three characters and 67 make exactly 70, so the newline that is written serves as the break
  // and no second one is added.
  text = Written([&](ZOutStream& out) {
    out.WriteChars((full + "\n").c_str());
    out.WriteChars("}\n");
  });
  EXPECT_EQ(text, full + "\n}\n");
}

TEST_F(RecordStreams, NumberFields) {
  // Doubles are written with six decimals, and each number is followed by a blank.
  EXPECT_EQ(Written([](ZOutStream& out) {
              out.WriteInt(-12);
              out.WriteLong(1234567890123L);
              out.WriteDouble(0.1);
            }),
            "-12 1234567890123 0.100000 ");

  int i = 0;
  long l = 0;
  double d = 0;
  ZInStream in;
  std::string text = "  -12}";
  in.OpenBuffer(text.data(), text.size());
  // Leading blanks are skipped, and the number ends at the brace without taking it, which keeps
  // the end of the record visible to the next read.
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadInt(i); }));
  EXPECT_EQ(i, -12);
  char next;
  ASSERT_TRUE(in.ReadChar(next, false));
  EXPECT_EQ(next, '}');  // left unread by the number

  text = "0.100000 1234567890123\n7";
  in.OpenBuffer(text.data(), text.size());
  // A newline separates fields just as a blank does, so a line break between numbers changes
  // nothing.
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadDouble(d).ReadLong(l).ReadInt(i); }));
  EXPECT_DOUBLE_EQ(d, 0.1);
  EXPECT_EQ(l, 1234567890123L);
  EXPECT_EQ(i, 7);

  // No digits, too long, not one number, or beyond the type: the read error.
  const std::string bad[] = {"}", "", "abc", std::string(128, '1'), "1-2", "-", "99999999999"};
  // The 128 digits fail by length, "1-2" by a sign in the middle, and 99999999999 because it is
  // larger than an int can hold.
  for (const std::string& b : bad)
    EXPECT_EQ(ReadFailure(b, [&](ZInStream& s) { s.ReadInt(i); }), STREAM_READ_FAILED) << b;
  // The longest accepted field has 127 characters; one more is refused. A double has the range for
  // such a number.
  EXPECT_EQ(ReadFailure(std::string(127, '1'), [&](ZInStream& s) { s.ReadDouble(d); }), 0);
  EXPECT_EQ(ReadFailure("1.2.3", [&](ZInStream& s) { s.ReadDouble(d); }), STREAM_READ_FAILED);
}

TEST_F(RecordStreams, WordsAndRecords) {
  ZInStream in;
  std::string text = "{TEXT 3";
  in.OpenBuffer(text.data(), text.size());
  ZString word;
  in.ReadWord(word);
  EXPECT_EQ(word, "{TEXT");
  text = "abc} rest";
  in.OpenBuffer(text.data(), text.size());
  in.ReadWord(word);
  // A word runs to the next blank, so a closing brace without a blank before it becomes part of
  // the word.
  EXPECT_EQ(word, "abc}");
  char buffer[4];
  // The size includes the terminator, so a buffer of four keeps three characters of "rest".
  in.ReadWordBuf(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "res");

  // Skipping a record passes nested records and escaped braces, and line breaks.
  text = "junk {A 1 {B \"x\\}\\{\" } 2\n} {C}";
  in.OpenBuffer(text.data(), text.size());
  in.SkipToRecord();
  in.ReadWord(word);
  EXPECT_EQ(word, "{A");
  // The tag {A has been read, so skipping starts inside that record. The nested {B ...} is passed
  // as a whole and the escaped braces in its text are not counted, or the skip would end at the
  // wrong brace.
  in.SkipRecord();
  EXPECT_FALSE(in.AtRecordEnd());
  in.ReadWord(word);
  EXPECT_EQ(word, "{C}");
  // The word took the closing brace with it, and the record still counts as ended.
  EXPECT_TRUE(in.AtRecordEnd());
  EXPECT_TRUE(in.AtEnd());
}

TEST_F(RecordStreams, QuotedFieldReadingRules) {
  // Octal 015 is a carriage return, which is read as a newline unless the caller asks to keep it.
  EXPECT_EQ(read_quoted("\"a\\015b\""), "a\nb");
  EXPECT_EQ(read_quoted("\"a\\015b\"", true), "a\rb");
  // The mark \+ and its newline vanish while the blanks on both sides stay, \q gives a plain q,
  // and the raw carriage return and tab are dropped.
  EXPECT_EQ(read_quoted("  \"a \\+\n b\\q\r\t\""), "a  bq");  // continuation, escapes, controls

  char buffer[4];
  ZInStream in;
  std::string text = "\"abcdef\" 5";
  in.OpenBuffer(text.data(), text.size());
  int after = 0;
  ASSERT_TRUE(
      runInErrorFrame([&] { in.ReadQuotedBuf(buffer, sizeof buffer, false).ReadInt(after); }));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(after, 5);  // the rest of the field was read and dropped

  ZString s;
  // The field needs an opening quote and a closing one, and a backslash needs a character after
  // it.
  for (const char* bad : {"abc\"", "\"never closed", "", "\"ends in a backslash\\"})
    EXPECT_EQ(ReadFailure(bad, [&](ZInStream& r) { r.ReadQuoted(s); }), STREAM_READ_FAILED) << bad;
}

TEST_F(RecordStreams, AFailedDestinationIsTheWriteError) {
  char small[8];
  ZOutStream out;
  ASSERT_TRUE(out.OpenBuffer(small, sizeof small));
  ZFailure* failure = nullptr;
  // The error shows at the write after the one that failed.
  EXPECT_FALSE(runInErrorFrame(
      [&] {
        for (int i = 0; i < 100; ++i) {
          out.WriteChars("0123456789");
          // The ten characters may wait in the stdio buffer. Flushing pushes them at the
          // eight-byte destination, where they fail, and the next WriteChars finds the stream in
          // error.
          std::fflush(out.GetStream());
        }
      },
      &failure));
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->value, STREAM_WRITE_FAILED);
}

TEST_F(RecordStreams, FileDestinationsGiveTheirContentsAndGoOn) {
  ZOutStream out;
  ASSERT_TRUE(out.OpenTempFile());
  // The name is copied so that the file can be reopened and removed through it later.
  std::string name = out.FileName().Chars();
  ASSERT_TRUE(runInErrorFrame([&] { out.WriteChars("{VERSION 3 0 "); }));
  EXPECT_EQ(contents_of(out), "{VERSION 3 0 ");
  ASSERT_TRUE(runInErrorFrame([&] { out.WriteChars("}\n"); }));
  // Taking the contents must leave the write position at the end, so that the second piece follows
  // the first.
  EXPECT_EQ(contents_of(out), "{VERSION 3 0 }\n");
  ZInStream in;
  ASSERT_TRUE(in.OpenFile(name.c_str()));
  ZString word;
  int major = 0;
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadWord(word).ReadInt(major); }));
  EXPECT_EQ(major, 3);
  std::remove(name.c_str());
}

TEST_F(RecordStreams, ExpressionsTravelAsQuotedDotMText) {
  // The string holds braces and quotes, so the written field also has to escape them.
  Dag formula = parse_string("x^2/(1+y)+sin(\"a{b}\");", 1);
  ASSERT_TRUE(formula);
  std::string text = Written([&](ZOutStream& out) {
    out.WriteChars("{XPPMATH ");
    out.WriteInt(1);
    out.WriteExpr(formula);
    out.WriteChars("}\n");
  });
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  ZString tag;
  int unused = 0;
  Dag read = DAG_NULLREF;
  ASSERT_TRUE(runInErrorFrame([&] { in.ReadWord(tag).ReadInt(unused).ReadExprAuto(read); }));
  // The expression is compared by its printed form, since the reader builds a new one.
  ASSERT_TRUE(read);
  std::string linear;
  print_linear(
      read, [](void* s, int c) { static_cast<std::string*>(s)->push_back(static_cast<char>(c)); },
      nullptr, 0, 0, &linear);
  EXPECT_EQ(linear, "x^2/(1+y)+sin(\"a{b}\")");
  EXPECT_TRUE(in.AtRecordEnd());

  // Malformed text is no expression and no message; missing quotes are the read error.
  Dag none = formula;
  // The variable starts out as a valid expression, so the null afterwards shows that the read
  // cleared it. The result 0 means that no failure was raised.
  EXPECT_EQ(ReadFailure("\"junk(\" ", [&](ZInStream& r) { r.ReadExpr(none, EXPR_QUOTED); }), 0);
  EXPECT_FALSE(none);
  EXPECT_EQ(ReadFailure("junk", [&](ZInStream& r) { r.ReadExpr(none, EXPR_QUOTED); }),
            STREAM_READ_FAILED);
  // Keeps the opening quote and four characters after it, so the field is never closed.
  std::string unclosed = text.substr(0, text.find('"') + 5);
  EXPECT_EQ(ReadFailure(unclosed.substr(unclosed.find('"')),
                        [&](ZInStream& r) { r.ReadExpr(none, EXPR_QUOTED); }),
            STREAM_READ_FAILED);
  // Text after the expression makes the field no expression; the record goes on after it.
  std::string field = text.substr(text.find('"'));
  // The insertion point is the closing quote, so the extra text stands inside the field, right
  // behind the expression.
  field.insert(field.find("\" }"), "extra");
  none = formula;
  ZInStream rest;
  rest.OpenBuffer(field.data(), field.size());
  ASSERT_TRUE(runInErrorFrame([&] { rest.ReadExpr(none, EXPR_QUOTED); }));
  EXPECT_FALSE(none);
  EXPECT_TRUE(rest.AtRecordEnd());
}

TEST_F(RecordStreams, PackedFieldsRoundTrip) {
  std::mt19937 random(56);
  // The sizes cover no data, one byte, as many bytes as a line has columns, and data that needs
  // many lines.
  for (std::size_t size : {0u, 1u, 70u, 5000u}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 7 == 0 ? random() : 'A');
    std::FILE* input = ::fmemopen(bytes.data(), std::max<std::size_t>(size, 1), "r");
    // The input stream is opened with at least one byte, so for empty data the string's terminator
    // is read away here and the stream stands at its end.
    if (size == 0) std::fgetc(input);
    std::string text = Written([&](ZOutStream& out) {
      out.WriteChars("{BITMAP ");
      out.WritePacked(input, PACKED_QUOTED_DATA);
      out.WriteChars("}");
    });
    std::fclose(input);
    for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 70u);

    char* data = nullptr;
    std::size_t length = 0;
    std::FILE* output = ::open_memstream(&data, &length);
    ZInStream in;
    in.OpenBuffer(text.data(), text.size());
    ZString tag;
    ASSERT_TRUE(runInErrorFrame([&] { in.ReadWord(tag).ReadPacked(output); }));
    // A memory stream sets data and length when it is flushed or closed, so the close must come
    // before they are used. The buffer then belongs to the caller, who frees it.
    std::fclose(output);
    EXPECT_EQ(std::string(data, length), bytes);
    std::free(data);
    EXPECT_TRUE(in.AtRecordEnd());
  }
  std::FILE* sink = std::tmpfile();
  // In order: another format number, no opening quote, data cut off before the closing quote, a
  // quote in the middle of the encoding, and a character left over after its end.
  for (const char* bad : {"2 \"1:\"", "1 1:\"", "1 \"=4", "1 \"=4\"", "1 \"=4<x\""})
    EXPECT_EQ(ReadFailure(bad, [&](ZInStream& r) { r.ReadPacked(sink); }), STREAM_READ_FAILED)
        << bad;
  EXPECT_EQ(ReadFailure("1 \"=4<\"", [&](ZInStream& r) { r.ReadPacked(sink); }), 0);
  std::fclose(sink);
}

}  // namespace

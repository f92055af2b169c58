// Parser, linear printer and .m codec over whichever DAG storage this binary links: statements
// are parsed, printed, written, read back and printed again.
#include <gtest/gtest.h>

#include <string>

#include "kernel/core/dag_services.h"
#include "kernel/io/mformat.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "tests/unit/seam/seam_storage.h"

namespace {

// Sends statements through the parser, the linear printer and the .m codec and checks that text
// and encoding come out unchanged. The engines read and write through callbacks with a context
// pointer, and a Text is that context: input with a read position, collected output, and the last
// error message. Each wrapper makes a fresh Text, so no state passes from one step to the next.
struct Text {
  std::string chars;
  std::size_t next = 0;
  std::string error;
};

int text_byte(void* context) {
  auto* t = static_cast<Text*>(context);
  // The cast to unsigned char keeps a byte of 255 distinct from the -1 that marks the end.
  return t->next < t->chars.size() ? static_cast<unsigned char>(t->chars[t->next++]) : -1;
}
void put_byte(void* context, int byte) {
  static_cast<Text*>(context)->chars.push_back(static_cast<char>(byte));
}
void note_error(void* context, const char* message) { static_cast<Text*>(context)->error = message; }
void note_parse_error(void* context, long, const char* message) { note_error(context, message); }
void note_read_error(void* context, std::int64_t, const char* message) {
  note_error(context, message);
}

Dag parse(const std::string& statement, std::string* error) {
  Text in;
  in.chars = statement;
  Dag d = parse_statement(text_byte, nullptr, note_parse_error, nullptr, nullptr,
                          PARSE_RESET_LOOKAHEAD, nullptr, &in);
  *error = in.error;
  return d;
}

// A failure comes back as text starting with "error: ", so it shows up in the comparison; encode
// reports its failures the same way.
std::string print(Dag d) {
  Text out;
  print_linear(d, put_byte, note_error, 0, 0, &out);
  return out.error.empty() ? out.chars : "error: " + out.error;
}

std::string encode(Dag d) {
  Text out;
  mformat_write(d, put_byte, note_error, 0, 0, &out);
  return out.error.empty() ? out.chars : "error: " + out.error;
}

Dag decode(const std::string& text, std::string* error) {
  Text in;
  in.chars = text;
  Dag d = mformat_read(text_byte, nullptr, note_read_error, nullptr, 0, &in);
  *error = in.error;
  return d;
}

class SeamRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { seam_storage_start(); }
};

struct Statement {
  const char* input;
  const char* printed;
};

// The expected text is the printer's own form, not the input: -0.0125 becomes -.125e-1, and the
// brackets after `not` disappear.
TEST_F(SeamRoundTrip, StatementsPrintAndSurviveTheCodec) {
  const Statement statements[] = {
      {"x := a + 2*b^3 - 12345678901234567890;", "x := a+2*b^3-12345678901234567890"},
      {"[1, \"two\", f(x, y)[3], -0.0125];", "[1, \"two\", f(x,y)[3], -.125e-1]"},
      {"if x < 1 then y := 3 else y := not (x <> 2) fi;",
       "if x < 1 then y := 3 else y := not x <> 2 fi"},
      {"f := proc(n) local i; for i to n do print(i) od; n! end;",
       "f := proc (n) local i; for i to n do print(i) od; n! end"},
  };
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.input);
    std::string error;
    Dag d = parse(s.input, &error);
    ASSERT_TRUE(d) << error;
    std::string printed = print(d);
    EXPECT_EQ(printed, s.printed);
    std::string encoded = encode(d);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix that encode puts on a failure.
    ASSERT_EQ(encoded.rfind("error", 0), std::string::npos) << encoded;
    Dag back = decode(encoded, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(print(back), printed);
    // Comparing encodings too catches differences between the two DAGs that the printed text would
    // not show.
    EXPECT_EQ(encode(back), encoded);
  }
}

TEST_F(SeamRoundTrip, ParseStringWarnsThroughTheStorage) {
  testing::internal::CaptureStderr();
  // The first statement is parsed and the rest gives a warning, which is expected on standard
  // error with either storage.
  Dag d = parse_string("x+1; y", 1);
  std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_EQ(print(d), "x+1");
  EXPECT_EQ(warned, "Warning, extra characters at end of parsed string\n");
}

TEST_F(SeamRoundTrip, ErrorsComeBackThroughTheCallers) {
  std::string error;
  EXPECT_FALSE(parse("x := (1 + ;", &error));
  EXPECT_FALSE(error.empty());
  // decode overwrites error even on success, so the message left by the failed parse cannot
  // satisfy the check below.
  EXPECT_FALSE(decode("not an encoding", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

// The terminal's handlers where a transcript cannot reach them: status figures, warning levels,
// redirection, window size, attributes and the installation directory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/core/core_init.h"
#include "kernel/core/names.h"
#include "kernel/numbers/numbers.h"
#include "tests/unit/tty/dag_builders.h"
#include "tty/tty.h"

namespace {

// Taking decimal text lets a test pass figures beyond the range of int, such as 4294967295.
Dag I(const char* decimal) { return integer_from_decimal(decimal, std::strlen(decimal)); }

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison with "" does not prove that the file exists.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points the terminal's output at a file in a directory of its own, runs handlers directly, and
// compares what they wrote. The settings are globals that outlive a test, so SetUp puts the shared
// ones back to known values each time.
class TtyHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_core_init();
    numbers_init();
    tty_settings.quiet = 0;
    tty_settings.test_mode = 0;
    tty_settings.warnlevel = 3;
    tty_settings.screenwidth = 79;
    tty_settings.ansi = 0;
    // The process id keeps test programs running at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("tty_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    capture_ = (dir_ / "captured").string();
    tty_output = std::fopen(capture_.c_str(), "w");
  }
  void TearDown() override {
    // A redirection test can leave the output at stdout, which must stay open for the rest of the
    // program.
    if (tty_output != stdout && tty_output != nullptr) std::fclose(tty_output);
    tty_output = stdout;
    std::filesystem::remove_all(dir_);
  }
  // What the handlers wrote so far.
  std::string captured() {
    // The text may still sit in the stream's buffer, and read_text opens the file separately, so
    // it has to be flushed first.
    std::fflush(tty_output);
    return read_text(capture_);
  }
  std::filesystem::path dir_;
  std::string capture_;
};

// The figures arrive in words and print as bytes, four to a word: 1000 gives 4000. The padding
// matters for 100000001 words, or 400000004 bytes: the parts are 4 and 00000004, and without the
// zeros they would print as 44.
TEST_F(TtyHandlers, StatusLineShowsBytesFromWords) {
  struct Case {
    const char* used;
    const char* allocated;
    const char* expected;
  } cases[] = {
      {"0", "0", "bytes used=0, alloc=0, time=0.00\n"},
      {"1000", "2", "bytes used=4000, alloc=8, time=0.00\n"},
      {"99999999", "10", "bytes used=399999996, alloc=40, time=0.00\n"},
      // Three digit words: printed in two parts, the low one padded to eight digits.
      {"123456789", "5", "bytes used=493827156, alloc=20, time=0.00\n"},
      {"100000000", "5", "bytes used=400000000, alloc=20, time=0.00\n"},
      {"100000001", "5", "bytes used=400000004, alloc=20, time=0.00\n"},
      // The allocated figure goes the same way, up to the largest heap of 2^32 - 1 words.
      {"5", "123456789", "bytes used=20, alloc=493827156, time=0.00\n"},
      {"5", "4294967295", "bytes used=20, alloc=17179869180, time=0.00\n"},
  };
  for (const Case& c : cases) {
    // Reopening for writing empties the file, so each case sees its own line alone. The old stream
    // is closed even if this fails, hence the assertion before it is used again.
    std::FILE* out = std::freopen(capture_.c_str(), "w", tty_output);
    ASSERT_NE(out, nullptr);
    tty_output = out;
    tty_on_status(nullptr, seq({I(c.used), I(c.allocated), make_integer(0)}));
    EXPECT_EQ(captured(), c.expected) << c.used;
  }
}

TEST_F(TtyHandlers, StatusTimeIsTheThirdValue) {
  // The first two values are multiplied by four, while the time is only printed with two decimals.
  tty_on_status(nullptr, seq({make_integer(3), make_integer(4), make_integer(7)}));
  EXPECT_EQ(captured(), "bytes used=12, alloc=16, time=7.00\n");
}

TEST_F(TtyHandlers, StatusQuietPrintsNothing) {
  tty_settings.quiet = 1;
  tty_on_status(nullptr, seq({make_integer(5), make_integer(5), make_integer(0)}));
  EXPECT_EQ(captured(), "");
}

TEST_F(TtyHandlers, StatusInTestModeGoesToStandardErrorOnly) {
  tty_settings.test_mode = 1;
  std::FILE* before = tty_output;
  // Standard error is diverted from here until the text is fetched, so the call under test must
  // lie between the two.
  testing::internal::CaptureStderr();
  tty_on_status(nullptr, seq({make_integer(5), make_integer(6), make_integer(0)}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "bytes used=20, alloc=24, time=0.00\n");
  // A redirection in force stays in force: later output still reaches its file.
  EXPECT_EQ(tty_output, before);
  tty_puts(nullptr, "after\n");
  EXPECT_EQ(captured(), "after\n");
}

TEST_F(TtyHandlers, WarningsUpToTheWarnLevel) {
  struct Case {
    int level;
    // SetUp sets the level to 3, so a warning of level 4 is dropped while 3, the boundary, still
    // prints.
    const char* expected;
  } cases[] = {{4, ""}, {3, "Warning, careful\n"}, {0, "Warning, careful\n"}};
  for (const Case& c : cases) {
    std::FILE* out = std::freopen(capture_.c_str(), "w", tty_output);
    ASSERT_NE(out, nullptr);
    tty_output = out;
    Dag args = seq({make_integer(c.level), N("careful")});
    tty_on_warn(nullptr, args);
    EXPECT_EQ(captured(), c.expected) << c.level;
    // The level is put back after the output.
    EXPECT_TRUE(integer_equals_int(args.op(1), c.level));
  }
}

// Three malformed requests: one with no text, one whose level is a name, and one with a negative
// level.
TEST_F(TtyHandlers, WarningWithoutTextOrLevelPrintsNothing) {
  tty_on_warn(nullptr, seq({make_integer(1)}));
  tty_on_warn(nullptr, seq({N("x"), N("y")}));
  tty_on_warn(nullptr, seq({make_integer(-1), N("y")}));
  EXPECT_EQ(captured(), "");
}

TEST_F(TtyHandlers, RedirectTruncatesAppendsAndReturns) {
  std::string file = (dir_ / "out.txt").string();
  {
    // The inner block closes the stream, so the old text is in the file before the redirection
    // opens it.
    std::ofstream(file) << "old\n";
  }
  // A second value of 0 replaces the file's contents, so "old" must be gone, while 1 further down
  // adds to the end.
  EXPECT_EQ(tty_on_redirect(nullptr, seq({N(file.c_str()), make_integer(0)})), N("true"));
  tty_puts(nullptr, "one\n");
  // An empty request ends the redirection. Output goes back to stdout, not to the capture file in
  // use before, and the text must have reached the file by then.
  EXPECT_EQ(tty_on_redirect(nullptr, seq({})), N("true"));
  EXPECT_EQ(tty_output, stdout);
  EXPECT_EQ(read_text(file), "one\n");

  EXPECT_EQ(tty_on_redirect(nullptr, seq({N(file.c_str()), make_integer(1)})), N("true"));
  tty_puts(nullptr, "two\n");
  // A file name without the second value ends the redirection as well, and the file keeps both
  // lines.
  EXPECT_EQ(tty_on_redirect(nullptr, seq({N(file.c_str())})), N("true"));
  EXPECT_EQ(tty_output, stdout);
  EXPECT_EQ(read_text(file), "one\ntwo\n");
}

TEST_F(TtyHandlers, RedirectToAFileThatCannotOpenAnswersFalse) {
  std::string file = (dir_ / "no" / "such" / "dir").string();
  // The parent directories do not exist, so the open fails. The output still leaves the capture
  // file and ends up at stdout.
  EXPECT_EQ(tty_on_redirect(nullptr, seq({N(file.c_str()), make_integer(0)})), N("false"));
  EXPECT_EQ(tty_output, stdout);
}

TEST_F(TtyHandlers, CallbackAndInterruptTexts) {
  EXPECT_EQ(tty_on_callback(nullptr, seq({N("x")})), NULL_DAG);
  tty_on_intr(nullptr, seq({}));
  EXPECT_EQ(captured(), "Error, callback is only available in OEM versions\nInterrupted\n");
}

TEST_F(TtyHandlers, AttributesOnlyAtAnAnsiTerminal) {
  // The flag alone is not enough: the output is a file here, so no escape sequence may appear
  // around the x.
  tty_settings.ansi = 1;
  tty_set_attribute(nullptr, 3);
  tty_puts(nullptr, "x");
  tty_set_attribute(nullptr, 0);
  EXPECT_EQ(captured(), "x");
}

TEST_F(TtyHandlers, WindowSizeOfAFileAndKnownTerminalTypes) {
  const char* saved = std::getenv("TERM");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved_term = saved != nullptr ? saved : "";
  setenv("TERM", "xterm", 1);
  // With 0 as the argument, a size that cannot be read falls back to 80 by 24. With SIGWINCH the
  // same failure gives zeros, as the end of the test shows.
  tty_window_size(0);
  EXPECT_EQ(tty_settings.screenwidth, 80);
  EXPECT_EQ(tty_settings.screenheight, 24);
  EXPECT_EQ(tty_settings.ansi, 1);
  // Cleared by hand, or the 1 left by "xterm" would hide whether the longer name is recognised.
  tty_settings.ansi = 0;
  setenv("TERM", "xterm-256color", 1);
  tty_window_size(0);
  EXPECT_EQ(tty_settings.ansi, 0);
  // A later change of a size that cannot be read leaves 0 and 0.
  tty_window_size(SIGWINCH);
  EXPECT_EQ(tty_settings.screenwidth, 0);
  EXPECT_EQ(tty_settings.screenheight, 0);
  if (saved != nullptr) setenv("TERM", saved_term.c_str(), 1); else unsetenv("TERM");
}

// The SIGWINCH handler only notes the change: the size is read at the next output.
TEST_F(TtyHandlers, ResizeIsReadAtTheNextOutputNotInTheHandler) {
  // Registering the handlers may change where output goes, so the capture stream is kept and put
  // back afterwards.
  std::FILE* capture = tty_output;
  tty_register_handlers();
  tty_output = capture;
  tty_settings.screenwidth = 79;
  // raise returns only after the handler has run, so an unchanged width on the next line shows
  // that the handler did not measure.
  std::raise(SIGWINCH);
  EXPECT_EQ(tty_settings.screenwidth, 79);
  tty_window_size_check();
  EXPECT_EQ(tty_settings.screenwidth, 0);  // the captured output has no size
  tty_settings.screenwidth = 79;
  tty_window_size_check();  // nothing new: left alone
  EXPECT_EQ(tty_settings.screenwidth, 79);
  // Signal handlers belong to the whole process, so both go back to the default for the tests that
  // follow.
  std::signal(SIGWINCH, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST_F(TtyHandlers, VersionText) {
  EXPECT_STREQ(tty_version_text(), "TTY Solvi, Release 5, IBM INTEL LINUX, Jan 11 1998");
}

TEST(TtyInstallDir, TwoLevelsAboveTheProgram) {
  auto base = std::filesystem::temp_directory_path() / ("tty_dir_" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "opt" / "x" / "bin");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(base / "opt" / "x");
  // Read back from the system instead of reusing base, since the temporary directory may be
  // reached through a symbolic link.
  std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* program;
    std::string expected;
  } cases[] = {
      {"/usr/local/orvex/bin/orvex", "/usr/local/orvex"},
      {"./bin/orvex", here},
      {"bin/orvex", here},
      {"../x/bin/orvex", here + "/../x"},
  };
  // The last two parts of the program's path are dropped. A relative path is joined to the working
  // directory and a leading "./" disappears, but "../x" is kept as written.
  for (const Case& c : cases) {
    // The directory is remembered once worked out, so without this every case would get the first
    // answer.
    tty_forget_install_dir();
    tty_set_program_path(c.program);
    EXPECT_EQ(std::string(tty_install_dir()), c.expected) << c.program;
  }
  // A bare name was found through PATH.
  std::string program = (base / "opt" / "x" / "bin" / "orvexprobe").string();
  {
    std::ofstream(program) << "#!/bin/sh\n";
  }
  // A search through PATH looks for an executable file, so the probe needs the permission.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", ((base / "opt" / "x" / "bin").string() + ":" + path).c_str(), 1);
  tty_forget_install_dir();
  tty_set_program_path("orvexprobe");
  EXPECT_EQ(std::string(tty_install_dir()), here);
  setenv("PATH", path.c_str(), 1);
  // Leaves the directory before it is deleted, so that later tests do not run in one that is gone.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(base);
}

}  // namespace

namespace {

TEST_F(TtyHandlers, BannerOfFiveLines) {
  tty_on_logo(nullptr, seq({N("build 7")}));
  std::string text = captured();
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The first 14 columns are not compared. The assertion ensures there is text after them, since
    // substr throws when its start lies past the end.
    ASSERT_GT(line.size(), 14u) << line;
    if (count == 1) {
      EXPECT_EQ(line.substr(14), "Orvex Release 5 (build 7)");
    }
    if (count == 5) {
      EXPECT_EQ(line.substr(14), "Type ? for help.");
    }
  }
  EXPECT_EQ(count, 5);
  // getline gives the same five lines with or without a final newline, so the newline is checked
  // separately.
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(TtyHandlers, NoBannerQuietInTestModeOrWithoutText) {
  tty_settings.quiet = 1;
  tty_on_logo(nullptr, seq({N("x")}));
  // Turned off again before the next setting is tried, so that each one has to silence the banner
  // by itself.
  tty_settings.quiet = 0;
  tty_settings.test_mode = 1;
  tty_on_logo(nullptr, seq({N("x")}));
  tty_settings.test_mode = 0;
  tty_on_logo(nullptr, seq({}));
  tty_on_logo(nullptr, seq({make_integer(1)}));
  EXPECT_EQ(captured(), "");
}

TEST_F(TtyHandlers, InterruptDuringTwoDimensionalOutputIsAPrintingError) {
  tty_settings.prettyprint = 1;
  // Set by hand to stand for an interrupt that arrives while the result is laid out. It is cleared
  // straight after the call so that it does not reach later tests.
  interrupt_flag = 1;
  tty_on_print(nullptr, seq({make_integer(12)}));
  interrupt_flag = 0;
  std::string text = captured();
  EXPECT_NE(text.find("Printing error, interrupted\n"), std::string::npos) << text;
}

// The three handlers differ in what they put between values: print a comma and a space, lprint
// three spaces, diag nothing. Each ends its line.
TEST_F(TtyHandlers, LinearResultsWhenPrettyprintIsZero) {
  tty_settings.prettyprint = 0;
  tty_on_print(nullptr, seq({make_integer(12), N("x")}));
  tty_on_lprint(nullptr, seq({make_integer(1), N("y")}));
  tty_on_diag(nullptr, seq({N("a"), N("b")}));
  EXPECT_EQ(captured(), "12, x\n1   y\nab\n");
}

}  // namespace

namespace {

TEST_F(TtyHandlers, PagerNeverStopsOutputToAFile) {
  // Ten lines are twice this height, so a pager that counted lines for a file would stop partway
  // and the text would differ.
  tty_settings.screenheight = 5;
  tty_pager_reset();
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    for (char c : line) tty_pager_putc(nullptr, c);
    expected += line;
  }
  EXPECT_EQ(captured(), expected);
}

}  // namespace

namespace {

TEST_F(TtyHandlers, PlotRequestsReachThePlotEntryAndHelpHasNoFront) {
  tty_on_plot(nullptr, seq({N("p")}));
  tty_on_plot3d(nullptr, seq({N("p")}));
  tty_on_help(nullptr, seq({N("setpath"), N("/x")}));  // no help path to set: nothing to say
  tty_on_help(nullptr, seq({N("display"), N("int")}));
  // Four requests leave three lines: the setpath request is silent, while display reports the
  // missing database.
  EXPECT_EQ(captured(),
            "Plotting error, invalid structure\n"
            "Plotting error, invalid structure\n"
            "Help error, no help database is available\n");
}

}  // namespace

namespace {

TEST_F(TtyHandlers, PromptLongerThanHalfTheScreenGoesOnItsOwnLine) {
  std::string script = (dir_ / "script").string();
  {
    std::ofstream(script) << "1;\n";
  }
  // Replaces standard input itself, because tty_next_char takes no stream to read from.
  ASSERT_NE(std::freopen(script.c_str(), "r", stdin), nullptr);
  tty_settings.screenwidth = 80;
  tty_settings.echo = 1;
  // Half of 80 columns is 40, so 41 characters is the shortest prompt that gets its own line.
  std::string prompt(41, '=');
  testing::internal::CaptureStdout();
  int c = tty_next_char(prompt.c_str(), false);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(c, '1');
  EXPECT_EQ(shown, prompt + "\n");
  // One character is returned, but the echo already holds the whole input line after a short "> ".
  // The long prompt went to stdout and the echo to the terminal's output stream.
  EXPECT_EQ(captured(), "> 1;\n");
  // The rest of the line is still waiting after the first character, so it is dropped before
  // another test reads.
  tty_reset_line();
}

}  // namespace

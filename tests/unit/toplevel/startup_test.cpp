// Start-up: the kernel's options, the library directory and path, libname, shutdown.
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/unit/toplevel/frontend.h"

namespace {

// Prints the first operand of the evaluated name. With several directories that operand prints as
// a comma-separated run of quoted strings, so expected texts must carry the quotes.
std::string libname_text() { return linear_text(eval_predefined(PN_libname).op(1)); }

// A bad value is returned as the message text, and an empty string means success. The value may be
// the next argument or attached to the letter, as "-w", "5" and "-w5" show. A missing value takes
// another route: it prints the usage line and exits.
TEST_F(TopLevelTest, OptionErrorsAnswerTheirTexts) {
  struct Case {
    std::vector<std::string> options;
    const char* text;
  };
  const Case cases[] = {
      {{"-e", "3"}, "orvex: error break level must be 0, 1, or 2"},
      {{"-e", "-1"}, "orvex: error break level must be 0, 1, or 2"},
      {{"-e", "one"}, "orvex: error break level must be 0, 1, or 2"},
      {{"-g", "100000000"}, "orvex: gc increment out of range"},
      {{"-g", "0"}, "orvex: gc increment out of range"},
      {{"-w", "5"}, "orvex: warning level must be from 0 to 4"},
      {{"-w5"}, "orvex: warning level must be from 0 to 4"},
      {{"-T", ",1000"}, "orvex: data size must be at least 1024k"},
      {{"-T", "0,0,63"}, "orvex: stack size must be at least 64k"},
      {{"-T", "0,0,0,0,5"}, "orvex: too many arguments for test limit"},
      {{"-L", "/nonexistent-dir/log"}, "orvex: could not open log file"},
      {{"-b", "/nonexistent-dir"}, "orvex: directory does not exist"},
  };
  for (const Case& c : cases) EXPECT_EQ(start_kernel(c.options), c.text) << c.options[0];
}

TEST_F(TopLevelTest, LibraryPathLongerThan255IsRefused) {
  std::vector<std::string> options;
  for (int i = 0; i < 128; ++i) {
    options.push_back("-b");
    options.push_back("/");
  }
  EXPECT_EQ(start_kernel(options), "");  // "/" then 127 times ",/": 255 characters
  // One more pair adds a comma and a slash, so the path would be 257 characters.
  options.push_back("-b");
  options.push_back("/");
  EXPECT_EQ(start_kernel(options), "orvex: library names too long");
  // The limit also covers a directory taken from the environment: the slash and 300 letters make
  // 301 characters with no -b given at all.
  std::string deep(300, 'x');
  EnvScope orvex("ORVEX", ("/" + deep).c_str());
  EXPECT_EQ(start_kernel({}), "orvex: library names too long");
}

TEST_F(TopLevelTest, AcceptedOptionsSetTheKernelState) {
  std::string log = tree_.path() + "/log";
  // Letters without a value may share one dash, as in -qst. The log goes into the fixture's tree,
  // so opening it cannot touch a real file.
  EXPECT_EQ(start_kernel({"-qst", "-e", "0", "-w4", "-z", "-a", "-g", "5000", "-L", log}), "");
  EXPECT_EQ(kernel_settings.quiet, 1);
  EXPECT_EQ(kernel_settings.errorbreak, 0);
  EXPECT_EQ(kernel_settings.warnlevel, 4);
  EXPECT_EQ(kernel_settings.test_mode, 1);
  EXPECT_EQ(kernel_settings.prettyprint, 0);
  EXPECT_STREQ(kernel_settings.prompt, "#-->");
  EXPECT_TRUE(toplevel_startup_options.no_startup_files);
  EXPECT_TRUE(toplevel_startup_options.restricted);
  EXPECT_TRUE(toplevel_startup_options.assertions);
  EXPECT_FALSE(toplevel_startup_options.printbytes);
  EXPECT_GE(toplevel_startup_options.log_fd, 0);
  EXPECT_EQ(access(log.c_str(), F_OK), 0);
  // Cleanup has to reset the descriptor to -1, not just close it, or a later start could take a
  // stale number for an open log.
  kernel_cleanup();
  EXPECT_EQ(toplevel_startup_options.log_fd, -1);
}

TEST_F(TopLevelTest, TerminalLettersArePassedOver) {
  EXPECT_EQ(start_kernel({"-F", "-P", "-l", "w=5", "file"}), "");
}

TEST_F(TopLevelTest, DefaultLibraryDirectoryWithoutOrvex) {
  EnvScope orvex("ORVEX", nullptr);
  EXPECT_EQ(start_kernel({}), "");
  EXPECT_STREQ(library_directory(), "/usr/local/orvex/lib");
  EXPECT_EQ(libname_text(), "\"/usr/local/orvex/lib\"");
}

TEST_F(TopLevelTest, SeveralLibraryDirectories) {
  std::string a = tree_.dir("a"), b = tree_.dir("b");
  EXPECT_EQ(start_kernel({"-b", a, "-b", b}), "");
  // The path keeps the -b options in the order given, while library_directory answers with the
  // first one alone.
  EXPECT_EQ(std::string(library_path()), a + "," + b);
  EXPECT_EQ(std::string(library_directory()), a);
  EXPECT_EQ(libname_text(), "\"" + a + "\", \"" + b + "\"");
}

TEST_F(TopLevelTest, RelativeLibraryDirectoryIsMadeAbsolute) {
  tree_.dir("rel/lib");
  char here[1024];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(tree_.path().c_str()), 0);
  // The working directory belongs to the whole process, so the answer is kept in r and checked
  // only after the old directory is back.
  std::string r = start_kernel({"-b", "rel/lib"});
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(r, "");
  char real[1024];
  // The temporary tree may be reached through symbolic links, so the expected path is resolved
  // before comparing.
  ASSERT_NE(realpath((tree_.path() + "/rel/lib").c_str(), real), nullptr);
  EXPECT_STREQ(library_directory(), real);
}

TEST_F(TopLevelTest, UpdateDirectoryGoesBeforeItsLibrary) {
  tree_.file("install/update/check.m", "");
  EXPECT_EQ(start_kernel({}), "");
  EXPECT_EQ(libname_text(), "\"" + install_ + "/update\", \"" + libdir() + "\"");
}

TEST_F(TopLevelTest, StartupNamesAreNotUserNames) {
  boot();
  EXPECT_EQ(run("anames();"), (Requests{"RESULT: sysinit", "DONE"}));
  // Two calls give a single "protected": Pi has the attribute, and the call on libname adds
  // nothing to the sequence.
  EXPECT_EQ(run("attributes(Pi), attributes(libname);"), (Requests{"RESULT: protected", "DONE"}));
}

// -T changes the process's own limits, so it runs in a child.
TEST_F(TopLevelTest, TestLimitsSetOnlyTheGivenFields) {
  struct rlimit before {};
  // Read before the fork, because the child inherits this limit and compares its own against it.
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the first field asks for a change: 600 becomes both the soft and the hard CPU limit.
    // The two empty fields and the final 0 must leave the core limit as it was.
    std::string r = start_kernel({"-T", "600,,,0"});
    struct rlimit cpu {}, core {};
    getrlimit(RLIMIT_CPU, &cpu);
    getrlimit(RLIMIT_CORE, &core);
    bool ok = r.empty() && cpu.rlim_cur == 600 && cpu.rlim_max == 600 && toplevel_startup_options.cpu_limit == 600 &&
              core.rlim_cur == before.rlim_cur;
    // A failed expectation in the child would not reach the parent's results, so everything is
    // folded into the exit status. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only after a normal exit, so a child killed by a signal fails
  // here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(UsageDeathTest, UnknownLetterPrintsTheUsageLineAndExitsWithOne) {
  // The statement runs in a child process and its standard error is matched against the pattern.
  // The anchors at both ends pin the whole output, and the backslashes make brackets and dots
  // literal.
  EXPECT_EXIT(start_kernel({"-Y"}), ::testing::ExitedWithCode(1),
              "^Usage: orvex \\[-aFPqstz\\] \\[-b\\.\\.\\.\\] \\[-c\\.\\.\\.\\] \\[-e\\.\\.\\.\\] "
              "\\[-g\\.\\.\\.\\] \\[-i\\.\\.\\.\\] \\[-L\\.\\.\\.\\] \\[-l\\.\\.\\.\\] \\[-T\\.\\.\\.\\] "
              "\\[-w\\.\\.\\.\\] \\[file\\]\n$");
  EXPECT_EXIT(start_kernel({"-e"}), ::testing::ExitedWithCode(1), "^Usage: orvex");
}

TEST(ExitDeathTest, KernelExitEndsWithTheStatus) {
  EXPECT_EXIT(kernel_exit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace

// The builder of wrapper libraries: the compiler and linker run from argument vectors, so a
// file name is never read by a shell; failures report the programs' exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/external/external.h"
#include "kernel/toplevel/services.h"

namespace {

// Turns a kernel error into a C++ exception, which carries the message out of the builder to the
// test.
[[noreturn]] void throw_message(const char* message) { throw std::runtime_error(message); }

// Gives each test its own temporary directory, where the sources are written and the object and
// library files are expected.
class WrapperBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-wrapper-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Done here because TearDown also runs after a failed assertion, so restricted mode cannot
    // leak into the next test.
    toplevel_startup_options.restricted = false;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }
  std::string build(const std::string& source) {
    // The hook is in force for this one call and is removed even when the call throws.
    ErrorHookScope errors(throw_message);
    return external_build_wrapper(source);
  }
  bool exists(const std::string& name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(WrapperBuilderTest, BuildsTheSharedLibraryOfTheStem) {
  std::string source = write("wrap.c", "int wrapped(int x) { return 2 * x; }\n");
  // No file wrap.generated exists: the extension is dropped and the stem wrap leads to wrap.c and
  // wrap.so.
  EXPECT_EQ(build(dir_ + "/wrap.generated"), dir_ + "/wrap.so");
  EXPECT_TRUE(exists("wrap.o"));
  EXPECT_TRUE(exists("wrap.so"));
}

TEST_F(WrapperBuilderTest, AFileNameIsNeverACommand) {
  write("w; touch injected.c", "int w(void) { return 1; }\n");
  EXPECT_EQ(build(dir_ + "/w; touch injected.c"), dir_ + "/w; touch injected.so");
  EXPECT_FALSE(exists("injected"));
  // The library keeps the semicolon and the spaces in its name, so the linker received it as one
  // argument.
  EXPECT_TRUE(exists("w; touch injected.so"));
}

TEST_F(WrapperBuilderTest, FailuresReportTheExitStatus) {
  write("broken.c", "this is not C\n");
  // The inner handler checks the message and throws again, because EXPECT_THROW must still see the
  // exception.
  EXPECT_THROW(
      {
        try {
          build(dir_ + "/broken.c");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "compiler returned error code 1");
          throw;
        }
      },
      std::runtime_error);
}

TEST_F(WrapperBuilderTest, RestrictedModeRefusesIt) {
  write("wrap.c", "int wrapped(void) { return 0; }\n");
  toplevel_startup_options.restricted = true;
  EXPECT_THROW(
      {
        try {
          build(dir_ + "/wrap.c");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "system calls are disabled");
          throw;
        }
      },
      std::runtime_error);
  // With no object file, the refusal came before the compiler ran.
  EXPECT_FALSE(exists("wrap.o"));
}

}  // namespace

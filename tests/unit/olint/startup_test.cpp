// olint's report file name: the prefixes that the reports leave out.
#include <gtest/gtest.h>

#include "tools/olint/startup.h"

// A table of paths checks which prefixes a report drops. In the first row the leading "./" goes
// and so does each "src/", even the one in the middle, leaving "lib/foo/bar".
TEST(OlintReportName, PrefixesAreRemovedInOrder) {
  const std::string library = "/usr/local/orvex/lib";
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"./src/lib/foo/src/bar", "lib/foo/bar"},
      {"/usr/local/orvex/lib/foo", "foo"},
      {"/usr/local/orvex/lib", ""},
      {"src/x", "x"},
      {"/abs/path", "abs/path"},
      {"plain.mpl", "plain.mpl"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(olint_report_file_name(c.name, library), c.expected) << c.name;
  // Without a library path only the leading slash is removed.
  EXPECT_EQ(olint_report_file_name("/usr/local/orvex/lib/foo", ""), "usr/local/orvex/lib/foo");
}

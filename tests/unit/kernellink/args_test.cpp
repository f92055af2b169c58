// Argument lists: the split of a front end's command line into kernel options and the rest, and
// the option scanner.
#include "kernellink/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

KL_ArgList list_of(const Words& words) {
  KL_ArgList list;
  for (const std::string& w : words) list.Append(w.c_str());
  return list;
}

Words words_of(const KL_ArgList& list) {
  Words out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
  return out;
}

struct SplitCase {
  Words source, kernel, others;
};

TEST(ArgList, SplitsKernelOptionsByTheirFirstTwoCharacters) {
  const SplitCase cases[] = {
      {{"prog", "-q", "-b", "/lib", "sheet.oxw", "-kth", "host"},
       {"prog", "-q", "-b", "/lib"},
       {"prog", "sheet.oxw", "-kth", "host"}},
      // A value option last: no value follows.
      {{"prog", "-L"}, {"prog", "-L"}, {"prog"}},
      {{"prog"}, {"prog"}, {"prog"}},
      // Only the first two characters decide; a value may sit in the element itself, and the
      // element after a bare value option goes with it whatever it is.
      {{"prog", "-abc", "-bpath", "-w", "-q", "-", "-x", "file"},
       {"prog", "-abc", "-bpath", "-w", "-q"},
       {"prog", "-", "-x", "file"}},
      {{"prog", "-f", "-s", "-t", "-T", "10", "-e", "1", "-g", "5", "-p", "x"},
       {"prog", "-f", "-s", "-t", "-T", "10", "-e", "1", "-g", "5", "-p", "x"},
       {"prog"}},
  };
  for (const SplitCase& c : cases) {
    KL_ArgList source = list_of(c.source), others, kernel;
    KL_ArgList::SplitOptions(source, others, kernel);
    EXPECT_EQ(words_of(kernel), c.kernel) << c.source.size();
    EXPECT_EQ(words_of(others), c.others) << c.source.size();
    // Both lists are closed for an argv-style call.
    EXPECT_EQ(kernel.Vector()[kernel.Count()], nullptr);
    EXPECT_EQ(others.Vector()[others.Count()], nullptr);

    KL_ArgList front, kernel_only;
    EXPECT_EQ(KL_ArgList::FrontEndOptions(source, front), static_cast<int>(c.others.size()));
    EXPECT_EQ(KL_ArgList::KernelOptions(source, kernel_only), static_cast<int>(c.kernel.size()));
    EXPECT_EQ(words_of(kernel_only), c.kernel);
  }
}

TEST(ArgList, AppendGrowsAndAppendNullCloses) {
  KL_ArgList list = list_of({"a", "b", "c"});
  list.Append("d");
  EXPECT_EQ(list.Count(), 4);
  list.Append(nullptr);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Vector()[4], nullptr);

  const char* argv[] = {"x", "y"};
  KL_ArgList copied(2, argv), again(copied);
  EXPECT_EQ(words_of(again), (Words{"x", "y"}));
  EXPECT_NE(again.At(0), argv[0]);  // owned copies
  EXPECT_EQ(again.Vector()[2], nullptr);
  KL_ArgList empty(0, argv);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.Vector(), nullptr);
}

TEST(ArgIterator, OptionsTakeAFollowingValue) {
  KL_ArgList list = list_of({"prog", "-kth", "host", "-nosplash"});
  KL_ArgIterator scan(list);
  KL_OptionPair pair;
  std::vector<std::pair<std::string, std::string>> seen;
  while (scan.NextOption(pair) == 1)
    seen.emplace_back(pair.option ? pair.option : "(null)", pair.value ? pair.value : "(null)");
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"(null)", "prog"}, {"kth", "host"}, {"nosplash", "(null)"}}));
  EXPECT_EQ(scan.NextOption(pair), 0);
  EXPECT_EQ(pair.option, nullptr);

  KL_ArgIterator plain(list);
  EXPECT_STREQ(plain.Next(), "prog");
  plain.Next();
  plain.Next();
  EXPECT_STREQ(plain.Next(), "-nosplash");
  EXPECT_EQ(plain.Next(), nullptr);
}

}  // namespace

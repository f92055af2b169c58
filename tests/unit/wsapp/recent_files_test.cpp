// The main window's recent files: the order of the list and the File popup's items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worksheet/app/application.h"
#include "worksheet/app/app_commands.h"
#include "worksheet/app/main_window.h"
#include "worksheet/app/resources/bar_tables.h"

namespace {

// Adds paths to ZRecentFiles in the order of opening and compares the list, newest first and at
// most four long, with a table of cases. The menu test builds the worksheet's menu bar from its
// own table, lets refreshRecentFileItems rewrite the File popup and reads the items back as texts.
// The remaining cases check how start-up directories, the preferences path and quoted file names
// are worked out from plain strings.
struct RecentCase {
  const char* name;
  std::vector<std::string> opened;
  std::vector<std::string> paths;  // newest first
  std::vector<std::string> names;
};

TEST(RecentFiles, OrderOfTheList) {
  const RecentCase cases[] = {
      {"one file", {"/w/a.oxw"}, {"/w/a.oxw"}, {"a.oxw"}},
      {"five files keep the last four",
       {"/w/1.oxw", "/w/2.oxw", "/w/3.oxw", "/w/4.oxw", "/w/5.oxw"},
       {"/w/5.oxw", "/w/4.oxw", "/w/3.oxw", "/w/2.oxw"},
       {"5.oxw", "4.oxw", "3.oxw", "2.oxw"}},
      {"reopening moves to the top without a duplicate",
       {"/w/1.oxw", "/w/2.oxw", "/w/3.oxw", "/w/4.oxw", "/w/5.oxw", "/w/3.oxw"},
       {"/w/3.oxw", "/w/5.oxw", "/w/4.oxw", "/w/2.oxw"},
       {"3.oxw", "5.oxw", "4.oxw", "2.oxw"}},
      {"the newest again changes nothing", {"/w/a.oxw", "/w/b.oxw", "/w/b.oxw"}, {"/w/b.oxw", "/w/a.oxw"},
       {"b.oxw", "a.oxw"}},
      {"paths are compared whole", {"/w/a.oxw", "/v/a.oxw"}, {"/v/a.oxw", "/w/a.oxw"}, {"a.oxw", "a.oxw"}},
      {"a name without a slash is its own short name", {"plain.oxw"}, {"plain.oxw"}, {"plain.oxw"}},
  };
  for (const RecentCase& c : cases) {
    // Each row starts with an empty list. In the reopening row, files 1 to 5 leave 5, 4, 3, 2;
    // opening 3 again moves it up to give 3, 5, 4, 2, and file 1 stays dropped.
    ZRecentFiles recent;
    for (const std::string& path : c.opened) recent.Add(path);
    EXPECT_EQ(recent.Paths(), c.paths) << c.name;
    std::vector<std::string> names;
    for (int n = 0; n < recent.Count(); ++n) names.push_back(recent.ShortName(n));
    EXPECT_EQ(names, c.names) << c.name;
  }
}

// The File popup of the worksheet's menu bar, as texts of its items ("-" for a separator).
std::vector<std::string> items(const kit::Menu& file) {
  std::vector<std::string> texts;
  // Text is looked up by item id, so each position is turned into its id first.
  for (uint16_t i = 0; i < file.GetItemCount(); ++i)
    texts.push_back(file.IsSeparator(i) ? std::string("-") : file.GetItemText(file.GetItemId(i)));
  return texts;
}

// n must not exceed the size of the list, or the range would start before its beginning.
std::vector<std::string> tail(const std::vector<std::string>& all, std::size_t n) {
  return {all.end() - static_cast<std::ptrdiff_t>(n), all.end()};
}

TEST(RecentFiles, FileMenuItems) {
  kit::MenuBar bar(menuBarTable(MENU_BAR_WORKSHEET));
  kit::Menu& file = *bar.GetPopupMenu(POPUP_FILE);
  const std::size_t plain = file.GetItemCount();
  ZRecentFiles recent;
  refreshRecentFileItems(file, recent);
  EXPECT_EQ(file.GetItemCount(), plain) << "no items and no separator without recent files";

  recent.Add("/w/one.oxw");
  refreshRecentFileItems(file, recent);
  // One file adds two items, its own and a separator.
  ASSERT_EQ(file.GetItemCount(), plain + 2);
  EXPECT_EQ(tail(items(file), 4), (std::vector<std::string>{"-", "~1 one.oxw", "-", "E~xit"}));
  // The item shows the short name only, so the help text is where files of the same name can be
  // told apart.
  EXPECT_EQ(file.GetHelpText(cmd::kRecentFirst), "Open /w/one.oxw");

  for (const char* path : {"/w/two.oxw", "/w/three.oxw", "/w/four.oxw", "/w/five.oxw"}) recent.Add(path);
  refreshRecentFileItems(file, recent);
  // The second refresh must replace the items of the first: four files and one separator make 5,
  // not 10.
  refreshRecentFileItems(file, recent);
  EXPECT_EQ(file.GetItemCount(), plain + 5) << "one separator however often the menu opens";
  EXPECT_EQ(tail(items(file), 7), (std::vector<std::string>{"-", "~1 five.oxw", "~2 four.oxw", "~3 three.oxw",
                                                           "~4 two.oxw", "-", "E~xit"}));
  // A separator stands right before the exit item, so the last recent file is two places before
  // it.
  EXPECT_EQ(file.GetItemId(file.GetItemPos(cmd::kExit) - 2), cmd::kRecentLast);
}

TEST(Application, InstallationDirectory) {
  // With no directory given, the program's name and its bin directory are taken off the path. An
  // empty setting counts as none.
  EXPECT_EQ(installationDirectory("/opt/x/bin/xorvex", nullptr), "/opt/x");
  EXPECT_EQ(installationDirectory("/opt/x/bin/xorvex", ""), "/opt/x");
  EXPECT_EQ(installationDirectory("/opt/x/bin/xorvex", "/usr/orvex"), "/usr/orvex");
  // Nothing is left of a relative path once bin is taken off, so the current directory is used.
  EXPECT_EQ(installationDirectory("bin/xorvex", nullptr), ".");
  EXPECT_EQ(preferencesPath("/home/u"), "/home/u/.xorvexv5rc");
  EXPECT_EQ(preferencesPath(nullptr), ".xorvexv5rc");
}

TEST(Application, QuotedFileNames) {
  EXPECT_EQ(unquotedFileName("\"a b.oxw\""), "a b.oxw");
  EXPECT_EQ(unquotedFileName("'a.oxw'"), "a.oxw");
  EXPECT_EQ(unquotedFileName("`a.oxw`"), "a.oxw");
  EXPECT_EQ(unquotedFileName("\"a.oxw"), "\"a.oxw") << "a quote at the start only stays";
  EXPECT_EQ(unquotedFileName("\"a.oxw'"), "\"a.oxw'") << "two different quotes stay";
  // A single quote mark is both first and last character, yet it is not a pair and stays.
  EXPECT_EQ(unquotedFileName("\""), "\"");
}

}  // namespace

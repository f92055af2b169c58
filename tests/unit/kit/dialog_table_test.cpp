// The checks of dialog tables, mnemonics and file filters, which need no display.
// GoogleTest before the X headers, whose None macro would rename its types.
#include <gtest/gtest.h>

#include "kit/dialog.h"
#include "kit/filedialog.h"

namespace {

using kit::ControlKind;
using kit::ControlSpec;
using kit::DialogSpec;

// Builds small dialog tables in memory and compares the fault text the checkers return, where an
// empty string means no fault. The sound control list below feeds the passing test and lends its
// fourth entry to each faulty dialog, so a change to it can affect both. The other tests run label
// stripping and file patterns over fixed strings.
constexpr ControlSpec kGood[] = {
    {ControlKind::kFixedText, 1, {10, 10, 100, 20}, "~Find what:"},
    {ControlKind::kEdit, 1, {120, 10, 100, 24}},  // the same id as the text: another kind
    {ControlKind::kPushButton, 1, {10, 50, 80, 30}, "~Search"},
    {ControlKind::kPushButton, 2, {100, 50, 80, 30}, "Search ~again"},
    {ControlKind::kCancelButton, 1, {190, 50, 80, 30}, "Close"},
};

TEST(DialogTable, AGoodTablePasses) {
  DialogSpec spec{8007, "Find", {280, 90}, kGood};
  EXPECT_EQ(kit::CheckDialogSpec(spec), "");
  DialogSpec table[] = {spec, {8008, "About", {280, 90}, {}}};
  EXPECT_EQ(kit::CheckDialogTable(table), "");
  // Compared by address: the lookup returns the entry inside the caller's own table, and null for
  // an absent number.
  EXPECT_EQ(kit::FindDialogSpec(table, 8008), &table[1]);
  EXPECT_EQ(kit::FindDialogSpec(table, 8009), nullptr);
}

TEST(DialogTable, FaultsAreNamed) {
  struct {
    ControlSpec control;
    const char* fault;
  } cases[] = {
      {{ControlKind::kPushButton, 2, {10, 10, 10, 10}, "Again"},
       "dialog 1: push button 2 appears twice"},
      {{ControlKind::kOkButton, 1, {10, 10, 10, 10}, "OK~"},
       "dialog 1: OK button 1 has \"~\" with no letter after it in \"OK~\""},
      {{ControlKind::kCheckBox, 1, {10, 10, 10, 10}, "Bold ~ face"},
       "dialog 1: check box 1 has \"~\" with no letter after it in \"Bold ~ face\""},
      {{ControlKind::kListBox, 1, {200, 60, 90, 40}}, "dialog 1: list box 1 lies outside the dialog"},
      {{ControlKind::kComboBox, 1, {-1, 0, 10, 10}}, "dialog 1: combo box 1 lies outside the dialog"},
      {{ControlKind::kGroupBox, 1, {0, 0, 0, 10}}, "dialog 1: group box 1 lies outside the dialog"},
  };
  for (const auto& c : cases) {
    // The valid push button 2 comes first, so the added control alone causes the fault; in the
    // first case it clashes with that very button. The list box fails on both axes, as 200 + 90 =
    // 290 exceeds 280 and 60 + 40 = 100 exceeds 90.
    ControlSpec controls[] = {kGood[3], c.control};
    EXPECT_EQ(kit::CheckDialogSpec({1, "Faulty", {280, 90}, controls}), c.fault);
  }
  DialogSpec twice[] = {{5, "A", {100, 100}, {}}, {5, "B", {100, 100}, {}}};
  EXPECT_EQ(kit::CheckDialogTable(twice), "dialog 5 appears twice");
}

TEST(DialogTable, Mnemonics) {
  char letter = 0;
  EXPECT_EQ(kit::StripMnemonic("Search ~again", &letter), "Search again");
  EXPECT_EQ(letter, 'a');
  // The variable still holds 'a' here, so the next check proves that a label without a mnemonic
  // resets it.
  EXPECT_EQ(kit::StripMnemonic("Close", &letter), "Close");
  EXPECT_EQ(letter, '\0');
  EXPECT_EQ(kit::StripMnemonic("~Yes ~No", &letter), "Yes No");  // the first one counts
  EXPECT_EQ(letter, 'Y');
}

TEST(FileDialog, FiltersMatchAnyOfTheirPatterns) {
  // Empty patterns between semicolons are skipped, an empty list matches nothing, and "*.*"
  // demands a real dot.
  struct {
    const char* patterns;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.html;*.htm", "index.html", true},  {"*.html;*.htm", "page.htm", true},
      {"*.html;*.htm", "notes.txt", false},  {"*.html;*.htm", "page.html.bak", false},
      {"*.oxw;*.osn", "a.osn", true},        {"*", "anything", true},
      {"*.*", "no_dot", false},              {";;*.m;", "lib.m", true},
      {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kit::MatchesFilter(c.patterns, c.name), c.matches) << c.patterns << " " << c.name;
}

}  // namespace

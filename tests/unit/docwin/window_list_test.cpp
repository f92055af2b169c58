// The window list: registration order, replacement, removal by moving the last entry, exact
// look-up by name and kind, and the growth of its entry array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worksheet/app/window_list.h"

namespace {

// Windows are only compared, never reached: distinct addresses stand for them.
char slots[40];
ZAppDocumentWindow* W(int n) { return reinterpret_cast<ZAppDocumentWindow*>(&slots[n]); }

struct Step {
  char op;  // 'a' add, 'r' remove
  int window;
  const char* name;
  int kind;
};
struct Entry {
  int window;
  std::string name;
  int kind;
};
struct Lookup {
  const char* name;
  int kind;
  int window;  // -1: none
};
struct Case {
  const char* what;
  std::vector<Step> steps;
  std::vector<Entry> entries;
  std::vector<Lookup> lookups;
};

const Case cases[] = {
    // Adding removes the old entry (the last moves into its place) and appends the new one.
    {"a window added again keeps one entry, with the new name and kind",
     {{'a', 1, "/w/a.oxw", 1}, {'a', 2, "Help x", 2}, {'a', 1, "/w/b.oxw", 0}},
     {{2, "Help x", 2}, {1, "/w/b.oxw", 0}},
     {{"/w/a.oxw", 1, -1}, {"/w/b.oxw", 0, 1}}},
    {"removing the first of three moves the third into its place",
     {{'a', 1, "one", 1}, {'a', 2, "two", 1}, {'a', 3, "three", 1}, {'r', 1, "", 0}},
     {{3, "three", 1}, {2, "two", 1}},
     {{"one", 1, -1}, {"three", 1, 3}}},
    {"removing a window that is not registered changes nothing",
     {{'a', 1, "one", 1}, {'a', 2, "two", 2}, {'r', 7, "", 0}},
     {{1, "one", 1}, {2, "two", 2}},
     {}},
    {"the right name under another kind, or in another case, is not found",
     {{'a', 1, "/w/Sheet.oxw", 1}, {'a', 2, "plot", 2}},
     {{1, "/w/Sheet.oxw", 1}, {2, "plot", 2}},
     {{"/w/Sheet.oxw", 2, -1}, {"/w/sheet.oxw", 1, -1}, {"Plot", 2, -1}, {"plot", 2, 2}, {"/w/Sheet.oxw", 1, 1}}},
    {"of two windows under one name and kind the lower index is found",
     {{'a', 4, "same", 2}, {'a', 5, "same", 2}},
     {{4, "same", 2}, {5, "same", 2}},
     {{"same", 2, 4}}},
    {"a plain document registers with an empty name",
     {{'a', 6, "", 0}},
     {{6, "", 0}},
     {{"", 0, 6}, {"", 1, -1}}},
};

TEST(WindowList, Cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZWindowList list;
    for (const Step& step : c.steps) {
      if (step.op == 'a')
        list.Add(W(step.window), ZString(step.name), step.kind);
      else
        list.Remove(W(step.window));
    }
    ASSERT_EQ(list.Count(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.Entry(i).window, W(c.entries[i].window)) << "entry " << i;
      EXPECT_EQ(std::string(list.Entry(i).name.Chars()), c.entries[i].name) << "entry " << i;
      EXPECT_EQ(list.Entry(i).kind, c.entries[i].kind) << "entry " << i;
    }
    for (const Lookup& lookup : c.lookups)
      EXPECT_EQ(list.Find(ZString(lookup.name), lookup.kind), lookup.window < 0 ? nullptr : W(lookup.window))
          << lookup.name << " kind " << lookup.kind;
  }
}

TEST(WindowList, The33rdEntryGrowsTheArrayTo64) {
  ZWindowList list;
  EXPECT_EQ(list.Capacity(), 0);
  for (int i = 0; i < 32; ++i) list.Add(W(i), ZString(std::to_string(i).c_str()), 1);
  EXPECT_EQ(list.Capacity(), 32);
  list.Add(W(32), ZString("32"), 1);
  EXPECT_EQ(list.Capacity(), 64);
  ASSERT_EQ(list.Count(), 33);
  // The entries before the growth came along.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(list.Find(ZString(std::to_string(i).c_str()), 1), W(i));
}

}  // namespace

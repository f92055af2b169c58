// The hardcopy menu's devicelist and the file names the dialog proposes and takes, without a
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/limits.h"
#include "x11plot/x11_hardcopy.h"

namespace {

struct Device {
  std::string name, options;
  bool operator==(const Device&) const = default;
};

std::vector<Device> parse(const char* list) {
  Arena* arena = arena_create(PLOT_ARENA_ALIGNED, "x11-window");
  int count = 0;
  HardcopyEntry* entries = x11_parse_devicelist(arena, list, &count);
  std::vector<Device> devices;
  for (int k = 0; k < count; ++k) devices.push_back({entries[k].device, entries[k].options});
  arena_destroy(arena);
  return devices;
}

std::string proposal(const X11Hardcopy& h, const char* device) {
  char name[X11_BASE_NAME_BYTES + 32];
  x11_proposed_name(h.base_name, device, name, sizeof name);
  return name;
}

}  // namespace

TEST(X11Devicelist, QuotedOptionsKeepTheirCommaAndLoseTheirQuotes) {
  struct Case {
    const char* list;
    std::vector<Device> devices;
  };
  const Case cases[] = {
      {"ps,gif,hpgl-\"laserjet, landscape\"",
       {{"ps", ""}, {"gif", ""}, {"hpgl", "laserjet, landscape"}}},
      {"  cps-colour", {{"cps", "colour"}}},
      // An unterminated quote runs to the end of the list.
      {"hpgl-\"laserjet, landscape,ps", {{"hpgl", "laserjet, landscape,ps"}}},
      // Only the first hyphen ends the device name.
      {"gif-width=2-3", {{"gif", "width=2-3"}}},
      // Entries without a device name give no button.
      {"ps,,-x,gif,", {{"ps", ""}, {"gif", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.list), c.devices) << c.list;
}

TEST(X11HardcopyNames, TheNextProposalKeepsTheNameTheUserTyped) {
  X11Hardcopy h{};
  x11_set_base_name(&h, X11_FIRST_BASE_NAME);
  EXPECT_EQ(proposal(h, "cps"), "plotoutfile.ps");
  EXPECT_EQ(proposal(h, "hpgl"), "plotoutfile.hpgl");
  x11_set_base_name(&h, "graph.eps");
  EXPECT_EQ(proposal(h, "gif"), "graph.gif");
  x11_set_base_name(&h, "plots.v2/graph");  // a dot of a directory is no extension
  EXPECT_EQ(proposal(h, "ps"), "plots.v2/graph.ps");
  x11_set_base_name(&h, "a.b.c");
  EXPECT_EQ(proposal(h, "ps"), "a.b.ps");
}

TEST(X11HardcopyNames, TheFileIsTheFirstWordOfTheDialogText) {
  char name[X11_FILE_NAME_MAX + 1];
  ASSERT_TRUE(x11_dialog_file_name("   graph.ps second.ps", name, sizeof name));
  EXPECT_STREQ(name, "graph.ps");
  EXPECT_FALSE(x11_dialog_file_name("    ", name, sizeof name));
  std::string longest(X11_FILE_NAME_MAX, 'a');
  ASSERT_TRUE(x11_dialog_file_name(longest.c_str(), name, sizeof name));
  EXPECT_EQ(name, longest);
  // A longer name would be cut to that of some other file.
  EXPECT_FALSE(x11_dialog_file_name((longest + "b").c_str(), name, sizeof name));
}

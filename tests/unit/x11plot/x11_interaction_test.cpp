// The X11 window's interaction arithmetic that needs no server: animation speed, rotation
// angles, and which option-menu rows a plot gets.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plot/fixed_options.h"
#include "x11plot/x11_state.h"

namespace {

TEST(X11AnimationSpeed, FasterStepsDownToZeroAndStaysThere) {
  int delay = 4;
  for (int expected : {3, 2, 1, 0, 0}) {
    delay = x11_faster_delay(delay);
    EXPECT_EQ(delay, expected);
  }
  EXPECT_EQ(x11_faster_delay(100), 80);
}

TEST(X11AnimationSpeed, SlowerAddsAtLeastOne) {
  int delay = 0;
  for (int expected : {1, 2, 3, 4, 5, 6}) {
    delay = x11_slower_delay(delay);
    EXPECT_EQ(delay, expected);
  }
  EXPECT_EQ(x11_slower_delay(100), 120);
}

TEST(X11Rotation, AnglesRoundHalvesAwayFromZeroAndWrapOnce) {
  struct Case {
    double angle;
    int pixels, extent, expected;
  } cases[] = {
      {170, -50, 450, -170},  // 170 + 20 passes 180
      {-170, 50, 450, 170},   // -170 - 20 passes -180
      {0, -500, 500, 180},    // the whole width to the left adds half a turn, not wrapped
      {90, -500, 500, -90},   // and wrapped
      {45, 1, 500, 45},       // one pixel on a wide canvas rounds away
      {0, 5, 360, -3},        // -2.5 rounds away from zero
      {0, -5, 360, 3},        // 2.5 likewise
      {10, 0, 0, 10},         // no extent, no turn
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x11_turned_angle(c.angle, c.pixels, c.extent), c.expected)
        << c.angle << " by " << c.pixels << " of " << c.extent;
  }
}

// A plot of one frame whose one object sets the options given as fixed bits.
struct Plot {
  PlotRecord record{};
  PlotFrame frame{};
  PlotObject object{};
  PlotColour colour{};
  Plot(int dimension, std::int32_t colour_kind) {
    record.dimension = dimension;
    record.first_frame = record.last_frame = &frame;
    frame.first_object = frame.last_object = &object;
    colour.kind = colour_kind;
    record.options.object.colour = &colour;
  }
};

std::set<std::string> rows_of(const Plot& plot, bool animation, std::uint32_t fixed) {
  std::set<std::string> names;
  for (const X11MenuRow& row : x11_menu_rows) {
    if (row.kind == X11RowKind::separator) continue;
    if (x11_menu_row_exists(row, plot.record.dimension == 2, animation, fixed, &plot.record)) {
      names.insert(row.name);
    }
  }
  return names;
}

TEST(X11OptionMenus, WindowsOfEachDimensionGetTheirRows) {
  Plot two_d(2, PLOT_COLOUR_NONE);
  std::set<std::string> rows = rows_of(two_d, false, 0);
  EXPECT_TRUE(rows.count("stylepatch") && rows.count("styleline") && rows.count("axesboxed"));
  EXPECT_TRUE(rows.count("constrained") && rows.count("widthmenu") && rows.count("dash7"));
  for (const char* absent : {"stylehidden", "gridmenu", "gridfull", "colourz", "lightnone",
                             "orthogonal", "perspective", "uniform"}) {
    EXPECT_EQ(rows.count(absent), 0u) << absent;
  }
  Plot three_d(3, PLOT_COLOUR_XYZ);
  rows = rows_of(three_d, true, 0);
  for (const char* present : {"stylehidden", "gridmenu", "colourz", "light4", "perspectivenear",
                              "uniform", "nonuniform"}) {
    EXPECT_EQ(rows.count(present), 1u) << present;
  }
  EXPECT_EQ(rows.count("colouruser"), 0u);
  EXPECT_EQ(rows.count("lightuser"), 0u);
}

TEST(X11OptionMenus, UserColourAndLightRowsOnlyForPlotsThatBringTheirOwn) {
  Plot plot(3, PLOT_COLOUR_RGB);
  PlotLight ambient{};
  plot.record.options.ambient_light = &ambient;
  std::set<std::string> rows = rows_of(plot, false, 0);
  EXPECT_EQ(rows.count("colouruser"), 1u);
  EXPECT_EQ(rows.count("lightuser"), 1u);
}

TEST(X11OptionMenus, FixedOptionsLeaveTheirRowsOut) {
  Plot plot(3, PLOT_COLOUR_XYZ);
  plot.object.options.style = PLOT_STYLE_LINE;
  plot.object.options.symbol = 2;
  plot.frame.options.axes_style = 2;
  std::uint32_t fixed = plot_fixed_options(&plot.record);
  std::set<std::string> rows = rows_of(plot, false, fixed);
  for (const char* absent : {"stylepatch", "stylepoint", "symbolcross", "symboldefault",
                             "axesboxed", "axesnone"}) {
    EXPECT_EQ(rows.count(absent), 0u) << absent;
  }
  // The symbol cascade stays, empty; the grid cascade exists while the grid is not fixed.
  EXPECT_EQ(rows.count("symbolmenu"), 1u);
  EXPECT_EQ(rows.count("gridmenu"), 1u);
  EXPECT_EQ(rows.count("widththin"), 1u);

  plot.object.options.grid_style = 1;
  PlotOrientation orientation{};
  plot.frame.options.orientation = &orientation;
  rows = rows_of(plot, false, plot_fixed_options(&plot.record));
  EXPECT_EQ(rows.count("gridmenu"), 0u);  // no cascade at all
  EXPECT_EQ(rows.count("gridfull"), 0u);
  EXPECT_EQ(rows.count("orthogonal"), 0u);
  EXPECT_EQ(rows.count("perspective"), 0u);
  EXPECT_EQ(rows.count("constrained"), 1u);  // scaling is not fixed by the projection
}

}  // namespace

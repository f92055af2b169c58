// Options fixed by a plot: set in every frame, by the frame or by all its objects.
#include <gtest/gtest.h>

#include "plot/fixed_options.h"
#include "plot_fixture.h"

namespace {

using plot_test::PlotBuilder;

// With no object to leave an option open, every bit is set, even though nothing was given a value.
TEST(FixedOptions, AFrameWithoutObjectsOrAPlotWithoutFramesFixesEverything) {
  PlotBuilder empty;
  EXPECT_EQ(plot_fixed_options(empty.plot), PLOT_FIXED_ALL);
  PlotBuilder b;
  b.frame();
  EXPECT_EQ(plot_fixed_options(b.plot), PLOT_FIXED_ALL);
}

TEST(FixedOptions, AnObjectOptionIsFixedOnlyWhenEveryFrameSetsIt) {
  PlotBuilder b;
  b.frame();
  b.grid(2, 2)->options.style = PLOT_STYLE_PATCH;
  std::uint32_t one_frame = plot_fixed_options(b.plot);
  EXPECT_EQ(one_frame & PLOT_FIXED_STYLE, PLOT_FIXED_STYLE);
  EXPECT_EQ(one_frame & PLOT_FIXED_AXESSTYLE, 0u);
  // The second frame's object leaves its style unset, which is enough to clear the bit the first
  // frame alone had earned.
  b.frame();
  b.grid(2, 2);
  EXPECT_EQ(plot_fixed_options(b.plot) & PLOT_FIXED_STYLE, 0u);
}

TEST(FixedOptions, FrameOptionsFixWhateverTheObjectsSay) {
  PlotBuilder b;
  PlotFrame* f = b.frame();
  b.grid(2, 2);
  f->options.axes_style = 2;
  f->options.orientation = b.make<PlotOrientation>();
  f->options.object.line_style = 3;
  std::uint32_t mask = plot_fixed_options(b.plot);
  // Compares the whole mask, so no other option may count as fixed; the object sets none of the
  // three itself.
  EXPECT_EQ(mask, PLOT_FIXED_AXESSTYLE | PLOT_FIXED_PROJECTION | PLOT_FIXED_LINESTYLE);
  // A colour counts only with a kind.
  PlotBuilder c;
  c.frame();
  c.grid(2, 2)->options.colour = c.colour(PLOT_COLOUR_DEFAULT);
  // The first object's colour has the default kind and counts as unset, so this RGB colour alone
  // does not fix the option for the frame.
  c.grid(2, 2)->options.colour = c.colour(PLOT_COLOUR_RGB, {1, 0, 0});
  EXPECT_EQ(plot_fixed_options(c.plot) & PLOT_FIXED_COLOUR, 0u);
}

}  // namespace

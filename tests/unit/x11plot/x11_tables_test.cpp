// The X11 window's arithmetic that needs no server: window mapping, line styles, text placement,
// font names and the colour tables of the visual classes.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "plot/limits.h"
#include "x11plot/x11_state.h"

namespace {

struct Mapping {
  double ox, oy, sx, sy;
};

// Collects the four results of x11_mapping. A coordinate v becomes the pixel (v + o) * s: the
// offset is added before scaling, so it is in plot units.
Mapping map(double xmin, double ymin, double xmax, double ymax, int w, int h, bool constrained) {
  Mapping m{};
  x11_mapping(xmin, ymin, xmax, ymax, w, h, constrained, &m.ox, &m.oy, &m.sx, &m.sy);
  return m;
}

TEST(X11Mapping, TheBoxFillsNinetyPercentCentred) {
  Mapping m = map(0, 0, 10, 1, 500, 400, false);
  // 90 % of 500 pixels over a width of 10 gives 45. In y, 90 % of 400 over a height of 1 gives
  // 360, negative because window rows count downward.
  EXPECT_DOUBLE_EQ(m.sx, 45);
  EXPECT_DOUBLE_EQ(m.sy, -360);
  EXPECT_DOUBLE_EQ((0 + m.ox) * m.sx, 25);    // left edge at 5 %
  EXPECT_DOUBLE_EQ((10 + m.ox) * m.sx, 475);  // right edge at 95 %
  EXPECT_DOUBLE_EQ((1 + m.oy) * m.sy, 20);    // top edge, y downward
  EXPECT_DOUBLE_EQ((0 + m.oy) * m.sy, 380);
}

TEST(X11Mapping, ConstrainedScalingTakesTheSmallerScaleAndCentresTheOtherWay) {
  Mapping m = map(0, 0, 10, 1, 500, 500, true);
  // Height alone would allow a scale of 450, but the width's 45 is smaller and applies to both
  // axes. The box is then 45 pixels high.
  EXPECT_DOUBLE_EQ(m.sx, 45);
  EXPECT_DOUBLE_EQ(m.sy, -45);
  // The mean of the bottom and top edges is the box's middle, which must be half of 500.
  EXPECT_DOUBLE_EQ(((0 + m.oy) * m.sy + (1 + m.oy) * m.sy) / 2, 250);
}

TEST(X11Mapping, AFlatBoxKeepsUnitScaleAndIsCentred) {
  // Both y limits are 2, so there is no height to divide by. The scale stays at -1 and the offset
  // becomes -252: (2 - 252) * -1 = 250.
  Mapping m = map(0, 2, 4, 2, 500, 500, false);
  EXPECT_DOUBLE_EQ(m.sy, -1);
  EXPECT_DOUBLE_EQ((2 + m.oy) * m.sy, 250);
}

TEST(X11LineStyle, StylesAboveSevenFoldIntoTheSixDashPatterns) {
  EXPECT_EQ(x11_fold_line_style(1), 1);
  EXPECT_EQ(x11_fold_line_style(2), 2);
  EXPECT_EQ(x11_fold_line_style(7), 7);
  // Folding goes in steps of six back into 2 to 7, so 8 becomes 2 and 13 becomes 7. Style 1 stays
  // out of the cycle.
  EXPECT_EQ(x11_fold_line_style(8), 2);
  EXPECT_EQ(x11_fold_line_style(13), 7);
  EXPECT_EQ(x11_dash_list(1), nullptr);
  const char expected[6][2] = {{5, 5}, {5, 2}, {2, 5}, {8, 3}, {10, 4}, {1, 4}};
  for (int style = 2; style <= 7; ++style) {
    EXPECT_EQ(x11_dash_list(style)[0], expected[style - 2][0]) << style;
    EXPECT_EQ(x11_dash_list(style)[1], expected[style - 2][1]) << style;
  }
  // Compares the pointers, not the bytes: a folded style yields the very same list.
  EXPECT_EQ(x11_dash_list(x11_fold_line_style(8)), x11_dash_list(2));
}

TEST(X11Text, AlignmentAndThePullBackInsideTheCanvas) {
  struct Case {
    int alignment, px, py, want_x, want_y;
  } cases[] = {
      {0, 100, 100, 80, 105},                                       // centred on the anchor
      {PLOT_ALIGN_ENDS, 100, 100, 60, 105},                         // ends at the anchor
      {PLOT_ALIGN_STARTS | PLOT_ALIGN_BELOW, 100, 100, 101, 110},
      {PLOT_ALIGN_ABOVE, 100, 100, 80, 97},
      {PLOT_ALIGN_ENDS | PLOT_ALIGN_BELOW, 500, 500, 460, 497},     // lower right corner
      {PLOT_ALIGN_STARTS, 490, 100, 460, 105},                      // past the right edge
  };
  // The text is 40 wide with ascent 10 and descent 3. Centring gives x = 100 - 20 and y = 100 + 10
  // / 2. In the corner case the baseline would be 510 and is pulled up to 500 - 3 = 497. The last
  // case would start at 491 and is pulled left to 500 - 40 = 460.
  for (const Case& c : cases) {
    // x11_place_text overwrites the anchor with the text's position, so it works on copies.
    int px = c.px, py = c.py;
    x11_place_text(c.alignment, 40, 10, 3, 500, 500, &px, &py);
    EXPECT_EQ(px, c.want_x) << c.alignment;
    EXPECT_EQ(py, c.want_y) << c.alignment;
  }
}

TEST(X11Fonts, NamesFromFamilyStyleAndSize) {
  struct Case {
    const char* family;
    const char* style;
    int size;
    const char* name;
  } cases[] = {
      {"times", "roman", 10, "-*-times-medium-r-*-*-*-100-*-*-*-*-*-*"},
      {"times", "bolditalic", 12, "-*-times-bold-i-*-*-*-120-*-*-*-*-*-*"},
      {"times", "oblique", 12, "-*-times-*-*-*-120-*-*-*-*-*-*"},
      {"helvetica", "", 14, "-*-helvetica-medium-r-*-*-*-140-*-*-*-*-*-*"},
      {"helvetica", "boldoblique", 8, "-*-helvetica-bold-o-*-*-*-80-*-*-*-*-*-*"},
      {"helvetica", "italic", 8, "-*-times-*-*-*-80-*-*-*-*-*-*"},
      {"courier", "oblique", 10, "-*-courier-medium-o-*-*-*-100-*-*-*-*-*-*"},
      {"symbol", "anything", 18, "-*-symbol-*-*-*-*-*-180-*-*-*-*-*-*"},
      {"palatino", "roman", 10, "-*-times-*-*-*-100-*-*-*-*-*-*"},
  };
  // The size appears in tenths of a point, 10 as 100. A style the family lacks turns weight and
  // slant into wildcards, and for helvetica also changes the family to times, as an unknown family
  // does.
  for (const Case& c : cases) {
    PlotFont font{const_cast<char*>(c.family), const_cast<char*>(c.style), c.size};
    char buffer[128];
    int n = x11_font_name(buffer, sizeof buffer, &font);
    EXPECT_EQ(std::string(buffer), c.name);
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(n, static_cast<int>(std::string(c.name).size()));
  }
}

TEST(X11Colour, TrueColourTakesEachChannelFromTheGreyRamp) {
  unsigned long levels[256];
  // Entry i holds i in all three channels, so masking three entries rebuilds the colour: 0x12,
  // 0x34 and 0x56 give 0x123456.
  for (unsigned long i = 0; i < 256; ++i) levels[i] = i << 16 | i << 8 | i;
  EXPECT_EQ(x11_truecolor_pixel(levels, 0xff0000, 0xff00, 0xff, 0xff0000), 0xff0000ul);
  EXPECT_EQ(x11_truecolor_pixel(levels, 0xff0000, 0xff00, 0xff, 0x123456), 0x123456ul);
  // A 16-bit screen: the ramp's pixels carry the masks' bits.
  for (unsigned long i = 0; i < 256; ++i) levels[i] = (i >> 3) << 11 | (i >> 2) << 5 | i >> 3;
  // Entry 255 is 0xffff here, and the red mask keeps 0xf800 of it.
  EXPECT_EQ(x11_truecolor_pixel(levels, 0xf800, 0x07e0, 0x1f, 0xff0000), 0xf800ul);
}

TEST(X11Colour, GreyScaleRampAndLuminance) {
  EXPECT_EQ(x11_grey_index(0x000000, 256), 1);
  EXPECT_EQ(x11_grey_index(0xffffff, 256), 256);
  // Red weighs 30 of 100: 30 * 255 * 256 / 25600 is 76 in integers, and the index starts at 1, so
  // 77.
  EXPECT_EQ(x11_grey_index(0xff0000, 256), 30 * 255 * 256 / 25600 + 1);
  EXPECT_EQ(x11_grey_level(1, 256, false), 63 * 256);
  // 254 * 192 / 256 is 190, plus 63 makes 253. The factor 256 brings the level to X's 16-bit
  // range. With the flag set, as below, the index is used unscaled.
  EXPECT_EQ(x11_grey_level(254, 256, false), ((254 * 192) / 256 + 63) * 256);
  EXPECT_EQ(x11_grey_level(128, 256, true), 128 * 256);
}

TEST(X11Colour, PseudoColourCapacity) {
  // Not every cell is taken: 35 of 256 and 5 of 16 are left over, and a larger map is capped at
  // 256 colours.
  EXPECT_EQ(x11_pseudocolor_capacity(256), 221);
  EXPECT_EQ(x11_pseudocolor_capacity(16), 11);
  EXPECT_EQ(x11_pseudocolor_capacity(4096), 256);
}

TEST(X11Colour, MonochromeStipples) {
  for (int k = 0; k < X11_STIPPLES; ++k) {
    const unsigned char* rows = x11_stipple_rows(k);
    int bits = 0;
    for (int r = 0; r < 4; ++r) bits += std::popcount(static_cast<unsigned>(rows[r]));
    // Pattern k sets k sixteenths of its 64 pixels, which is 4 * k. The four rows counted hold
    // half of them.
    EXPECT_EQ(2 * bits, 4 * k) << k;  // rows 5-8 repeat rows 1-4
  }
  EXPECT_EQ(x11_mono_stipple(0xffffff, false), 1);  // white is never blank
  EXPECT_EQ(x11_mono_stipple(0x000000, false), 16);  // black is solid
  EXPECT_EQ(x11_mono_stipple(0x808080, false), 8);
  // With the flag set the range moves down by one, to 0 for white and 15 for black.
  EXPECT_EQ(x11_mono_stipple(0xffffff, true), 0);
  EXPECT_EQ(x11_mono_stipple(0x000000, true), 15);
}

}  // namespace

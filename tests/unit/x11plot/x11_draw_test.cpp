// The X11 list drawing without a server: the Xlib calls it makes are caught here, so the
// batching, line attributes, point symbols and font handling can be counted.
#include <gtest/gtest.h>

#include <vector>

#include "plot/limits.h"
#include "x11plot/x11_state.h"

namespace {

// Each stub below appends one entry per call, so a vector's length tells how often Xlib was called
// and its elements tell with what, in call order.
struct Calls {
  std::vector<int> segment_batches;
  std::vector<unsigned> line_widths;
  std::vector<int> line_kinds;
  std::vector<std::vector<char>> dashes;
  std::vector<int> point_counts;
  std::vector<Font> fonts;
  int strings = 0;
};
// Global because the stubs have Xlib's fixed signatures and no room for a context argument. The
// constructor of Window500 clears it.
Calls calls;

}  // namespace

// The test binary's definitions take the place of libX11's.
extern "C" {
int XDrawSegments(Display*, Drawable, GC, XSegment*, int n) {
  calls.segment_batches.push_back(n);
  return 0;
}
int XSetLineAttributes(Display*, GC, unsigned width, int kind, int, int) {
  calls.line_widths.push_back(width);
  calls.line_kinds.push_back(kind);
  return 0;
}
int XSetDashes(Display*, GC, int, const char* list, int n) {
  // The dash bytes are copied, as the caller's list need not outlive the call.
  calls.dashes.emplace_back(list, list + n);
  return 0;
}
int XDrawPoints(Display*, Drawable, GC, XPoint*, int n, int) {
  calls.point_counts.push_back(n);
  return 0;
}
int XSetFont(Display*, GC, Font font) {
  calls.fonts.push_back(font);
  return 0;
}
int XTextExtents(XFontStruct*, const char*, int, int* direction, int* ascent, int* descent,
                 XCharStruct* overall) {
  *direction = 0, *ascent = 5, *descent = 2;
  *overall = XCharStruct{};
  // Whatever the string, a text measures 10 wide, 5 above the baseline and 2 below, so no real
  // font is needed.
  overall->width = 10, overall->ascent = 5, overall->descent = 2;
  return 0;
}
int XDrawString(Display*, Drawable, GC, int, int, const char*, int) {
  ++calls.strings;
  return 0;
}
}

namespace {

void no_colour_change(X11PlotState*, GC, std::uint32_t) {}

// A 500 x 500 canvas whose window coordinates are its pixels.
struct Window500 {
  X11PlotState state{};
  PlotDevice device{};
  XFontStruct default_font{};
  XFontStruct plot_font{};
  X11Font fonts[1]{};
  std::vector<X11Line> lines;

  Window500() {
    calls = Calls{};
    state.width = state.height = 500;
    state.sx = state.sy = 1;
    state.set_foreground = no_colour_change;
    // No real width or style equals -1, so the first style request cannot match the cached one and
    // must reach Xlib.
    state.line_width = state.line_style = -1;
    state.text_font = X11_NO_FONT;
    // Made-up handles: they serve here because the stubs ignore their GC argument.
    state.drawing_gc = reinterpret_cast<GC>(1);
    state.foreground_gc = reinterpret_cast<GC>(2);
    // The two ids differ so that a test can read from calls.fonts which font was set: 3 is the
    // default, 7 the plot font.
    default_font.fid = 3;
    plot_font.fid = 7;
    // These pointers lead to members of this same object, so a copied Window500 would still refer
    // to the original's fonts.
    fonts[0].font = &plot_font;
    state.default_font = &default_font;
    state.fonts = fonts;
    state.font_count = 1;
    device.state = &state;
  }

  // Builds n linked lines, n at least 1, each running 10 pixels right and 10 down. The start x
  // cycles from 10 to 409, which keeps any count inside the canvas. The list belongs to the window
  // and is overwritten by the next call.
  X11Line* line_list(int n, std::uint32_t colour_of_last) {
    lines.assign(static_cast<std::size_t>(n), X11Line{});
    for (int k = 0; k < n; ++k) {
      lines[k] = {10.0 + k % 400, 10, 20.0 + k % 400, 20, 0x000000, nullptr};
      // Linking by address works because assign has already given the vector its final size.
      if (k > 0) lines[k - 1].next = &lines[k];
    }
    lines.back().colour = colour_of_last;
    return &lines[0];
  }
};

TEST(X11Draw, LinesGoOutInBatchesOf1023BrokenWhereColourOrStyleChanges) {
  {
    Window500 w;
    x11_draw_lines(&w.device, w.line_list(1024, 0x000000), nullptr);
    EXPECT_EQ(calls.segment_batches, (std::vector<int>{1023, 1}));
  }
  {
    Window500 w;
    x11_draw_lines(&w.device, w.line_list(3, 0xff0000), nullptr);
    EXPECT_EQ(calls.segment_batches, (std::vector<int>{2, 1}));
  }
  {
    Window500 w;
    // The style shares the colour word with the RGB value, so this is black with style 3, and only
    // the last line differs from its predecessors.
    std::uint32_t dashed = 3u << PLOT_LINE_STYLE_SHIFT;
    x11_draw_lines(&w.device, w.line_list(3, dashed), nullptr);
    EXPECT_EQ(calls.segment_batches, (std::vector<int>{2, 1}));
    EXPECT_EQ(calls.line_kinds, (std::vector<int>{LineSolid, LineOnOffDash}));
  }
  {
    // Culled: both ends beyond the same edge of the clip rectangle.
    Window500 w;
    // The five lines lie between 10 and 24 in x and 10 and 20 in y, short of 300 both ways, so not
    // even an empty batch is sent.
    X11Clip clip{300, 450, 300, 450};
    x11_draw_axis_lines(&w.device, w.line_list(5, 0x000000), &clip);
    EXPECT_EQ(calls.segment_batches, std::vector<int>{});
  }
}

TEST(X11Draw, LineAttributesFoldStylesAndWidenOnMonochrome) {
  Window500 w;
  // Style 8 folds to 2 and sets the dashes {5, 5}. The request for 2 then matches the cache, and
  // style 1 goes back to solid: three requests, two attribute calls, one dash list.
  x11_set_line_style(&w.state, w.state.drawing_gc, 0, 8);
  x11_set_line_style(&w.state, w.state.drawing_gc, 0, 2);  // the folded pair is cached
  x11_set_line_style(&w.state, w.state.drawing_gc, 0, 1);
  EXPECT_EQ(calls.line_kinds, (std::vector<int>{LineOnOffDash, LineSolid}));
  EXPECT_EQ(calls.dashes, (std::vector<std::vector<char>>{{5, 5}}));
  EXPECT_EQ(calls.line_widths, (std::vector<unsigned>{0, 0}));
  // Constructing this window clears the calls of the first, so the width checked below is the
  // monochrome one alone.
  Window500 mono;
  mono.state.monochrome = true;
  x11_set_line_style(&mono.state, mono.state.drawing_gc, 0, 1);
  EXPECT_EQ(calls.line_widths, std::vector<unsigned>{2});
}

TEST(X11Draw, PointSymbols) {
  struct Case {
    std::uint32_t symbol;
    int pixels;
  } cases[] = {{0, 9}, {1, 9}, {2, 8}, {3, 16}, {4, 12}, {5, 1}, {9, 9}};
  for (const Case& c : cases) {
    Window500 w;
    X11Point point{100, 100, c.symbol << PLOT_THICKNESS_SHIFT, nullptr};
    x11_draw_points(&w.device, &point, nullptr);
    // The one-element vector also demands that the whole symbol goes out in a single XDrawPoints
    // call.
    EXPECT_EQ(calls.point_counts, std::vector<int>{c.pixels}) << c.symbol;
  }
}

TEST(X11Draw, AnAxisTextSkippedByTheClipLeavesTheDefaultFontSet) {
  Window500 w;
  char text[] = "label";
  X11Text axis{10, 10, 0, 0, 1, text, nullptr};
  X11Clip clip{300, 450, 300, 450};
  x11_draw_axis_texts(&w.device, &axis, &clip);
  EXPECT_EQ(calls.strings, 0);
  // Font 7 is set before the clip test drops the text, and 3 must be put back even though nothing
  // was drawn.
  EXPECT_EQ(calls.fonts, (std::vector<Font>{7, 3}));
  // Plot texts change the drawing GC's font only when the index changes.
  calls = Calls{};
  X11Text second{20, 20, 0, 0, 1, text, nullptr};
  X11Text first{10, 10, 0, 0, 1, text, &second};
  // Both texts use the same font, so two strings need one XSetFont.
  x11_draw_texts(&w.device, &first, nullptr);
  EXPECT_EQ(calls.strings, 2);
  EXPECT_EQ(calls.fonts, std::vector<Font>{7});
}

}  // namespace

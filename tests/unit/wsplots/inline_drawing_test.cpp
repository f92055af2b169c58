// The plot view's drawing on a recording device: lines merged into polylines (either direction,
// by colour, at most 1024 points), the pen cache and its styles, monochrome, tick lengthening,
// texts clipped to the plot area by whole characters, and the title cut or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_device.h"
#include "worksheet/plots/inline_plot.h"

namespace {

// A view over a 100 x 100 plot area at origin (0, 0) with the unit scale, so a core point
// (x, y) is the pixel (x, 100 - y); it draws on a TestDevice.
class DrawingPlot : public ZInlinePlot {
 public:
  // The device is borrowed: the tests declare it before the plot, so that it outlives the view
  // drawing on it.
  explicit DrawingPlot(TestDevice* device) : ZInlinePlot(nullptr, nullptr, Dag{}, 1) {
    output_ = device;
    ZAbstPlot::width_ = ZAbstPlot::height_ = 100;
  }
  void SetMonochrome(bool on) { monochrome_ = on; }
  void SetPreview(bool on) { state_ = on ? PLOT_PREVIEW_SHOWN : 0; }
  void SetTitle(char* title) { titleFrame_.options.title = title; }
  const PlotFrame* Frame() const { return &titleFrame_; }
  void SetSize(int width, int height) {
    ZAbstPlot::width_ = width;
    ZAbstPlot::height_ = height;
  }

 private:
  PlotFrame titleFrame_{};
};

// Rows count downwards from the top, as in the expected log; lineList turns them into core
// coordinates.
struct Segment {
  double x1, y1, x2, y2;  // in pixels: columns and rows
  std::uint32_t colour;
};

// Linked line records for the segments, in core coordinates of the unit scale.
std::vector<ZPlotLineRecord> lineList(const std::vector<Segment>& segments) {
  // Sized once and never grown, because the records point at each other inside this buffer.
  // Returning the vector keeps the buffer, so the links stay valid; a copy of the vector would
  // still point into the first one.
  std::vector<ZPlotLineRecord> records(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    // The view maps core y to row 100 - y, so the flip here cancels out: row 20 is stored as 80
    // and drawn at row 20.
    records[i] = ZPlotLineRecord{s.x1, 100 - s.y1, s.x2, 100 - s.y2, s.colour,
                                 i + 1 < segments.size() ? &records[i + 1] : nullptr};
  }
  return records;
}

// Keeps the drawing and pen entries in their order and drops other device calls. With a start
// position of 0, rfind can match only at the beginning of a line, so "line " does not pick up
// "polyline ".
std::vector<std::string> drawnOnly(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind("line ", 0) == 0 || line.rfind("polyline ", 0) == 0 || line.rfind("pen ", 0) == 0 ||
        line.rfind("text ", 0) == 0 || line.rfind("polygon ", 0) == 0 || line.rfind("pixel ", 0) == 0)
      out.push_back(line);
  return out;
}

std::string traceOf(const std::vector<std::string>& log) {
  std::string out;
  for (const std::string& line : drawnOnly(log)) out += line + "\n";
  return out;
}

TEST(InlineDrawing, LineListsJoinIntoPolylines) {
  constexpr std::uint32_t RED = 0xff0000, BLUE = 0x0000ff;
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    std::vector<std::string> drawn;
  };
  // A record joins when either of its ends meets the last point so far; in the reversed case
  // (2,0)-(1,1) meets (1,1) and adds (2,0). A lone record followed by another is drawn as a line,
  // while whatever is pending at the end of the list goes out as a polyline, even with two points.
  const std::vector<Case> cases = {
      {"two joined, then another colour",
       {{0, 0, 1, 1, RED}, {1, 1, 2, 0, RED}, {5, 5, 6, 6, BLUE}},
       {"pen ff0000/0 w0 s1 c0", "polyline 3: 0,0 1,1 2,0", "pen 0000ff/0 w0 s1 c0", "polyline 2: 5,5 6,6"}},
      {"the second record joined reversed",
       {{0, 0, 1, 1, RED}, {2, 0, 1, 1, RED}},
       {"pen ff0000/0 w0 s1 c0", "polyline 3: 0,0 1,1 2,0"}},
      {"an isolated record is a single line, the last one a polyline of two",
       {{0, 0, 1, 1, RED}, {7, 7, 8, 8, RED}},
       {"pen ff0000/0 w0 s1 c0", "line 0,0 1,1 w0", "polyline 2: 7,7 8,8"}},
      {"a joined record of another colour starts afresh",
       {{0, 0, 1, 1, RED}, {1, 1, 2, 2, BLUE}},
       {"pen ff0000/0 w0 s1 c0", "line 0,0 1,1 w0", "pen 0000ff/0 w0 s1 c0", "polyline 2: 1,1 2,2"}},
  };
  for (const Case& c : cases) {
    // A new device and plot for each case: a pen cached from the case before would suppress the
    // "pen" entry that is expected first.
    TestDevice device(nullptr);
    DrawingPlot plot(&device);
    std::vector<ZPlotLineRecord> records = lineList(c.segments);
    plot.DrawLineList(plot.GetPlotDevice(), records.data());
    EXPECT_EQ(drawnOnly(device.log), c.drawn) << c.name;
  }
}

TEST(InlineDrawing, PolylinesHoldAtMost1024Points) {
  // A zigzag of 1100 joined records through 1101 distinct pixels.
  std::vector<Segment> segments;
  // Record i runs from (i, i % 2) to (i + 1, (i + 1) % 2), so each one starts where the last ended
  // and no two neighbouring points share a pixel.
  for (int i = 0; i < 1100; ++i) segments.push_back({double(i), double(i % 2), double(i + 1), double((i + 1) % 2), 0});
  TestDevice device(nullptr);
  DrawingPlot plot(&device);
  // The zigzag reaches column 1100, far beyond the default width of 100.
  plot.SetSize(2000, 100);
  std::vector<ZPlotLineRecord> records = lineList(segments);
  plot.DrawLineList(plot.GetPlotDevice(), records.data());
  std::vector<std::string> polylines;
  for (const std::string& line : device.log)
    if (line.rfind("polyline ", 0) == 0) polylines.push_back(line);
  // The first polyline takes points 0 to 1023. The second repeats point 1023 and runs to 1100,
  // which makes 78; together 1102, one more than the 1101 distinct points.
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(polylines[0].rfind("polyline 1024: 0,0 1,1 ", 0), 0u);
  // The next polyline starts at the last point of the first: no gap.
  EXPECT_EQ(polylines[1].rfind("polyline 78: 1023,1 1024,0 ", 0), 0u);
}

TEST(InlineDrawing, PenCacheStylesAndMonochrome) {
  struct Case {
    std::uint32_t colour;
    bool monochrome;
    const char* pen;
  };
  // The colour word also carries the pen: the low 24 bits are the colour, the style is shifted by
  // 25 and the width by 28. So 3u << 28 gives w3 and 4u << 25 gives s4, while style 0 comes out as
  // the solid s1.
  const Case cases[] = {
      {0x123456u | (2u << 25), false, "pen 123456/0 w0 s2 c0"},   // dotted
      {0x123456u | (4u << 25) | (3u << 28), false, "pen 123456/0 w3 s4 c0"},
      {0x123456u | (5u << 25), false, "pen 123456/0 w0 s1 c0"},   // styles 5-7 solid
      {0x123456u | (6u << 25), false, "pen 123456/0 w0 s1 c0"},
      {0x123456u | (7u << 25), false, "pen 123456/0 w0 s1 c0"},
      {0xff8000u, true, "pen 000000/0 w0 s1 c0"},
  };
  for (const Case& c : cases) {
    TestDevice device(nullptr);
    DrawingPlot plot(&device);
    plot.SetMonochrome(c.monochrome);
    plot.DrawLineColoured(0, 0, 5, 5, c.colour);
    plot.DrawLineColoured(5, 5, 9, 9, c.colour);  // the same pen: not set again
    const std::string pen = c.pen;
    // Takes the single digit after " w", since each line entry repeats the width of its pen.
    const std::string width = pen.substr(pen.find(" w") + 2, 1);
    EXPECT_EQ(traceOf(device.log), pen + "\nline 0,0 5,5 w" + width + "\nline 5,5 9,9 w" + width + "\n")
        << std::hex << c.colour;
  }
  // A monochrome fill is black too, and the contrast flag alone does not reset the pen.
  TestDevice device(nullptr);
  DrawingPlot plot(&device);
  plot.SetMonochrome(true);
  const ZPoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  plot.FillPolygon(3, triangle, 0x00ff00);
  // Green becomes black in monochrome, so this asks for the pen the polygon has already set, apart
  // from the last argument; no second pen entry appears.
  plot.SetPen(0x00ff00, 1, 1, 1);
  EXPECT_EQ(traceOf(device.log), "pen 000000/0 w1 s1 c0\npolygon 3: 0,0 4,0 0,4 000000/0\n");
}

TEST(InlineDrawing, ShortTicksAreLengthened) {
  TestDevice device(nullptr);
  DrawingPlot plot(&device);
  // Lengths of 0, 1 and 10 pixels. The first becomes a vertical tick of two pixels, from row 48 to
  // 50, the second is extended from column 11 to 12, and the third is long enough to stay.
  std::vector<ZPlotLineRecord> ticks = lineList({{10, 50, 10, 50, 0}, {10, 50, 11, 50, 0}, {20, 20, 20, 30, 0}});
  plot.DrawAxisLineList(plot.GetPlotDevice(), ticks.data());
  EXPECT_EQ(traceOf(device.log),
            "pen 000000/0 w1 s1 c1\nline 10,48 10,50 w1\nline 10,50 12,50 w1\nline 20,20 20,30 w1\n");
  // The rotation preview draws them as they are.
  TestDevice previewDevice(nullptr);
  DrawingPlot preview(&previewDevice);
  preview.SetPreview(true);
  // The same records serve again and come out at their given lengths, so lengthening in the first
  // call did not change them.
  preview.DrawAxisLineList(preview.GetPlotDevice(), ticks.data());
  EXPECT_EQ(traceOf(previewDevice.log),
            "pen 000000/0 w1 s1 c1\nline 10,50 10,50 w1\nline 10,50 11,50 w1\nline 20,20 20,30 w1\n");
}

TEST(InlineDrawing, TextsAreClippedByCharacters) {
  // TestDevice characters are 6 wide and 12 high; alignment 2|4 anchors the top left.
  struct Case {
    const char* name;
    double column;
    // With 2 the text starts at the column, with 1 it ends there, and with neither it is centred:
    // "abc" is 18 wide and ends at 50, so it starts at 32; "abcd" is 24 wide and starts at 50 - 12
    // = 38.
    int alignment;
    const char* text;
    const char* drawn;  // null: nothing
  };
  const Case cases[] = {
      {"inside", 10, 2 | 4, "abcdef", "text 10,20 \"abcdef\""},
      {"30 left of the area, 60 wide: the first 5 of 10 go", -30, 2 | 4, "abcdefghij", "text 0,20 \"fghij\""},
      {"starting at 76, 48 wide, in 100: half kept", 76, 2 | 4, "abcdefgh", "text 76,20 \"abcd\""},
      {"starting at 70, 42 wide: 5 of 7 kept", 70, 2 | 4, "abcdefg", "text 70,20 \"abcde\""},
      {"ending at the anchor", 50, 1 | 4, "abc", "text 32,20 \"abc\""},
      {"centred", 50, 4, "abcd", "text 38,20 \"abcd\""},
      {"wholly left", -100, 2 | 4, "abc", nullptr},
      {"wholly right", 120, 2 | 4, "abc", nullptr},
  };
  for (const Case& c : cases) {
    TestDevice device(nullptr);
    DrawingPlot plot(&device);
    char* text = const_cast<char*>(c.text);
    // A core y of 80 is pixel row 20, the row in each expected text.
    ZPlotTextRecord record{c.column, 80, 0xff0000, static_cast<std::int16_t>(c.alignment), 0, text, nullptr};
    plot.DrawTextList(plot.GetPlotDevice(), &record);
    std::vector<std::string> drawn = drawnOnly(device.log);
    if (c.drawn == nullptr) {
      EXPECT_TRUE(drawn.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u) << c.name;
    // Compares just the beginning of the entry, but the expected string includes the closing
    // quote, so a text with extra characters would still fail.
    EXPECT_EQ(drawn[0].substr(0, std::string(c.drawn).size()), c.drawn) << c.name;
  }
}

// Global because the hook is a plain function without a context argument; cleared before each case
// so that it holds that case's messages alone.
std::vector<std::string> statuses;
void recordStatus(const char* text) { statuses.emplace_back(text); }

TEST(InlineDrawing, TitlesAreCutOrRefused) {
  setPlotStatusHook(recordStatus);
  struct Case {
    int width, height;
    const char* title;
    const char* drawn;  // null: nothing
    bool tooHigh;
  };
  // "Plot" is 24 wide and centred: (100 - 24) / 2 = 38. The long title keeps 16 characters, 20 *
  // 100 / 120 rounded down, and starts at 0. A height of 10 is less than the 12 of a character, so
  // that title is refused with a message; an empty title is skipped silently.
  const Case cases[] = {
      {100, 100, "Plot", "text 38,0 \"Plot\"", false},
      {100, 100, "abcdefghijklmnopqrst", "text 0,0 \"abcdefghijklmnop\"", false},  // 120 wide: 20 * 100 / 120
      {100, 10, "Plot", nullptr, true},
      {100, 100, "", nullptr, false},
  };
  for (const Case& c : cases) {
    statuses.clear();
    TestDevice device(nullptr);
    DrawingPlot plot(&device);
    plot.SetSize(c.width, c.height);
    plot.SetTitle(const_cast<char*>(c.title));
    plot.DrawTitle(plot.Frame());
    std::vector<std::string> drawn = drawnOnly(device.log);
    if (c.drawn == nullptr) {
      EXPECT_TRUE(drawn.empty()) << c.title;
    } else {
      ASSERT_EQ(drawn.size(), 1u) << c.title;
      EXPECT_EQ(drawn[0].substr(0, std::string(c.drawn).size()), c.drawn) << c.title;
    }
    EXPECT_EQ(statuses, c.tooHigh ? std::vector<std::string>{"Title too high to fit in plot area."}
                                  : std::vector<std::string>{})
        << c.title;
  }
  // The hook outlasts the test, so it is taken out again to keep later drawing from writing into
  // statuses.
  setPlotStatusHook(nullptr);
}

TEST(InlineDrawing, PointsSetTheirSymbolPixels) {
  TestDevice device(nullptr);
  DrawingPlot plot(&device);
  // The code sits in the bits that hold the width of a line, hence w5 in the pen entry. Core y 90
  // is row 10.
  ZPlotPointRecord single{10, 90, 0x0000ffu | (5u << 28), nullptr};  // code 5: one pixel
  plot.DrawPointList(plot.GetPlotDevice(), &single);
  EXPECT_EQ(traceOf(device.log), "pen 0000ff/0 w5 s1 c0\npixel 10,10\n");
}

}  // namespace

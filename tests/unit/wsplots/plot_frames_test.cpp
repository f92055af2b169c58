// The plot view's frames and painting on recording devices: the frame table of still plots and
// animations, the plot area inside the handle border, the build's status texts, repainting and
// resizing from the recorded lists, printing a plot never shown, the devices a plot refuses, and
// the side a new plot takes in its paragraph.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kernel/parse/parser.h"
#include "tests/support/test_device.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/plots/inline_plot.h"
#include "worksheet/plots/plot_records.h"

namespace {

std::vector<std::string> statuses;
void keepStatus(const char* text) { statuses.emplace_back(text); }

class RecordedBoxes : public ZMessageBoxes {
 public:
  void ShowError(const char* text, void*) override { errors.emplace_back(text); }
  int AskQuery(const char*, int) override { return 1; }
  void ShowInfo(const char*) override {}
  void RingBell() override {}
  std::vector<std::string> errors;
};

// What the device was asked to draw, without the pen and font traffic.
std::vector<std::string> drawn(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    for (const char* kind : {"line ", "polyline ", "polygon ", "pixel ", "text "})
      if (line.rfind(kind, 0) == 0) out.push_back(line);
  return out;
}

// Every point of the drawn lines and polylines, as (x, y).
std::vector<std::pair<int, int>> linePoints(const std::vector<std::string>& log) {
  static const std::regex pair(R"((-?\d+),(-?\d+))");
  std::vector<std::pair<int, int>> out;
  for (const std::string& line : drawn(log)) {
    if (line.rfind("polyline ", 0) != 0 && line.rfind("line ", 0) != 0) continue;
    for (auto m = std::sregex_iterator(line.begin(), line.end(), pair); m != std::sregex_iterator(); ++m)
      out.emplace_back(std::stoi((*m)[1]), std::stoi((*m)[2]));
  }
  return out;
}

class InlineFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  void SetUp() override {
    statuses.clear();
    setPlotStatusHook(keepStatus);
    setMessageBoxes(&boxes_);
  }
  void TearDown() override {
    setPlotStatusHook(nullptr);
    setMessageBoxes(nullptr);
  }
  static std::unique_ptr<ZInlinePlot> Make(const char* text, int dimension, int inlineFlag = 1) {
    const Dag plot = parse_string(text, 1);
    EXPECT_TRUE(plot);
    Arena* arena = arena_create(ARENA_ALIGN8, "test-plot");
    PlotRecord* record = convertPlotQuietly(plot, dimension, arena);
    EXPECT_NE(record, nullptr) << text;
    if (record == nullptr) {
      arena_destroy(arena);
      return nullptr;
    }
    auto view = std::make_unique<ZInlinePlot>(record, arena, plot, inlineFlag);
    view->SetExtent(ZExtent{200, 150, 150});
    return view;
  }
  RecordedBoxes boxes_;
};

constexpr char DIAGONAL[] = "PLOT(CURVES([[0, 0], [1, 1]]), AXESSTYLE(NONE));";

TEST(InlineFrameSizes, ANewPlotTakesHalfItsParagraphWithinTheTextWidth) {
  struct Case {
    int paragraph, text, side;
  };
  for (const Case& c : {Case{700, 300, 285}, Case{700, 80, 75}, Case{400, 300, 200}, Case{600, 300, 300}})
    EXPECT_EQ(ZInlinePlot::DefaultSide(c.paragraph, c.text), c.side) << c.paragraph << " in " << c.text;
}

TEST_F(InlineFrames, AStillPlotIsBuiltOnceInsideTheHandleBorder) {
  auto view = Make(DIAGONAL, 2);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->FrameCount(), 1);
  EXPECT_TRUE(view->IsSized());
  EXPECT_EQ(view->AreaWidth(), 186);
  EXPECT_EQ(view->AreaHeight(), 136);

  TestDevice device(nullptr, DEVICE_WINDOW);
  view->DrawContent(&device, ZPoint{10, 20});
  EXPECT_EQ(statuses, (std::vector<std::string>{"Building plot frame.", ""}));
  EXPECT_FALSE(view->HasFailed());
  // The diagonal runs from the lower left to the upper right of the box's inner 80 %, which
  // lies 7 pixels inside the element.
  const auto points = linePoints(device.log);
  ASSERT_EQ(points.size(), 2u) << ::testing::PrintToString(device.log);
  const auto [x0, y0] = points[0];
  const auto [x1, y1] = points[1];
  EXPECT_NEAR(x0 + x1, 2 * 17 + 186, 2) << "centred across the area";
  EXPECT_NEAR(y0 + y1, 2 * 27 + 136, 2) << "centred down the area";
  EXPECT_TRUE(17 + 18 <= x0 && x0 < x1 && x1 <= 17 + 168) << x0 << " " << x1;
  EXPECT_TRUE(27 + 13 <= y1 && y1 < y0 && y0 <= 27 + 123) << y1 << " " << y0;
  EXPECT_NE(std::find(device.log.begin(), device.log.end(), "clip 17,27 186x136"), device.log.end());

  // A repaint draws the same lines from the lists: no second build.
  device.log.clear();
  statuses.clear();
  view->DrawContent(&device, ZPoint{10, 20});
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(linePoints(device.log), points);
}

TEST_F(InlineFrames, APlotInItsOwnWindowFillsTheBox) {
  auto view = Make(DIAGONAL, 2, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->AreaWidth(), 200);
  EXPECT_EQ(view->AreaHeight(), 150);
}

TEST_F(InlineFrames, AResizeRedrawsFromTheListsAtTheNewScale) {
  auto view = Make(DIAGONAL, 2);
  ASSERT_NE(view, nullptr);
  TestDevice device(nullptr, DEVICE_WINDOW);
  view->DrawContent(&device, ZPoint{0, 0});
  view->SetExtent(ZExtent{114, 114, 114});
  EXPECT_EQ(view->AreaWidth(), 100);
  device.log.clear();
  statuses.clear();
  view->DrawContent(&device, ZPoint{0, 0});
  EXPECT_EQ(statuses, (std::vector<std::string>{"Resizing frame 1 of 1", ""}));
  const auto points = linePoints(device.log);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].first + points[1].first, 2 * 7 + 100, 2);
  EXPECT_TRUE(points[1].first - points[0].first > 60 && points[1].first - points[0].first <= 80);
}

TEST_F(InlineFrames, AnAnimationGetsAFrameTableAndShowsItsFirstFrame) {
  auto view = Make(
      "PLOT(ANIMATE([CURVES([[0, 0], [1, 1]])], [CURVES([[0, 1], [1, 0]])], [CURVES([[0, 0], [1, 0]])]), "
      "AXESSTYLE(NONE));",
      2);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->FrameCount(), 3);
  TestDevice device(nullptr, DEVICE_WINDOW);
  view->DrawContent(&device, ZPoint{0, 0});
  EXPECT_EQ(statuses, (std::vector<std::string>{"Building frame 1 of 3", "Building frame 2 of 3",
                                                "Building frame 3 of 3", ""}));
  EXPECT_EQ(view->CurrentFrameIndex(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(view->FrameEntry(i)->lists.lines, nullptr) << i;
    // Frames of lines alone keep no picture: they are drawn from their lists when shown.
    EXPECT_EQ(view->FrameEntry(i)->image, nullptr) << i;
  }
  // Only the first frame reaches the device: the others are drawn when they are shown.
  const auto points = linePoints(device.log);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_LT(points[0].first, points[1].first);
  EXPECT_GT(points[0].second, points[1].second);
}

TEST_F(InlineFrames, ASurfaceIsBuiltThroughTheHiddenSweep) {
  auto view = Make("PLOT3D(POLYGONS([[0, 0, 0], [1, 0, 0], [1, 1, 1]], [[0, 0, 0], [0, 1, 1], [1, 1, 1]]));", 3);
  ASSERT_NE(view, nullptr);
  TestDevice device(nullptr, DEVICE_WINDOW);
  view->DrawContent(&device, ZPoint{0, 0});
  EXPECT_EQ(statuses, (std::vector<std::string>{"Building plot frame.", "All Frame(s) Completed.", ""}));
  int polygons = 0;
  for (const std::string& line : drawn(device.log)) polygons += line.rfind("polygon ", 0) == 0;
  EXPECT_GE(polygons, 2);
}

TEST_F(InlineFrames, APlotNeverShownIsBuiltOnThePrinter) {
  auto view = Make(DIAGONAL, 2);
  ASSERT_NE(view, nullptr);
  TestDevice printer(nullptr, DEVICE_POSTSCRIPT);
  view->DrawContent(&printer, ZPoint{0, 0});
  EXPECT_EQ(linePoints(printer.log).size(), 2u);
  EXPECT_TRUE(boxes_.errors.empty());
}

TEST_F(InlineFrames, OtherDevicesAreRefused) {
  auto view = Make(DIAGONAL, 2);
  ASSERT_NE(view, nullptr);
  TestDevice screen(nullptr, DEVICE_SCREEN);
  view->DrawContent(&screen, ZPoint{0, 0});
  EXPECT_EQ(boxes_.errors, (std::vector<std::string>{"Invalid view type! Aborting."}));
  EXPECT_TRUE(drawn(screen.log).empty());
  // The refusal leaves the plot to be built on a device it paints on.
  TestDevice window(nullptr, DEVICE_WINDOW);
  view->DrawContent(&window, ZPoint{0, 0});
  EXPECT_EQ(linePoints(window.log).size(), 2u);
}

}  // namespace

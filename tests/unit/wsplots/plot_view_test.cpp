// The plot views' base: its PlotDevice, the records its handlers keep, the scaling of the core's
// window box into pixels, the rotation by pointer and by step, the private copy of the plot
// structure, and a real plot rendered through it with no window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernel/plotconv/plotconv.h"
#include "plot/render.h"
#include "tests/unit/ws_arena_holds.h"
#include "worksheet/app/dag_storage.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/plots/abst_plot.h"

namespace {

// A view that keeps one frame's lists and records what it is asked to draw.
class RecordingPlot : public ZAbstPlot {
 public:
  // Sets up the five arenas listed here. The record, window and plot structure arenas, which the
  // tests also use, are left as the base class made them.
  RecordingPlot() {
    for (Arena* arena : {&imageArena_, &sceneArena_, &axesArena_, &colourArena_, &printArena_})
      arena_init(arena, ARENA_ALIGN8, "test-view");
    state_ = 0x9f;
  }

  // Stores the size alone; the scales and offsets change only when ComputeScaling is called
  // afterwards.
  void SetArea(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // Goes through the device's handler, as the plot core does, so the box takes the same path into
  // the view as in a real rendering.
  void SetWindow(double xmin, double xmax, double ymin, double ymax) {
    device_->set_window(device_, xmin, xmax, ymin, ymax);
  }
  void SetState(std::uint8_t state) { state_ = state; }
  void SetDrawNow(int which, bool on) { drawNow_[which] = on; }
  void SetPrinting(bool on) { printing_ = on; }
  // The pointer position from which RotateByPointer measures its movement.
  void SetLast(std::int16_t x, std::int16_t y) {
    lastX_ = x;
    lastY_ = y;
  }
  // A record of the dimension with an orientation block.
  void SetOrientation(double phi, double theta) {
    // Only the dimension and the orientation block are filled in, which is enough for the rotation
    // tests; a record meant for rendering comes from Convert.
    record_ = static_cast<PlotRecord*>(plot_alloc_bytes(&recordArena_, sizeof(PlotRecord)));
    record_->dimension = 3;
    record_->options.orientation =
        static_cast<PlotOrientation*>(plot_alloc_bytes(&recordArena_, sizeof(PlotOrientation)));
    *record_->options.orientation = PlotOrientation{phi, theta, 1};
  }
  double Phi() const { return record_->options.orientation->first_angle; }
  double Theta() const { return record_->options.orientation->second_angle; }
  // A converted plot in the view's own record arena.
  void Convert(Dag elements, int dimension) { record_ = plot_convert(elements, dimension, &recordArena_); }
  double XScale() const { return xScale_; }
  double YScale() const { return yScale_; }
  double XOffset() const { return xOffset_; }
  double YOffset() const { return yOffset_; }
  double WindowXmin() const { return windowXmin_; }
  double WindowXmax() const { return windowXmax_; }
  double WindowYmin() const { return windowYmin_; }
  double WindowYmax() const { return windowYmax_; }
  Arena* WindowArena() { return &windowArena_; }
  Arena* DagArena() { return &dagArena_; }

  void ApplyViewSize() override {}
  // Counted, so that a test can tell one display of the angles for each rotation from none at all.
  void ShowOrientation() override { ++orientationsShown; }
  void Update() override {}
  // The two builders only leave their name in the log. This shows which one Build chose, but it
  // also means that Build renders nothing here and a test must call plot_render itself.
  void BuildFrames2D() override { calls.push_back("build 2-D"); }
  void BuildFrames3D() override { calls.push_back("build 3-D"); }
  void ShowRotationPreview() override { calls.push_back("preview"); }
  void ShowCurrentFrame() override {}
  // A fixed measure that needs no font: 0.01 per character across and 0.02 up, so "abc" at 0.5
  // ends at 0.53.
  void StepFrame() override {}
  void PlayAnimation() override {}
  void StopAnimation() override {}
  void NextFrame() override {}
  void FasterAnimation() override {}
  void SlowerAnimation() override {}
  void OnTextExtent(PlotDevice*, double x, double y, const char* s, int, std::uint32_t, int, double* x1,
                    double* y1, double* x2, double* y2) override {
    *x1 = x;
    *y1 = y;
    *x2 = x + 0.01 * static_cast<double>(std::strlen(s));
    *y2 = y + 0.02;
  }
  // The single-record draws are logged in the order they arrive, while the list draws stay silent,
  // so the log holds just what was drawn at once.
  void DrawPoint(PlotDevice*, const ZPlotPointRecord* p) override { calls.push_back(Where("point", p->x, p->y)); }
  void DrawPointList(PlotDevice*, const ZPlotPointRecord*) override {}
  void DrawLine(PlotDevice*, const ZPlotLineRecord* l) override { calls.push_back(Where("line", l->x1, l->y1)); }
  void DrawLineList(PlotDevice*, const ZPlotLineRecord*) override {}
  void DrawPolygon(PlotDevice*, const ZPlotPolygonRecord* p) override {
    // Vertices holds x and y by turns, corner k at 2k and 2k + 1, so this logs the first corner.
    calls.push_back(Where("polygon", p->Vertices()[0], p->Vertices()[1]));
  }
  void DrawPolygonList(PlotDevice*, const ZPlotPolygonRecord*) override {}
  void DrawText(PlotDevice*, const ZPlotTextRecord* t) override { calls.push_back(std::string("text ") + t->text); }
  void DrawTextList(PlotDevice*, const ZPlotTextRecord*) override {}
  void DrawAxisLine(PlotDevice*, const ZPlotLineRecord*) override {}
  void DrawAxisLineList(PlotDevice*, const ZPlotLineRecord*) override {}
  void DrawAxisText(PlotDevice*, const ZPlotTextRecord*) override {}
  void DrawAxisTextList(PlotDevice*, const ZPlotTextRecord*) override {}

  // The tail must not be null, so the first record of a queue has to be set as head and tail
  // instead. Linking must also come before the tail moves on, or the record would be linked to
  // itself.
  void LinkPointAfterTail(ZPlotPointRecord* p) override { points.tail->next = p; }
  void LinkLineAfterTail(ZPlotLineRecord* l) override { lines.tail->next = l; }
  void LinkPolygonAfterTail(ZPlotPolygonRecord* p) override { polygons.tail->next = p; }
  void LinkTextAfterTail(ZPlotTextRecord* t) override { texts.tail->next = t; }
  void SetPointHead(ZPlotPointRecord* p) override { points.head = p; }
  void SetLineHead(ZPlotLineRecord* l) override { lines.head = l; }
  void SetPolygonHead(ZPlotPolygonRecord* p) override { polygons.head = p; }
  void SetTextHead(ZPlotTextRecord* t) override { texts.head = t; }
  // Axis texts, like axis lines, have a head but no tail. A new record therefore goes in front,
  // with its next pointing to the old head.
  void SetAxisTextHead(ZPlotTextRecord* t) override { axisTexts = t; }
  void SetPointTail(ZPlotPointRecord* p) override { points.tail = p; }
  void SetLineTail(ZPlotLineRecord* l) override { lines.tail = l; }
  void SetPolygonTail(ZPlotPolygonRecord* p) override { polygons.tail = p; }
  void SetTextTail(ZPlotTextRecord* t) override { texts.tail = t; }
  void SetAxisLineHead(ZPlotLineRecord* l) override { axisLines = l; }
  ZPlotPointRecord* PointTail() override { return points.tail; }
  ZPlotLineRecord* LineTail() override { return lines.tail; }
  ZPlotPolygonRecord* PolygonTail() override { return polygons.tail; }
  ZPlotTextRecord* TextTail() override { return texts.tail; }
  ZPlotLineRecord* AxisLineHead() override { return axisLines; }
  ZPlotTextRecord* AxisTextHead() override { return axisTexts; }

  // A scaling of 1 means constrained and 0 unset, and 2 is neither. The frame's own setting
  // decides, and the plot's counts only when the frame's is unset.
  bool FrameConstrained() override { return frameScaling == 1; }
  bool FrameScalingUnset() override { return frameScaling == 0; }
  bool PlotConstrained() override { return plotScaling == 1; }

  // Head and tail are both null while the queue is empty and both point to the same record when it
  // holds one. Nothing here frees the records.
  template <typename Record>
  struct Queue {
    Record* head = nullptr;
    Record* tail = nullptr;
  };
  Queue<ZPlotPointRecord> points;
  Queue<ZPlotLineRecord> lines;
  Queue<ZPlotPolygonRecord> polygons;
  Queue<ZPlotTextRecord> texts;
  ZPlotLineRecord* axisLines = nullptr;
  ZPlotTextRecord* axisTexts = nullptr;
  int frameScaling = 0;
  int plotScaling = 0;
  int orientationsShown = 0;
  std::vector<std::string> calls;

 private:
  // The %g format drops trailing zeros, so 0.25 and 0 are logged as "0.25,0". snprintf cuts a text
  // that would not fit the 64 bytes.
  static std::string Where(const char* what, double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g,%g", what, x, y);
    return text;
  }
};

// Follows next until null and collects x1 in list order, which shows at a glance whether records
// were queued or stacked.
template <typename Record>
std::vector<double> xsOf(const Record* r) {
  std::vector<double> xs;
  for (; r != nullptr; r = r->next) xs.push_back(r->x1);
  return xs;
}

TEST(PlotView, DeviceRecordForwardsToTheView) {
  RecordingPlot view;
  PlotDevice* device = view.GetPlotDevice();
  EXPECT_EQ(device->arena, view.WindowArena());
  EXPECT_EQ(device->background, 0xffffffu);
  // The handlers are plain functions that get the device as their first argument, and this pointer
  // leads them back to the view.
  EXPECT_EQ(device->state, &view);
  PlotDeviceBuffer none{};
  EXPECT_EQ(std::memcmp(&device->buffer, &none, sizeof none), 0) << "no buffering layer";
  // The frame-end word answers 1 whatever the core says; the window box is stored.
  EXPECT_EQ(device->frame_end(device, 0), 1);
  EXPECT_EQ(device->frame_end(device, 1), 1);
  // Four limits in the order xmin, xmax, ymin, ymax; 3 occurs once among them, so reading it back
  // as xmax rules out a swap.
  device->set_window(device, -2, 3, -1, 1);
  EXPECT_EQ(view.WindowXmax(), 3);
  EXPECT_EQ(device->abort_poll(device), 0);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  device->text_extent(device, 0.5, 0.5, "abc", 0, 0, 0, &x1, &y1, &x2, &y2);
  EXPECT_DOUBLE_EQ(x2, 0.53);
}

TEST(PlotView, RecordsAreQueuedOrStackedAndDrawnWhenAsked) {
  RecordingPlot view;
  PlotDevice* d = view.GetPlotDevice();
  // The flags work by kind of record. A set flag adds an immediate draw and does not replace the
  // listing, so both points must turn up in the log and in the queue.
  view.SetDrawNow(DRAW_NOW_POINTS, true);
  d->point(d, 0.1, 0.2, 5u << 28);
  d->point(d, 0.3, 0.4, 0);
  ASSERT_NE(view.points.head, nullptr);
  EXPECT_EQ(view.points.head->x, 0.1);
  EXPECT_EQ(view.points.head->style, 5u << 28);
  // With two records the head's next is the tail, which proves that the second was linked and not
  // just stored as the new tail.
  EXPECT_EQ(view.points.head->next, view.points.tail);
  EXPECT_EQ(view.points.tail->x, 0.3);
  // Lines, polygons and texts are listed but not drawn unless their flag is set.
  d->line(d, 1, 0, 2, 0, 0);
  d->line(d, 2, 0, 3, 0, 0);
  EXPECT_EQ(xsOf(view.lines.head), (std::vector<double>{1, 2}));
  // The corners are (0,0), (1,0) and (0,1). The core passes two arrays, but the record interleaves
  // them, so entries 4 and 5 are the third corner's 0 and 1.
  const double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  view.SetDrawNow(DRAW_NOW_POLYGONS, true);
  d->polygon(d, 3, xs, ys, 0x1ff0000);
  ASSERT_NE(view.polygons.head, nullptr);
  EXPECT_EQ(view.polygons.head->count, 3);
  EXPECT_EQ(view.polygons.head->Vertices()[4], 0);
  EXPECT_EQ(view.polygons.head->Vertices()[5], 1);
  // An empty title or label makes no record; a text's string is a copy.
  std::string title = "Title";
  d->text(d, 0, 1, "", 0, 0, 0);
  d->axis_text(d, 0, 1, "", 0, 0, 0);
  EXPECT_EQ(view.texts.head, nullptr);
  EXPECT_EQ(view.axisTexts, nullptr);
  d->text(d, 0, 1, title.c_str(), PLOT_ALIGN_ABOVE, 0, 2);
  // Changing the string after the call shows that the record holds its own characters: one that
  // kept the caller's pointer could no longer be relied on to read "Title".
  title = "Other";
  ASSERT_NE(view.texts.head, nullptr);
  EXPECT_STREQ(view.texts.head->text, "Title");
  EXPECT_EQ(view.texts.head->alignment, PLOT_ALIGN_ABOVE);
  EXPECT_EQ(view.texts.head->font, 2);
  // Axis lines and texts are stacks: the newest in front, never drawn at once.
  d->axis_line(d, 1, 0, 1, 1, 0);
  d->axis_line(d, 2, 0, 2, 1, 0);
  EXPECT_EQ(xsOf(view.axisLines), (std::vector<double>{2, 1}));
  d->axis_text(d, 0, 0, "x", 0, 0, 0);
  d->axis_text(d, 0, 0, "y", 0, 0, 0);
  ASSERT_NE(view.axisTexts, nullptr);
  EXPECT_STREQ(view.axisTexts->text, "y");
  EXPECT_STREQ(view.axisTexts->next->text, "x");
  // Two points and one polygon, in call order. The lines, the title and the axis records are
  // missing, since their kinds were listed without being drawn.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"point 0.1,0.2", "point 0.3,0.4", "polygon 0,0"}));
}

TEST(PlotView, WhilePrintingLinesAreDrawnAtOnceAndNeverListed) {
  RecordingPlot view;
  PlotDevice* d = view.GetPlotDevice();
  view.SetPrinting(true);
  // The flag for drawing lines at once is not set here, so printing alone sends the line to
  // DrawLine. The empty list below shows that it is not kept for a repaint.
  d->line(d, 0.25, 0, 1, 1, 0);
  EXPECT_EQ(view.lines.head, nullptr);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"line 0.25,0"}));
}

TEST(PlotView, ScalingFitsTheWindowBoxIntoTheArea) {
  struct Case {
    const char* what;
    int width, height;
    double xmin, xmax, ymin, ymax;
    // Each is 0 for unset, 1 for constrained or 2 for unconstrained. The first case pairs 2 with 1
    // to show that the frame's choice beats the plot's.
    int frameScaling, plotScaling;
    // The scale is 80 % of the area divided by the range: 400 * 0.8 / 2 = 160 across and 200 * 0.8
    // / 2 = 80 down. Constrained plots use the smaller for both axes, and a range of zero gives 1
    // instead of a division by zero. The offset, in window units, is half the area over the scale
    // less the middle of the box: 200 / 160 - 0 = 1.25, or 200 / 1 - 1 = 199 for the zero x range.
    double xScale, yScale, xOffset, yOffset;
  } cases[] = {
      {"unconstrained", 400, 200, -1, 1, -1, 1, 2, 1, 160, 80, 1.25, 1.25},
      {"constrained frame", 400, 200, -1, 1, -1, 1, 1, 0, 80, 80, 2.5, 1.25},
      {"unset frame, constrained plot", 400, 200, -1, 1, -1, 1, 0, 1, 80, 80, 2.5, 1.25},
      {"unset frame and plot", 400, 200, -1, 1, -1, 1, 0, 0, 160, 80, 1.25, 1.25},
      {"constrained, x the smaller", 200, 400, -1, 1, -1, 1, 1, 0, 80, 80, 1.25, 2.5},
      {"zero x range", 400, 200, 1, 1, 0, 2, 2, 0, 1, 80, 199, 0.25},
      {"both ranges zero", 400, 200, 0, 0, 0, 0, 2, 0, 1, 1, 200, 100},
  };
  for (const Case& c : cases) {
    RecordingPlot view;
    view.SetArea(c.width, c.height);
    view.SetWindow(c.xmin, c.xmax, c.ymin, c.ymax);
    // The box, the area and both scaling settings must be in place before ComputeScaling, which
    // works from all of them.
    view.frameScaling = c.frameScaling;
    view.plotScaling = c.plotScaling;
    view.ComputeScaling();
    EXPECT_DOUBLE_EQ(view.XScale(), c.xScale) << c.what;
    EXPECT_DOUBLE_EQ(view.YScale(), c.yScale) << c.what;
    EXPECT_DOUBLE_EQ(view.XOffset(), c.xOffset) << c.what;
    EXPECT_DOUBLE_EQ(view.YOffset(), c.yOffset) << c.what;
  }
  // The constrained box sits centred in the 400 x 200 area.
  RecordingPlot view;
  view.SetArea(400, 200);
  view.SetWindow(-1, 1, -1, 1);
  view.frameScaling = 1;
  view.ComputeScaling();
  // A column is (x + offset) * scale: (-1 + 2.5) * 80 = 120 and (1 + 2.5) * 80 = 280, which leaves
  // 120 pixels free on either side.
  EXPECT_EQ(view.PixelColumn(-1), 120);
  EXPECT_EQ(view.PixelColumn(1), 280);
  // Rows count downwards, so the result is taken from the height: 200 - (1 + 1.25) * 80 = 20 for
  // the top of the box and 180 for its bottom.
  EXPECT_EQ(view.PixelRow(1), 20);
  EXPECT_EQ(view.PixelRow(-1), 180);
  // Points far outside map to bounded pixels.
  EXPECT_EQ(view.PixelColumn(1e300), 1000000000);
  // NaN compares false with every number and converting it to int is undefined, so it has to be
  // caught before the conversion; it ends at the lower limit.
  EXPECT_EQ(view.PixelColumn(NAN), -1000000000);
}

TEST(PlotView, RotationByPointerAndByStep) {
  struct Case {
    const char* what;
    double phi, theta;
    int width, height;
    // The whole width or height stands for 180 degrees. Moving 50 of 300 pixels right gives 50 /
    // 300 * 180 = 30, taken off theta; moving 50 left from theta 170 gives 200, which wraps to
    // -160.
    std::int16_t toX, toY;  // from 100, 100
    // A step is 1 degree, or 10 when large is set. Directions 0 and 1 lower and raise phi, 2 and 3
    // lower and raise theta; -1 picks the pointer cases instead.
    int direction, large;   // a step when direction >= 0
    // The angles end as whole degrees: one pixel in 360 is half a degree, so theta goes from 0 to
    // -0.5 and rounds to -1, and a step down from -0.4 also ends at -1.
    double wantPhi, wantTheta;
  } cases[] = {
      {"50 pixels right in 300 lowers theta by 30", 0, 0, 300, 300, 150, 100, -1, 0, 0, -30},
      {"theta past 180 wraps", 0, 170, 300, 300, 50, 100, -1, 0, 0, -160},
      {"down lowers phi", 10, 0, 300, 180, 100, 130, -1, 0, -20, 0},
      {"half a degree rounds away from zero", 0, 0, 360, 360, 101, 100, -1, 0, 0, -1},
      {"a large step of direction 3 raises theta by 10", 0, 45, 300, 300, 0, 0, 3, 1, 0, 55},
      {"direction 2 lowers theta, wrapping", 0, -180, 300, 300, 0, 0, 2, 0, 0, 179},
      {"directions 0 and 1 move phi", 5, 0, 300, 300, 0, 0, 1, 1, 15, 0},
      {"a fractional angle is rounded by a step", -0.4, 0, 300, 300, 0, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    RecordingPlot view;
    view.SetOrientation(c.phi, c.theta);
    view.SetArea(c.width, c.height);
    view.SetLast(100, 100);
    // The rotation bit is added to the state because both rotation calls do nothing without it, as
    // the end of this test checks.
    view.SetState(0x9f | PLOT_ROTATION_ENABLED);
    if (c.direction >= 0)
      view.RotateStep(c.direction, c.large);
    else
      view.RotateByPointer(c.toX, c.toY);
    EXPECT_DOUBLE_EQ(view.Phi(), c.wantPhi) << c.what;
    EXPECT_DOUBLE_EQ(view.Theta(), c.wantTheta) << c.what;
    EXPECT_EQ(view.orientationsShown, 1) << c.what;
  }
  // Without rotation enabled nothing moves and nothing is shown.
  RecordingPlot view;
  view.SetOrientation(10, 20);
  view.SetArea(300, 300);
  view.SetState(0x9f);
  view.RotateByPointer(200, 200);
  // With rotation enabled this step would take theta from 20 to 30, so the unchanged angles below
  // show that the call was ignored.
  view.RotateStep(3, 1);
  EXPECT_EQ(view.Phi(), 10);
  EXPECT_EQ(view.Theta(), 20);
  EXPECT_EQ(view.orientationsShown, 0);
}

class PlotStructures : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture, because the tests parse expressions through
  // the kernel.
  static void SetUpTestSuite() {
    ws_kernel_init();
    ws_dag_arena_init();
  }
  // Prints the expression one character at a time into the string passed along as the callback's
  // untyped argument. The lambda captures nothing, so it can serve as a plain function pointer.
  // Comparing the texts shows that two structures are equal even when they are separate objects.
  static std::string Linear(Dag d) {
    std::string text;
    print_linear(d, [](void* out, int c) { static_cast<std::string*>(out)->push_back(static_cast<char>(c)); },
                 nullptr, 0, 0, &text);
    return text;
  }
};

TEST_F(PlotStructures, TheViewKeepsAPrivateCopy) {
  RecordingPlot view;
  EXPECT_FALSE(view.SetPlot(Dag{}));
  EXPECT_FALSE(view.GetPlot());
  Dag plot = parse_string("PLOT(CURVES([[0, 0], [1, 1]]));", 1);
  ASSERT_TRUE(plot);
  ASSERT_TRUE(view.SetPlot(plot));
  // Three checks make up a private copy: it is another object, it lies in the view's own arena,
  // and it prints the same as the original.
  EXPECT_NE(view.GetPlot(), plot);
  EXPECT_TRUE(ws_arena_holds(view.DagArena(), view.GetPlot()));
  EXPECT_EQ(Linear(view.GetPlot()), Linear(plot));
  // A new structure replaces the copy; null drops it.
  Dag other = parse_string("PLOT(POINTS([2, 3]));", 1);
  ASSERT_TRUE(view.SetPlot(other));
  EXPECT_EQ(Linear(view.GetPlot()), "PLOT(POINTS([2, 3]))");
  EXPECT_FALSE(view.SetPlot(Dag{}));
  EXPECT_FALSE(view.GetPlot());
}

TEST_F(PlotStructures, StorageKeepsACopyInItsOwnArena) {
  Dag formula = parse_string("f(x, [1, 2]);", 1);
  ASSERT_TRUE(formula);
  ZDAGStorage storage(formula);
  ASSERT_TRUE(storage.Get());
  EXPECT_NE(storage.Get(), formula);
  EXPECT_EQ(Linear(storage.Get()), "f(x,[1, 2])");
  storage.Set(parse_string("g(y);", 1));
  EXPECT_EQ(Linear(storage.Get()), "g(y)");
  storage.Set(Dag{});
  EXPECT_FALSE(storage.Get());
  // Storing again after null shows that an emptied storage can be reused; Clear then empties it
  // just as setting null did.
  storage.Set(formula);
  storage.Clear();
  EXPECT_FALSE(storage.Get());
}

// A plot request as the kernel returns it, converted and rendered by the plot core through the
// view with no window: the window box fills 80 % of the area, and the diagonal is one line from
// lower left to upper right, centred.
TEST_F(PlotStructures, ARealPlotIsRenderedIntoTheViewsRecords) {
  Dag plot = parse_string("PLOT(CURVES([[0, 0], [1, 1]]), AXESSTYLE(NONE));", 1);
  ASSERT_TRUE(plot);
  RecordingPlot view;
  // The converter is given the plot's second operand, while SetPlot below receives the whole
  // structure.
  view.Convert(plot.op(2), 2);
  ASSERT_NE(view.GetPlotRecord(), nullptr);
  EXPECT_TRUE(view.SetPlot(plot));
  // Build chooses the builder by the record's dimension, so the conversion has to come first.
  view.Build();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"build 2-D"}));
  view.SetArea(200, 150);
  // Rendering fills the line queue and sets the window box through the device. ComputeScaling
  // reads that box, so it must follow, and the pixel checks must follow both.
  plot_render(view.GetPlotDevice(), view.GetPlotRecord(), 2);
  view.ComputeScaling();
  ASSERT_NE(view.lines.head, nullptr);
  const ZPlotLineRecord* line = view.lines.head;
  EXPECT_EQ(line->next, nullptr);
  EXPECT_EQ(view.axisLines, nullptr);
  // 80 % of 200 x 150 is 160 x 120, which leaves margins of 20 at the sides and 15 at top and
  // bottom: columns 20 to 180, rows 15 to 135.
  EXPECT_EQ(view.PixelColumn(view.WindowXmin()), 20);
  EXPECT_EQ(view.PixelColumn(view.WindowXmax()), 180);
  EXPECT_EQ(view.PixelRow(view.WindowYmin()), 135);
  EXPECT_EQ(view.PixelRow(view.WindowYmax()), 15);
  const int left = view.PixelColumn(line->x1), bottom = view.PixelRow(line->y1);
  const int right = view.PixelColumn(line->x2), top = view.PixelRow(line->y2);
  EXPECT_TRUE(20 <= left && left < right && right <= 180) << left << " " << right;
  EXPECT_TRUE(15 <= top && top < bottom && bottom <= 135) << top << " " << bottom;
  // The two ends add up to twice the centre, 2 * 100 across and 2 * 75 down. The allowance of 2
  // covers the rounding of each end to a whole pixel.
  EXPECT_NEAR(left + right, 200, 2);
  EXPECT_NEAR(top + bottom, 150, 2);
  // The box is 160 by 120 pixels, so an unconstrained diagonal is 4/3 as wide as it is high; a
  // constrained one would be as wide as high.
  EXPECT_NEAR(right - left, (bottom - top) * 4.0 / 3.0, 2) << "unconstrained: the diagonal of the box";
}

TEST(PlotView, PlainPolygonsAreThoseWithoutTheFlag) {
  RecordingPlot view;
  // Value initialisation leaves next null, so each polygon is a list of one until the two are
  // linked below.
  PolygonPrimitive flagged{}, plain{};
  flagged.colour = PLOT_POLYGON_FLAG | 0xff;
  plain.colour = 0xff;
  FramePrimitives frame{};
  frame.polygons = &flagged;
  EXPECT_FALSE(view.HasPlainPolygons(&frame));
  // The plain polygon comes second, so the answer turns true only if the search goes on past the
  // flagged one.
  flagged.next = &plain;
  EXPECT_TRUE(view.HasPlainPolygons(&frame));
}

}  // namespace

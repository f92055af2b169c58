// The hardcopy skeleton's shared helpers and the primitive buffering layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "drivers/common/buffering.h"
#include "drivers/common/skeleton.h"
#include "plot/driver_main.h"
#include "tests/unit/plot/plot_fixture.h"

namespace {

using plot_test::PlotBuilder;
using plot_test::RecordingDevice;

// Collects the tokens through the callback's cookie: the lambda captures nothing, so that it
// converts to a plain function pointer, and the vector travels as the void pointer.
std::vector<std::string> tokens_of(const char* options) {
  std::vector<std::string> tokens;
  driver_option_tokens(
      options,
      [](void* cookie, const char* token, std::size_t length) {
        // Copies exactly length characters, so a token need not end in a null character.
        static_cast<std::vector<std::string>*>(cookie)->emplace_back(token, length);
      },
      &tokens);
  return tokens;
}

TEST(DriverOptions, CommasAndBlanksSeparate) {
  std::vector<std::string> both = {"width=300", "height=200"};
  EXPECT_EQ(tokens_of("width=300,height=200"), both);
  EXPECT_EQ(tokens_of("width=300 height=200"), both);
  // Runs of separators count as one, and those at either end yield no empty tokens.
  EXPECT_EQ(tokens_of(" ,width=300 ,, height=200, "), both);
  EXPECT_TRUE(tokens_of("").empty());
  EXPECT_TRUE(tokens_of(nullptr).empty());
}

TEST(DriverWindow, CentredAndFilled) {
  DeviceWindow w;
  // The window is 2 units wide and takes 0.8 of the device: 100 * 0.8 / 2 = 40 across and 50 * 0.8
  // / 2 = 20 up.
  device_window_map(-1, 1, -1, 1, 100, 50, 0.8, false, &w);
  EXPECT_DOUBLE_EQ(w.x_scale, 40);
  EXPECT_DOUBLE_EQ(w.y_scale, 20);
  // The offset is added before scaling: 1.25 puts -1 at 0.25 * 40 = 10 and 1 at 2.25 * 40 = 90,
  // with equal margins.
  EXPECT_DOUBLE_EQ((-1 + w.x_offset) * w.x_scale, 10);
  EXPECT_DOUBLE_EQ((1 + w.x_offset) * w.x_scale, 90);
  EXPECT_DOUBLE_EQ((1 + w.y_offset) * w.y_scale, 45);
  device_window_map(-1, 1, -1, 1, 100, 50, 0.8, true, &w);
  // With the flag set both axes share the smaller scale, 20 rather than 40.
  EXPECT_DOUBLE_EQ(w.x_scale, 20);
  EXPECT_DOUBLE_EQ((0 + w.x_offset) * w.x_scale, 50);  // still centred
  // A window of no width keeps the scale 1 and stays finite.
  device_window_map(3, 3, 0, 1, 100, 50, 0.8, false, &w);
  EXPECT_DOUBLE_EQ(w.x_scale, 1);
  EXPECT_DOUBLE_EQ((3 + w.x_offset) * w.x_scale, 50);
}

// Styles 2 and 3 become 1 in three dimensions and 6 in two, 4 becomes 7 in both, and the other
// styles listed stay as they are.
TEST(DriverStyles, RewrittenForDevicesWithoutPolygons) {
  struct Case {
    int dimension, style, rewritten;
  } cases[] = {{3, 2, 1}, {3, 3, 1}, {2, 2, 6}, {2, 3, 6}, {3, 4, 7}, {2, 4, 7},
               {3, 5, 5}, {2, 6, 6}, {3, 0, 0}, {3, 1, 1}};
  for (const Case& c : cases) {
    PlotBuilder b(c.dimension);
    PlotFrame* f = b.frame();
    PlotObject* o = b.grid(2, 2);
    // The same style goes into the objects, the plot and the first frame, so the checks show which
    // of these places the rewrite reaches.
    o->options.style = c.style;
    b.plot->options.object.style = c.style;
    f->options.object.style = c.style;
    PlotFrame* second = b.frame();
    PlotObject* later = b.grid(2, 2);
    later->options.style = c.style;
    rewrite_styles_without_polygons(b.plot);
    EXPECT_EQ(o->options.style, c.rewritten);
    EXPECT_EQ(b.plot->options.object.style, c.rewritten);
    EXPECT_EQ(f->options.object.style, c.style);  // frame options stay
    EXPECT_EQ(later->options.style, c.style);     // only the first frame's objects
    (void)second;
  }
}

// GoogleTest builds a new fixture for each test, so recorded calls do not carry over. d must stay
// declared before device, whose initialiser takes an address inside it.
struct Buffering : ::testing::Test {
  RecordingDevice d;
  PlotDevice* device = &d.device;
};

// The calls come in mixed order on purpose. Polygons pass straight through; the rest waits for
// buffer_end and comes out by kind: lines, points, texts, axis lines, axis texts. Within a kind
// the order of the calls is kept.
TEST_F(Buffering, Flags7DrawPolygonsFirst) {
  buffer_begin(device, 7);
  double xs[3] = {0, 1, 2}, ys[3] = {0, 0, 1};
  device->axis_text(device, 9, 9, "axis", 0, 0, 0);
  device->axis_line(device, 8, 8, 8, 8, 0);
  device->text(device, 1, 1, "a", 0, 0, 0);
  device->text(device, 1, 1, "", 0, 0, 0);  // never drawn
  device->line(device, 1, 2, 3, 4, 0);
  device->point(device, 5, 6, 0);
  device->polygon(device, 3, xs, ys, 0);
  device->line(device, 5, 6, 7, 8, 0);
  device->text(device, 2, 2, "b", 0, 0, 0);
  std::vector<std::string> at_once = {"polygon 3"};
  // Checked before buffer_end, since afterwards a polygon sent late could not be told from one
  // sent at once.
  EXPECT_EQ(d.recorder.calls, at_once);
  buffer_end(device);
  std::vector<std::string> expected = {"polygon 3",       "line 1 2 3 4", "line 5 6 7 8",
                                       "point 5 6",       "text 1 1 a",   "text 2 2 b",
                                       "axis_line",       "axis_text"};
  EXPECT_EQ(d.recorder.calls, expected);
  // The device's own operations are back.
  d.recorder.calls.clear();
  // A line still being buffered would leave the recorder empty here.
  device->line(device, 0, 0, 1, 1, 0);
  EXPECT_EQ(d.recorder.calls.size(), 1u);
}

TEST_F(Buffering, TextsOnlyLeavesPolygonsAlone) {
  // Kept to show that flags 4 leave the polygon operation itself in place, not wrapped.
  PlotPolygonOp own = device->polygon;
  buffer_begin(device, 4);
  EXPECT_EQ(device->polygon, own);
  device->text(device, 0, 0, "late", 0x10001, 0, -2);
  // Called after the text but recorded before it, because only the text is held back.
  device->line(device, 0, 0, 1, 1, 0);
  buffer_end(device);
  std::vector<std::string> expected = {"line 0 0 1 1", "text 0 0 late"};
  EXPECT_EQ(d.recorder.calls, expected);
  // Frame after frame on the same record.
  buffer_begin(device, 4);
  // The recorder is not cleared, so the last call must be the new text, sent by the second
  // buffer_end.
  device->text(device, 0, 0, "again", 0, 0, 0);
  buffer_end(device);
  EXPECT_EQ(d.recorder.calls.back(), "text 0 0 again");
}

TEST(DriverFatal, ThrowsToTheErrorExit) {
  EXPECT_THROW(plot_fatal("fails"), PlotFatal);
}

}  // namespace

namespace {

// Run in a fresh process: the completion flag belongs to the process.
TEST(DriverReply, DisconnectSendsOneBlank) {
  // The threadsafe style runs the test binary again for the child, so the flag starts unset
  // whatever ran before. There standard output becomes a pipe, and two disconnects must leave just
  // five bytes: 1, 0, 0, 0 and a blank. Both write ends are closed before the read, so it returns
  // even if nothing was sent. Exit code 2 means the pipe failed, 1 the wrong bytes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::dup2(fds[1], 1);
        plot_disconnect();
        plot_disconnect();
        ::close(fds[1]);
        ::close(1);
        unsigned char got[16];
        ssize_t n = ::read(fds[0], got, sizeof got);
        bool one_blank = n == 5 && got[0] == 1 && got[1] == 0 && got[2] == 0 && got[3] == 0 &&
                         got[4] == ' ';
        std::_Exit(one_blank ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

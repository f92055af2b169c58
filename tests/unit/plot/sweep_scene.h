// Frames of screen-space primitives for the hidden-surface sweep, a device that keeps what the
// sweep sends, and a z-buffer oracle that says which face is in front at each pixel.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "plot/frame_primitives.h"
#include "plot/plot_device.h"
#include "tests/unit/plot/plot_fixture.h"

namespace sweep_test {

struct Point3 {
  double x, y, z;
};

// Primitives as the sweep receives them: x and y on the screen, z the depth (larger is farther).
struct Scene {
  Arena arena{};
  FramePrimitives primitives{};
  std::deque<Vertex> vertices;  // stable addresses
  std::vector<std::vector<Point3>> faces;  // the input faces, by colour - 1
  std::vector<std::pair<Point3, Point3>> lines;  // the input lines
  bool box_set = false;

  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Vertex* vertex(Point3 p, std::uint32_t colour = 0);
  // A face in colour (index + 1), or the given colour word.
  PolygonPrimitive* face(std::initializer_list<Point3> points, std::uint32_t colour = 0);
  PolygonPrimitive* face(const std::vector<Point3>& points, std::uint32_t colour = 0);
  LinePrimitive* line(Point3 a, Point3 b, std::uint32_t colour = 0x0000ff);
  PointPrimitive* point(Point3 p, std::uint32_t colour = 0x00ff00);
  void box(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
  // The window box from the vertices, unless box() set one.
  void finish();
};

struct Segment {
  double x1, y1, x2, y2;
  std::uint32_t colour;
};

struct Region {
  std::vector<double> xs, ys;
  std::uint32_t colour;
};

// What the sweep sent.
struct Output {
  std::vector<Region> regions;
  std::vector<Segment> lines;
  std::vector<Point3> points;
  std::vector<std::string> texts;
  int polls = 0;
  int abort_at_poll = 0;  // the poll that answers nonzero; 0: never
};

struct CaptureDevice {
  plot_test::RecordingDevice recording;
  Output output;
  CaptureDevice();
  PlotDevice* device() { return &recording.device; }
};

// Runs the sweep over the scene.
Output sweep(Scene& scene, bool with_poll = false, int abort_at_poll = 0);

// Pixels where the sweep's regions show another face than the z-buffer of the input faces, away
// from the input edges (margin in pixels) and from places where the two nearest faces lie within
// depth_gap of each other; overlapping regions count too. The text describes the first ones.
struct Comparison {
  int compared = 0;
  int mismatches = 0;
  std::string first;
};
Comparison compare_with_zbuffer(const Scene& scene, const Output& output, int resolution,
                                double margin = 1.5, double depth_gap = 0);

}  // namespace sweep_test

namespace sweep_test {

// Samples along every input line: those that a face hides by more than depth_gap must not lie
// on a drawn segment, those that no face hides by depth_gap / 10 must. Samples within margin of a
// face's outline are skipped.
Comparison compare_lines_with_zbuffer(const Scene& scene, const Output& output, int samples,
                                      double margin, double depth_gap);

}  // namespace sweep_test

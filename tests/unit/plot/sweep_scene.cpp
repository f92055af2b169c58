// Scenes, the capturing device and the z-buffer oracle of the sweep tests.
#include "tests/unit/plot/sweep_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/clip.h"
#include "plot/hidden_sweep.h"

namespace sweep_test {

namespace {

// Builds scenes as primitive lists, runs hidden_sweep over them and checks the captured output
// against depths computed separately for each pixel or line sample. Scene keeps every face and
// line twice, as primitives for the sweep and as plain points for the comparisons. The device
// callbacks carry no context, so they write through current, which is set only while sweep runs;
// sweeps therefore must not nest or overlap. Run sweep before compare_with_zbuffer, because it
// also settles the scene's box, which that comparison lays its pixels over. A smaller z is nearer
// throughout.
Output* current = nullptr;

void capture_polygon(PlotDevice*, int n, const double* xs, const double* ys,
                     std::uint32_t colour) {
  // The coordinates are copied, so a region does not depend on the caller's arrays after the call.
  current->regions.push_back({std::vector<double>(xs, xs + n), std::vector<double>(ys, ys + n), colour});
}

void capture_line(PlotDevice*, double x1, double y1, double x2, double y2, std::uint32_t colour) {
  current->lines.push_back({x1, y1, x2, y2, colour});
}

void capture_point(PlotDevice*, double x, double y, std::uint32_t) {
  current->points.push_back({x, y, 0});
}

void capture_text(PlotDevice*, double, double, const char* text, int, std::uint32_t, int) {
  current->texts.emplace_back(text);
}

int poll(PlotDevice*) {
  ++current->polls;
  // The count is raised before the test, so abort_at_poll = 1 stops at the first poll and,
  // counting from zero, 0 never stops.
  return current->polls == current->abort_at_poll ? 1 : 0;
}

// Even-odd rule: each edge crossed to the right of the point flips the answer. The two strict
// comparisons count a corner at exactly height y once per pass through it, and skip horizontal
// edges, so the division never meets a zero height.
bool inside(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
  bool in = false;
  std::size_t n = xs.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    if ((ys[i] > y) != (ys[j] > y) &&
        x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i]) {
      in = !in;
    }
  }
  return in;
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double length2 = dx * dx + dy * dy;
  // A segment of zero length is treated as its first end; otherwise t is held to 0..1 so that the
  // distance is to the segment, not to its whole line.
  double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

// The arena holds the primitives, so pointers returned by face, line and point are valid only as
// long as the scene.
Scene::Scene() { arena_init(&arena, ARENA_ALIGN8, "test-scene"); }
Scene::~Scene() { arena_release(&arena); }

Vertex* Scene::vertex(Point3 p, std::uint32_t colour) {
  vertices.push_back({p.x, p.y, p.z, colour});
  // Primitives keep this address, so vertices has to be a container whose elements stay put when
  // more are added.
  return &vertices.back();
}

PolygonPrimitive* Scene::face(std::initializer_list<Point3> points, std::uint32_t colour) {
  return face(std::vector<Point3>(points), colour);
}

PolygonPrimitive* Scene::face(const std::vector<Point3>& points, std::uint32_t colour) {
  auto n = static_cast<std::int32_t>(points.size());
  PolygonPrimitive* p = plot_polygon_new(&arena, n);
  p->count = n;
  for (std::int32_t i = 0; i < n; ++i) p->vertices[i] = vertex(points[i]);
  // Added before the colour is chosen, so default colours count from 1 and 0 is left for
  // background. compare_with_zbuffer identifies faces by this number, so a face with another
  // explicit colour would be reported as a mismatch.
  faces.push_back(points);
  p->colour = colour != 0 ? colour : static_cast<std::uint32_t>(faces.size());
  // The primitive list runs newest first while faces runs oldest first; the colour is what ties a
  // region to its face.
  p->next = primitives.polygons;
  primitives.polygons = p;
  ++primitives.polygon_count;
  return p;
}

LinePrimitive* Scene::line(Point3 a, Point3 b, std::uint32_t colour) {
  lines.emplace_back(a, b);
  auto* l = plot_alloc_array<LinePrimitive>(&arena, 1);
  l->first = vertex(a);
  l->second = vertex(b);
  l->colour = colour;
  l->next = primitives.lines;
  primitives.lines = l;
  return l;
}

PointPrimitive* Scene::point(Point3 p, std::uint32_t colour) {
  auto* q = plot_alloc_array<PointPrimitive>(&arena, 1);
  q->vertex = vertex(p);
  q->colour = colour;
  q->next = primitives.points;
  primitives.points = q;
  return q;
}

void Scene::box(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
  primitives.xmin = xmin;
  primitives.xmax = xmax;
  primitives.ymin = ymin;
  primitives.ymax = ymax;
  primitives.zmin = zmin;
  primitives.zmax = zmax;
  // Keeps finish from replacing a box given by hand.
  box_set = true;
}

void Scene::finish() {
  // The box is computed once: finish sets box_set through box, so vertices added after a first
  // sweep do not widen it. A scene without vertices keeps the box it has.
  if (box_set || vertices.empty()) return;
  double inf = std::numeric_limits<double>::infinity();
  // Starting from opposite infinities lets the first vertex set both limits. Ends of lines and
  // single points count as well as face corners.
  double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  for (const Vertex& v : vertices) {
    double c[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  box(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
}

CaptureDevice::CaptureDevice() {
  // Only the drawing operations are replaced; the rest of the recording device stays in place.
  recording.device.polygon = capture_polygon;
  recording.device.line = capture_line;
  recording.device.point = capture_point;
  recording.device.text = capture_text;
}

Output sweep(Scene& scene, bool with_poll, int abort_at_poll) {
  // Has to come first, since the sweep is handed the box along with the primitives.
  scene.finish();
  CaptureDevice capture;
  capture.output.abort_at_poll = abort_at_poll;
  if (with_poll) capture.device()->abort_poll = poll;
  current = &capture.output;
  hidden_sweep(&scene.primitives, nullptr, capture.device());
  current = nullptr;
  return capture.output;
}

Comparison compare_with_zbuffer(const Scene& scene, const Output& output, int resolution,
                                double margin, double depth_gap) {
  const FramePrimitives& box = scene.primitives;
  double width = box.xmax - box.xmin, height = box.ymax - box.ymin;
  double cell_x = width / resolution, cell_y = height / resolution;
  auto centre_x = [&](int i) { return box.xmin + (i + 0.5) * cell_x; };
  auto centre_y = [&](int j) { return box.ymin + (j + 0.5) * cell_y; };
  std::size_t cells = static_cast<std::size_t>(resolution) * resolution;
  double inf = std::numeric_limits<double>::infinity();
  std::vector<double> nearest(cells, inf), second(cells, inf);
  std::vector<int> front(cells, 0), shown(cells, 0), cover(cells, 0);
  std::vector<char> skip(cells, 0);

  // Turns a coordinate interval into cell indices, widened by one cell on both sides against
  // rounding and held to the grid. An interval wholly outside can give first > last, and the loops
  // then do nothing.
  auto cell_range = [&](double lo, double hi, double origin, double cell, int* first, int* last) {
    *first = std::max(0, static_cast<int>(std::floor((lo - origin) / cell)) - 1);
    *last = std::min(resolution - 1, static_cast<int>(std::floor((hi - origin) / cell)) + 1);
  };
  double pixel = std::min(cell_x, cell_y);
  for (std::size_t f = 0; f < scene.faces.size(); ++f) {
    const std::vector<Point3>& face = scene.faces[f];
    std::vector<double> xs, ys;
    for (const Point3& p : face) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
    // The plane through the face, by Newell's normal.
    double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
    for (std::size_t i = 0; i < face.size(); ++i) {
      const Point3& a = face[i];
      const Point3& b = face[(i + 1) % face.size()];
      // Summing over all edges gives a usable normal even when some corners are collinear, where a
      // cross product of two edges could vanish.
      nx += (a.y - b.y) * (a.z + b.z);
      ny += (a.z - b.z) * (a.x + b.x);
      nz += (a.x - b.x) * (a.y + b.y);
      cx += a.x;
      cy += a.y;
      cz += a.z;
    }
    double n = static_cast<double>(face.size());
    cx /= n;
    cy /= n;
    cz /= n;
    int i0, i1, j0, j1;
    cell_range(*std::min_element(xs.begin(), xs.end()), *std::max_element(xs.begin(), xs.end()),
               box.xmin, cell_x, &i0, &i1);
    cell_range(*std::min_element(ys.begin(), ys.end()), *std::max_element(ys.begin(), ys.end()),
               box.ymin, cell_y, &j0, &j1);
    // Edges: pixels near them are not compared.
    for (std::size_t e = 0; e < face.size(); ++e) {
      const Point3& a = face[e];
      const Point3& b = face[(e + 1) % face.size()];
      int ei0, ei1, ej0, ej1;
      cell_range(std::min(a.x, b.x) - margin * cell_x, std::max(a.x, b.x) + margin * cell_x,
                 box.xmin, cell_x, &ei0, &ei1);
      cell_range(std::min(a.y, b.y) - margin * cell_y, std::max(a.y, b.y) + margin * cell_y,
                 box.ymin, cell_y, &ej0, &ej1);
      for (int j = ej0; j <= ej1; ++j) {
        for (int i = ei0; i <= ei1; ++i) {
          // The margin counts in pixels, measured by the shorter cell side, since the sweep and
          // the sampled centres may fairly disagree beside an edge.
          if (segment_distance(centre_x(i), centre_y(j), a.x, a.y, b.x, b.y) < margin * pixel) {
            skip[static_cast<std::size_t>(j) * resolution + i] = 1;
          }
        }
      }
    }
    // Placed after the edge loop, so pixels along an edge-on face are still skipped; going on
    // would divide by zero.
    if (std::fabs(nz) < 1e-12) continue;  // seen edge-on: covers nothing
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        double x = centre_x(i), y = centre_y(j);
        if (!inside(xs, ys, x, y)) continue;
        // Solves the plane through the mean corner for z. With normal (-1, 0, 1) this is cz + (x -
        // cx), a rise of 1 per unit of x.
        double z = cz - (nx * (x - cx) + ny * (y - cy)) / nz;
        std::size_t k = static_cast<std::size_t>(j) * resolution + i;
        // On equal depths the earlier face stays in front and the later depth goes to second,
        // leaving a gap of 0 that any positive depth_gap skips.
        if (z < nearest[k]) {
          second[k] = nearest[k];
          nearest[k] = z;
          front[k] = static_cast<int>(f) + 1;
        } else if (z < second[k]) {
          second[k] = z;
        }
      }
    }
  }
  for (const Region& r : output.regions) {
    int i0, i1, j0, j1;
    cell_range(*std::min_element(r.xs.begin(), r.xs.end()), *std::max_element(r.xs.begin(), r.xs.end()),
               box.xmin, cell_x, &i0, &i1);
    cell_range(*std::min_element(r.ys.begin(), r.ys.end()), *std::max_element(r.ys.begin(), r.ys.end()),
               box.ymin, cell_y, &j0, &j1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        if (!inside(r.xs, r.ys, centre_x(i), centre_y(j))) continue;
        std::size_t k = static_cast<std::size_t>(j) * resolution + i;
        shown[k] = static_cast<int>(r.colour);
        // Counts overlapping regions, which shown alone would hide because the last one overwrites
        // it.
        ++cover[k];
      }
    }
  }
  Comparison result;
  for (int j = 0; j < resolution; ++j) {
    for (int i = 0; i < resolution; ++i) {
      std::size_t k = static_cast<std::size_t>(j) * resolution + i;
      if (skip[k] != 0) continue;
      // Leaves out pixels where two faces lie too close to rank. With one face the gap is
      // infinite; with none it is infinity minus infinity, a NaN that fails the test, so
      // background pixels are still compared.
      if (depth_gap > 0 && second[k] - nearest[k] < depth_gap) continue;
      ++result.compared;
      // Visible regions must not overlap, so a pixel covered twice is wrong even in the right
      // colour. Background passes with all three values 0.
      if (cover[k] <= 1 && shown[k] == front[k]) continue;
      // All mismatches are counted, but only the first three are described.
      if (++result.mismatches <= 3) {
        result.first += "at (" + std::to_string(centre_x(i)) + ", " + std::to_string(centre_y(j)) +
                        "): face " + std::to_string(front[k]) + " expected, shown " +
                        std::to_string(shown[k]) + " by " + std::to_string(cover[k]) +
                        " regions; ";
      }
    }
  }
  return result;
}

Comparison compare_lines_with_zbuffer(const Scene& scene, const Output& output, int samples,
                                      double margin, double depth_gap) {
  struct Plane {
    std::vector<double> xs, ys;
    double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
    double xmin, xmax, ymin, ymax;
  };
  std::vector<Plane> planes;
  for (const std::vector<Point3>& face : scene.faces) {
    Plane p;
    for (std::size_t i = 0; i < face.size(); ++i) {
      const Point3& a = face[i];
      const Point3& b = face[(i + 1) % face.size()];
      p.xs.push_back(a.x);
      p.ys.push_back(a.y);
      p.nx += (a.y - b.y) * (a.z + b.z);
      p.ny += (a.z - b.z) * (a.x + b.x);
      p.nz += (a.x - b.x) * (a.y + b.y);
      p.cx += a.x / face.size();
      p.cy += a.y / face.size();
      p.cz += a.z / face.size();
    }
    // Here margin is in scene units, not pixels. The bounds are widened by it so that samples just
    // outside an outline still reach the ambiguity test.
    p.xmin = *std::min_element(p.xs.begin(), p.xs.end()) - margin;
    p.xmax = *std::max_element(p.xs.begin(), p.xs.end()) + margin;
    p.ymin = *std::min_element(p.ys.begin(), p.ys.end()) - margin;
    p.ymax = *std::max_element(p.ys.begin(), p.ys.end()) + margin;
    if (std::fabs(p.nz) >= 1e-12) planes.push_back(p);
  }
  Comparison result;
  for (const auto& [a, b] : scene.lines) {
    // Both ends are left out: 10 samples means t = 0.1 to 0.9.
    for (int k = 1; k < samples; ++k) {
      double t = static_cast<double>(k) / samples;
      double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y), z = a.z + t * (b.z - a.z);
      bool hidden = false, ambiguous = false;
      for (const Plane& p : planes) {
        if (x < p.xmin || x > p.xmax || y < p.ymin || y > p.ymax) continue;
        double fz = p.cz - (p.nx * (x - p.cx) + p.ny * (y - p.cy)) / p.nz;
        // Faces behind the sample, or level with it, cannot hide it, which keeps a line lying on a
        // face visible. With depth_gap 0.01 and z = 0.5, a face at 0.4995 is ignored, one at 0.495
        // is ambiguous and one at 0.48 hides.
        if (!(fz < z - depth_gap / 10)) continue;
        bool near_outline = false;
        for (std::size_t i = 0, j = p.xs.size() - 1; i < p.xs.size(); j = i++) {
          if (segment_distance(x, y, p.xs[j], p.ys[j], p.xs[i], p.ys[i]) < margin) near_outline = true;
        }
        if (near_outline) {
          ambiguous = true;
        } else if (inside(p.xs, p.ys, x, y)) {
          if (fz < z - depth_gap) {
            hidden = true;
          } else {
            ambiguous = true;
          }
        }
      }
      // One face that clearly hides the sample settles it, whatever the doubtful ones say.
      if (ambiguous && !hidden) continue;
      // Drawn when a segment along this line passes through the sample.
      bool drawn = false;
      double lx = b.x - a.x, ly = b.y - a.y;
      for (const Segment& s : output.lines) {
        double sx = s.x2 - s.x1, sy = s.y2 - s.y1;
        // The cross product is scaled by both lengths, so this bounds the sine of the angle
        // between the directions. Without it, another line merely crossing at the sample would
        // count as this one drawn.
        bool along = std::fabs(lx * sy - ly * sx) <= 1e-6 * std::hypot(lx, ly) * std::hypot(sx, sy);
        if (along && segment_distance(x, y, s.x1, s.y1, s.x2, s.y2) < margin / 10) drawn = true;
      }
      ++result.compared;
      // Unequal flags are the agreement: drawn and visible, or hidden and not drawn.
      if (drawn != hidden) continue;
      if (++result.mismatches <= 3) {
        result.first += "at (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                        std::to_string(z) + "): " +
                        (hidden ? "hidden but drawn; " : "visible but not drawn; ");
      }
    }
  }
  return result;
}

}  // namespace sweep_test

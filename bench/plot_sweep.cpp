// Measures plot_render_3d with hidden-surface removal into a device that only counts: m x m grid
// surfaces in patch and hidden-line styles, two interpenetrating surfaces, a 20^3 isosurface.
// Prints the time of each and its ratio to the case of half the grid size.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "plot/render.h"

namespace {

// Builds 3-D plots in memory and times plot_render_3d on them, with a device whose callbacks count
// primitives instead of drawing. For each case run sets up an arena, a plot and one frame, lets a
// build function add objects to the frame, renders, and releases the arena. The counts live with
// the caller and reach the callbacks through the device's state pointer, so they outlast the
// arena. The build functions must add objects through add_object, which copies the frame's box and
// keeps the object list linked.
struct Counts {
  long polygons = 0, lines = 0, points = 0;
};

void count_point(PlotDevice* d, double, double, std::uint32_t) { ++static_cast<Counts*>(d->state)->points; }
void count_line(PlotDevice* d, double, double, double, double, std::uint32_t) {
  ++static_cast<Counts*>(d->state)->lines;
}
void count_polygon(PlotDevice* d, int, const double*, const double*, std::uint32_t) {
  ++static_cast<Counts*>(d->state)->polygons;
}
// Serves both plot text and axis text. Axis lines likewise go to ignore_line, so the lines column
// leaves the axes out.
void ignore_text(PlotDevice*, double, double, const char*, int, std::uint32_t, int) {}
void ignore_line(PlotDevice*, double, double, double, double, std::uint32_t) {}
void ignore_window(PlotDevice*, double, double, double, double) {}
void ignore_begin(PlotDevice*, FramePrimitives*) {}
int continue_frames(PlotDevice*, int) { return 1; }

// The memory belongs to the arena and goes when the arena is released; nothing made here is freed
// singly.
template <typename T>
T* make(Arena* arena, std::size_t n = 1) {
  return plot_alloc_array<T>(arena, n);
}

// Appends at the tail, so objects stay in the order they were added. The frame's box must be set
// first, and a new frame's list pointers must start as null, since run does not set them.
PlotObject* add_object(Arena* arena, PlotFrame* frame, std::int32_t kind, std::int32_t style) {
  PlotObject* o = make<PlotObject>(arena);
  o->kind = kind;
  o->box = frame->box;
  o->options.style = style;
  if (frame->last_object == nullptr) {
    frame->first_object = o;
  } else {
    frame->last_object->next = o;
  }
  frame->last_object = o;
  return o;
}

// Samples f on an m by m grid over the unit square, ends included. m must be at least 2, because
// the step is 1 / (m - 1).
template <typename F>
void add_grid(Arena* arena, PlotFrame* frame, std::int32_t m, std::int32_t style, F f) {
  PlotObject* o = add_object(arena, frame, PLOT_GRID, style);
  o->data.grid.m = m;
  o->data.grid.n = m;
  o->data.grid.present = make<std::uint8_t>(arena, static_cast<std::size_t>(m) * m);
  o->data.grid.values = make<double>(arena, static_cast<std::size_t>(m) * m);
  for (std::int32_t i = 0; i < m; ++i) {
    for (std::int32_t j = 0; j < m; ++j) {
      // The second coordinate varies fastest: with m = 50, i = 1 and j = 2 give index 52, used for
      // both arrays.
      std::size_t k = static_cast<std::size_t>(i) * m + j;
      o->data.grid.present[k] = 1;
      o->data.grid.values[k] = f(static_cast<double>(i) / (m - 1), static_cast<double>(j) / (m - 1));
    }
  }
}

void add_isosurface(Arena* arena, PlotFrame* frame, std::int32_t n) {
  PlotObject* o = add_object(arena, frame, PLOT_ISOSURFACE, PLOT_STYLE_PATCH);
  // For n = 20 this is 8000 samples, each with a value and a pointer to its own point.
  std::size_t count = static_cast<std::size_t>(n) * n * n;
  o->data.isosurface = {n, n, n, nullptr, make<double>(arena, count), make<PlotPoint*>(arena, count)};
  std::size_t k = 0;
  for (std::int32_t a = 0; a < n; ++a) {
    for (std::int32_t b = 0; b < n; ++b) {
      // k advances with the innermost loop, so it equals a * n * n + b * n + c; for n = 20, the
      // sample (1, 2, 3) is number 443.
      for (std::int32_t c = 0; c < n; ++c, ++k) {
        PlotPoint* p = make<PlotPoint>(arena);
        *p = {static_cast<double>(a) / (n - 1), static_cast<double>(b) / (n - 1),
              static_cast<double>(c) / (n - 1), 0};
        o->data.isosurface.points[k] = p;
        double x = p->x - 0.5, y = p->y - 0.5, z = p->z - 0.5;
        // Squared distance from the cube's centre less 0.4 squared: negative inside a sphere of
        // radius 0.4, zero on it, and 0.59 at the cube's corners. The sphere spans 0.1 to 0.9, so
        // it closes within the cube.
        o->data.isosurface.values[k] = x * x + y * y + z * z - 0.16;
      }
    }
  }
}

// One plot of one frame, built by the given function, rendered once; seconds.
template <typename Build>
double run(Build build, Counts* counts) {
  Arena arena;
  arena_init(&arena, ARENA_ALIGN8, "bench-plot");
  PlotRecord* plot = make<PlotRecord>(&arena);
  plot->arena = &arena;
  plot->dimension = 3;
  PlotFrame* frame = make<PlotFrame>(&arena);
  // Set before build is called, because add_object copies it into each object. The heights of the
  // grid surfaces stay within -1 to 1.
  frame->box = {0, 1, 0, 1, -1, 1};
  plot->box = frame->box;
  plot->first_frame = plot->last_frame = frame;
  plot->frame_count = 1;
  build(&arena, frame);

  // Value-initialised, so members not assigned below are zero or null.
  PlotDevice device{};
  device.point = count_point;
  device.line = count_line;
  device.polygon = count_polygon;
  device.text = ignore_text;
  device.axis_line = ignore_line;
  device.axis_text = ignore_text;
  device.set_window = ignore_window;
  device.frame_begin = ignore_begin;
  device.frame_end = continue_frames;
  device.background = 0xffffff;
  device.state = counts;
  // The clock covers rendering alone; building the plot and releasing the arena fall outside it.
  auto start = std::chrono::steady_clock::now();
  plot_render_3d(&arena, &device, plot);
  auto stop = std::chrono::steady_clock::now();
  arena_release(&arena);
  return std::chrono::duration<double>(stop - start).count();
}

double bumps(double x, double y) { return 0.5 * std::sin(6 * x) * std::cos(5 * y); }

}  // namespace

int main() {
  std::printf("%-28s %10s %8s %10s %10s\n", "case", "seconds", "ratio", "polygons", "lines");
  for (std::int32_t style : {PLOT_STYLE_PATCH, PLOT_STYLE_HIDDEN}) {
    // Zero marks the first size of a style, which has nothing to compare with and prints a ratio
    // of 0.00.
    double previous = 0;
    // Doubling m gives four times the grid points, 625, 2500, 10000 and 40000, so a ratio near 4
    // means time in proportion to the points.
    for (std::int32_t m : {25, 50, 100, 200}) {
      Counts counts;
      double t = run([&](Arena* arena, PlotFrame* frame) { add_grid(arena, frame, m, style, bumps); },
                     &counts);
      char name[64];
      std::snprintf(name, sizeof name, "%s grid %dx%d", style == PLOT_STYLE_PATCH ? "patch" : "hidden", m, m);
      std::printf("%-28s %10.4f %8.2f %10ld %10ld\n", name, t, previous > 0 ? t / previous : 0.0,
                  counts.polygons, counts.lines);
      previous = t;
    }
  }
  {
    Counts counts;
    double t = run(
        [](Arena* arena, PlotFrame* frame) {
          // The two surfaces meet where x = 0.5 + 0.15 sin 8y, a curve that winds between 0.35 and
          // 0.65, so they cross inside the square and neither lies wholly in front.
          add_grid(arena, frame, 50, PLOT_STYLE_PATCH, [](double x, double) { return x - 0.5; });
          add_grid(arena, frame, 50, PLOT_STYLE_PATCH,
                   [](double x, double y) { return 0.5 - x + 0.3 * std::sin(8 * y); });
        },
        &counts);
    // The empty string fills the ratio column, as this case has no smaller size, and keeps the
    // later columns aligned.
    std::printf("%-28s %10.4f %8s %10ld %10ld\n", "interpenetrating 50x50 x2", t, "", counts.polygons,
                counts.lines);
  }
  {
    Counts counts;
    double t = run([](Arena* arena, PlotFrame* frame) { add_isosurface(arena, frame, 20); }, &counts);
    std::printf("%-28s %10.4f %8s %10ld %10ld\n", "isosurface 20^3", t, "", counts.polygons,
                counts.lines);
  }
  return 0;
}

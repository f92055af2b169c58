// Plots built in code, and a device that records every call the core makes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/plotxfer/plot_record.h"
#include "plot/plot_device.h"

namespace plot_test {

// Every plot record of a test lives in one arena, released by the fixture.
struct PlotBuilder {
  Arena arena{};
  PlotRecord* plot = nullptr;

  PlotBuilder(int dimension = 2) {
    arena_init(&arena, ARENA_ALIGN8, "test-plot");
    plot = make<PlotRecord>();
    plot->arena = &arena;
    plot->dimension = dimension;
  }
  ~PlotBuilder() { arena_release(&arena); }
  PlotBuilder(const PlotBuilder&) = delete;
  PlotBuilder& operator=(const PlotBuilder&) = delete;

  template <typename T>
  T* make(std::size_t n = 1) {
    return plot_alloc_array<T>(&arena, n);
  }

  char* text(const char* s) {
    std::size_t n = std::char_traits<char>::length(s) + 1;
    char* p = make<char>(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
    return p;
  }

  PlotFrame* frame(PlotBox box = {0, 1, 0, 1, 0, 1}) {
    auto* f = make<PlotFrame>();
    f->box = box;
    f->previous = plot->last_frame;
    if (plot->last_frame == nullptr) {
      plot->first_frame = f;
      plot->box = box;
    } else {
      plot->last_frame->next = f;
    }
    plot->last_frame = f;
    ++plot->frame_count;
    return f;
  }

  PlotFrame* current() { return plot->last_frame != nullptr ? plot->last_frame : frame(); }

  PlotObject* object(std::int32_t kind, PlotBox box = {0, 1, 0, 1, 0, 1}) {
    PlotFrame* f = current();
    auto* o = make<PlotObject>();
    o->kind = kind;
    o->box = box;
    if (f->last_object == nullptr) {
      f->first_object = o;
    } else {
      f->last_object->next = o;
    }
    f->last_object = o;
    return o;
  }

  PlotPoint* point(double x, double y, double z = 0) {
    auto* p = make<PlotPoint>();
    *p = {x, y, z, 0};
    return p;
  }

  PlotPoint** points(std::initializer_list<PlotPoint*> list) {
    auto** p = make<PlotPoint*>(list.size());
    std::size_t i = 0;
    for (PlotPoint* q : list) p[i++] = q;
    return p;
  }

  PlotIndexList* index_list(std::initializer_list<std::int32_t> indices) {
    auto* l = make<PlotIndexList>();
    l->count = static_cast<std::int32_t>(indices.size());
    l->indices = make<std::int32_t>(indices.size());
    std::size_t i = 0;
    for (std::int32_t k : indices) l->indices[i++] = k;
    return l;
  }

  // Curves or polygons over the given points, one list per brace group.
  PlotObject* lists(std::int32_t kind, std::initializer_list<PlotPoint*> vertices,
                    std::initializer_list<std::initializer_list<std::int32_t>> groups) {
    PlotObject* o = object(kind);
    o->data.lists.vertex_count = static_cast<std::int32_t>(vertices.size());
    o->data.lists.vertices = points(vertices);
    PlotIndexList** tail = &o->data.lists.lists;
    for (auto group : groups) {
      *tail = index_list(group);
      tail = &(*tail)->next;
      ++o->data.lists.list_count;
    }
    return o;
  }

  // An m x n grid over the unit square with z = i * n + j, every point present.
  PlotObject* grid(std::int32_t m, std::int32_t n, PlotBox box = {0, 1, 0, 1, 0, 1}) {
    PlotObject* o = object(PLOT_GRID, box);
    o->data.grid.m = m;
    o->data.grid.n = n;
    o->data.grid.present = make<std::uint8_t>(static_cast<std::size_t>(m * n));
    o->data.grid.values = make<double>(static_cast<std::size_t>(m * n));
    for (std::int32_t k = 0; k < m * n; ++k) {
      o->data.grid.present[k] = 1;
      o->data.grid.values[k] = k;
    }
    return o;
  }

  PlotObject* text_object(const char* s, PlotPoint* anchor, std::int32_t attributes = 0) {
    PlotObject* o = object(PLOT_TEXT);
    o->data.text.text = text(s);
    o->data.text.anchor = anchor;
    o->data.text.attributes = attributes;
    return o;
  }

  PlotColour* colour(std::int32_t kind, std::initializer_list<double> values = {}) {
    auto* c = make<PlotColour>();
    c->kind = kind;
    c->count = static_cast<std::int32_t>(values.size());
    c->values = make<double>(values.size());
    std::size_t i = 0;
    for (double v : values) c->values[i++] = v;
    return c;
  }

  PlotView* view(double x0, double y0, double z0, double x1, double y1, double z1) {
    auto* v = make<PlotView>();
    *v = {x0, y0, z0, x1, y1, z1, 1, 1, 1};
    return v;
  }
};

// One line per call, with the arguments that matter.
struct Recorder {
  std::vector<std::string> calls;
  int frame_end_result = 1;
  std::vector<int> polygon_sizes;
  std::vector<std::uint32_t> colours;  // of polygons, lines, points and texts, in call order
};

std::string format(const char* pattern, double a = 0, double b = 0, double c = 0, double d = 0);

// A device whose every operation appends to the recorder in its state slot.
struct RecordingDevice {
  Recorder recorder;
  PlotDevice device{};
  RecordingDevice();
};

}  // namespace plot_test

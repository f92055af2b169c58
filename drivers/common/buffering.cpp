// The primitive buffering layer.
#include "drivers/common/buffering.h"

#include <cstring>

#include "kernel/plotxfer/plot_record.h"
#include "plot/driver_main.h"
#include "plot/limits.h"

// Puts a queueing layer in front of a device's drawing routines, so that chosen kinds of primitive
// are drawn later and on top of the rest. buffer_begin saves the device's function pointers and
// installs routines that copy each primitive into lists in one arena; buffer_end puts the pointers
// back, replays the lists kind by kind in arrival order and releases the arena. A device has one
// set of saved pointers, so one buffer_begin must be ended before the next.
struct BufferedPoint {
  double x, y;
  std::uint32_t colour;
  BufferedPoint* next;
};

// Serves both lines and axis_lines. The colour is kept whole, since a device may read its upper
// bits too, as the character device does for axis lines.
struct BufferedLine {
  double x1, y1, x2, y2;
  std::uint32_t colour;
  BufferedLine* next;
};

struct BufferedText {
  double x, y;
  std::uint32_t colour;
  std::int16_t alignment;
  std::int16_t font;
  char* text;
  BufferedText* next;
};

struct BufferedPolygon {
  int count;
  std::uint32_t colour;
  BufferedPolygon* next;
  double* xs;
  double* ys;
};

namespace {

template <typename T>
T* queued(PlotDevice* device, std::size_t count = 1) {
  // A count of 0 still asks for one element, so that null is left to mean failure. Items are not
  // freed singly; they live until buffer_end releases the arena.
  T* item = plot_alloc_array<T>(&device->buffer.arena, count > 0 ? count : 1);
  if (item == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  return item;
}

// Adding at the tail takes constant time and keeps arrival order, on which overlapping primitives
// depend when replayed.
template <typename T>
void append(BufferQueue<T>& queue, T* item) {
  item->next = nullptr;
  if (queue.tail == nullptr) {
    queue.head = item;
  } else {
    queue.tail->next = item;
  }
  queue.tail = item;
}

void queue_line(PlotDevice* device, BufferQueue<BufferedLine>& queue, double x1, double y1,
                double x2, double y2, std::uint32_t colour) {
  auto* item = queued<BufferedLine>(device);
  *item = {x1, y1, x2, y2, colour, nullptr};
  append(queue, item);
}

void queue_text(PlotDevice* device, BufferQueue<BufferedText>& queue, double x, double y,
                const char* text, int alignment, std::uint32_t colour, int font) {
  if (text == nullptr || text[0] == '\0') return;
  // The copy includes the terminator, so abc takes 4 bytes; the caller's string may change or go
  // away before the replay.
  std::size_t length = std::strlen(text) + 1;
  auto* item = queued<BufferedText>(device);
  item->text = queued<char>(device, length);
  std::memcpy(item->text, text, length);
  item->x = x;
  item->y = y;
  item->colour = colour;
  // Kept in 16 bits each, as the text record of the core keeps them.
  item->alignment = static_cast<std::int16_t>(static_cast<std::uint32_t>(alignment) & 0xffff);
  // The low 16 bits come back with a sign: a font of 40000 is replayed as -25536.
  item->font = static_cast<std::int16_t>(static_cast<std::uint32_t>(font) & 0xffff);
  append(queue, item);
}

}  // namespace

void buffer_point(PlotDevice* device, double x, double y, std::uint32_t colour) {
  auto* item = queued<BufferedPoint>(device);
  *item = {x, y, colour, nullptr};
  append(device->buffer.points, item);
}

void buffer_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                 std::uint32_t colour) {
  queue_line(device, device->buffer.lines, x1, y1, x2, y2, colour);
}

void buffer_axis_line(PlotDevice* device, double x1, double y1, double x2, double y2,
                      std::uint32_t colour) {
  queue_line(device, device->buffer.axis_lines, x1, y1, x2, y2, colour);
}

void buffer_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                 std::uint32_t colour, int font) {
  queue_text(device, device->buffer.texts, x, y, text, alignment, colour, font);
}

void buffer_axis_text(PlotDevice* device, double x, double y, const char* text, int alignment,
                      std::uint32_t colour, int font) {
  queue_text(device, device->buffer.axis_texts, x, y, text, alignment, colour, font);
}

void buffer_polygon(PlotDevice* device, int n, const double* xs, const double* ys,
                    std::uint32_t colour) {
  auto* item = queued<BufferedPolygon>(device);
  // A count of zero or less is queued as an empty polygon and still replayed; the caller's xs and
  // ys are then not read, so they may be null.
  std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  item->count = n > 0 ? n : 0;
  item->colour = colour;
  item->xs = queued<double>(device, count);
  item->ys = queued<double>(device, count);
  if (count > 0) {
    std::memcpy(item->xs, xs, count * sizeof(double));
    std::memcpy(item->ys, ys, count * sizeof(double));
  }
  append(device->buffer.polygons, item);
}

void buffer_begin(PlotDevice* device, std::uint32_t flags) {
  PlotDeviceBuffer& b = device->buffer;
  arena_init(&b.arena, PLOT_ARENA_SCRATCH, "buffering");
  b.points = {};
  b.lines = {};
  b.texts = {};
  b.polygons = {};
  b.axis_lines = {};
  b.axis_texts = {};
  // One flag covers line and axis_line together. A kind without its flag keeps drawing straight to
  // the device, and its queue stays empty.
  if (flags & BUFFER_LINES) {
    b.saved_line = device->line;
    b.saved_axis_line = device->axis_line;
    device->line = buffer_line;
    device->axis_line = buffer_axis_line;
  }
  if (flags & BUFFER_TEXTS) {
    b.saved_text = device->text;
    b.saved_axis_text = device->axis_text;
    device->text = buffer_text;
    device->axis_text = buffer_axis_text;
  }
  if (flags & BUFFER_POINTS) {
    b.saved_point = device->point;
    device->point = buffer_point;
  }
  if (flags & BUFFER_POLYGONS) {
    b.saved_polygon = device->polygon;
    device->polygon = buffer_polygon;
  }
  // Kept for buffer_end, which may restore only the pointers saved under these flags; the others
  // were not set here.
  b.flags = flags;
}

void buffer_end(PlotDevice* device) {
  PlotDeviceBuffer& b = device->buffer;
  // The device's own routines go back first, so that the replay reaches them.
  if (b.flags & BUFFER_LINES) {
    device->line = b.saved_line;
    device->axis_line = b.saved_axis_line;
  }
  if (b.flags & BUFFER_TEXTS) {
    device->text = b.saved_text;
    device->axis_text = b.saved_axis_text;
  }
  if (b.flags & BUFFER_POINTS) device->point = b.saved_point;
  if (b.flags & BUFFER_POLYGONS) device->polygon = b.saved_polygon;
  b.flags = 0;

  // Polygons come first, so that lines, points and texts land on top of them. Order holds only
  // within a kind: an axis line queued first is still drawn after every plain text.
  for (BufferedPolygon* p = b.polygons.head; p != nullptr; p = p->next) {
    device->polygon(device, p->count, p->xs, p->ys, p->colour);
  }
  for (BufferedLine* l = b.lines.head; l != nullptr; l = l->next) {
    device->line(device, l->x1, l->y1, l->x2, l->y2, l->colour);
  }
  for (BufferedPoint* p = b.points.head; p != nullptr; p = p->next) {
    device->point(device, p->x, p->y, p->colour);
  }
  for (BufferedText* t = b.texts.head; t != nullptr; t = t->next) {
    device->text(device, t->x, t->y, t->text, t->alignment, t->colour, t->font);
  }
  for (BufferedLine* l = b.axis_lines.head; l != nullptr; l = l->next) {
    device->axis_line(device, l->x1, l->y1, l->x2, l->y2, l->colour);
  }
  for (BufferedText* t = b.axis_texts.head; t != nullptr; t = t->next) {
    device->axis_text(device, t->x, t->y, t->text, t->alignment, t->colour, t->font);
  }
  // The items live in the arena, so the queues are emptied before it is released and keep no
  // pointers into it.
  b.points = {};
  b.lines = {};
  b.texts = {};
  b.polygons = {};
  b.axis_lines = {};
  b.axis_texts = {};
  arena_release(&b.arena);
}

// What the hardcopy device entries share.
#include "drivers/common/skeleton.h"

#include <cstring>

#include "plot/driver_main.h"
#include "plot/limits.h"

namespace {

// Gives output drivers their common start and finish. driver_device_create puts the device record
// and the driver's state in one arena, so driver_device_destroy releases both together, and
// neither may be used afterwards. Between those calls a driver reads its options as tokens, maps
// the plot window to device units and writes strings through its byte writer.
constexpr double WINDOW_TOLERANCE = 2e-10;

bool separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

std::int32_t without_polygons(std::int32_t style, bool three_d) {
  switch (style) {
    case PLOT_STYLE_PATCH:
    case PLOT_STYLE_PATCH_NOGRID:
      return three_d ? PLOT_STYLE_HIDDEN : PLOT_STYLE_LINE;
    case PLOT_STYLE_PATCH_CONTOUR:
      return PLOT_STYLE_CONTOUR;
    default:
      return style;
  }
}

}  // namespace

// With x from 0 to 10, size_x 10000 and fill 0.8, the scale is 800 and the offset (12.5 - 10) / 2
// = 1.25, so the window lands on 1000 to 9000, centred.
void device_window_map(double xmin, double xmax, double ymin, double ymax, double size_x,
                       double size_y, double fill, bool constrained, DeviceWindow* out) {
  double dx = xmax - xmin, dy = ymax - ymin;
  double tolerance = WINDOW_TOLERANCE * (dx + dy);
  // A span within the tolerance takes scale 1, which avoids dividing by a zero width.
  double x_scale = dx > tolerance ? fill * size_x / dx : 1;
  double y_scale = dy > tolerance ? fill * size_y / dy : 1;
  if (constrained) x_scale = y_scale = x_scale < y_scale ? x_scale : y_scale;
  out->x_scale = x_scale;
  out->y_scale = y_scale;
  out->x_offset = (size_x / x_scale - xmax - xmin) / 2;
  out->y_offset = (size_y / y_scale - ymax - ymin) / 2;
}

bool plot_scaling_constrained(const PlotRecord* plot) { return plot->options.scaling == 1; }

PlotDevice* driver_device_create(const char* arena_name, std::size_t state_bytes) {
  Arena* arena = arena_create(PLOT_ARENA_ALIGNED, arena_name);
  if (arena == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  auto* device = static_cast<PlotDevice*>(plot_alloc_bytes(arena, sizeof(PlotDevice)));
  void* state = plot_alloc_bytes(arena, state_bytes > 0 ? state_bytes : 1);
  if (device == nullptr || state == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  device->arena = arena;
  device->background = PLOT_WHITE;
  device->state = state;
  return device;
}

void driver_device_destroy(PlotDevice* device) { arena_destroy(device->arena); }

void driver_option_tokens(const char* options, DriverOptionToken each, void* cookie) {
  if (options == nullptr) return;
  const char* p = options;
  while (*p != '\0') {
    while (*p != '\0' && separator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !separator(*p)) ++p;
    // The token is not NUL-terminated, so the callback must use the length. After trailing
    // separators p equals start, and no empty token is reported.
    if (p > start) each(cookie, start, static_cast<std::size_t>(p - start));
  }
}

void driver_refuse_animation(const PlotRecord* plot, const char* message) {
  if (plot->frame_count <= 1) return;
  plot_disconnect();
  plot_fatal(message);
}

void rewrite_styles_without_polygons(PlotRecord* plot) {
  bool three_d = plot->dimension == 3;
  plot->options.object.style = without_polygons(plot->options.object.style, three_d);
  if (plot->first_frame == nullptr) return;
  for (PlotObject* object = plot->first_frame->first_object; object != nullptr;
       object = object->next) {
    object->options.style = without_polygons(object->options.style, three_d);
  }
}

void put_string(PlotPutByte writer, const char* text) {
  if (text != nullptr) plot_put_bytes(writer, text, static_cast<std::int64_t>(std::strlen(text)));
}

void put_counted(PlotPutByte writer, const unsigned char* counted) {
  // The length comes from the first byte, so the sequence may contain zero bytes.
  if (counted != nullptr) plot_put_bytes(writer, counted + 1, counted[0]);
}

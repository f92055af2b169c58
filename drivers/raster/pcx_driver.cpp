// The PCX driver: the raster device with black 0 and white 1, written as one 256-colour PCX
// image (version 5, one plane of 8 bits, run-length encoded, palette at the end).
#include "drivers/raster/pcx_driver.h"

#include <cstring>
#include <string_view>
#include <string>

#include "drivers/common/buffering.h"
#include "drivers/raster/raster_device.h"
#include "plot/driver_main.h"
#include "plot/render.h"

namespace {

// Renders a single-frame plot into the index grid and writes it as a PCX image when the frame
// ends. pcx_device_main refuses animations, applies the size options and installs the frame
// callbacks. The begin callback builds the grid and a palette from the frame's colours; the end
// callback adds the title, writes the file and releases the octree.
constexpr int PCX_DEFAULT_WIDTH = 640;
constexpr int PCX_DEFAULT_HEIGHT = 400;
constexpr int PCX_COLOURS = 256;
constexpr std::size_t OPTIONS_LIMIT = 256;
constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_MAX_RUN = 63;
constexpr int PCX_PALETTE_MARKER = 0x0C;

void option_token(void* cookie, const char* start, std::size_t length) {
  auto* s = static_cast<RasterState*>(cookie);
  // The token arrives as a pointer and a length; the copy supplies the terminating zero that the
  // option parser relies on.
  std::string token(start, length);
  raster_size_option(s, token.c_str(), PCX_BAD_WIDTH, PCX_BAD_HEIGHT);
}

void put_word(PlotPutByte writer, int value) {
  // Low byte first, as PCX stores its words: 639 is 0x027F and goes out as 7F 02.
  writer(0, value & 0xff);
  writer(0, (value >> 8) & 0xff);
}

void put_zeros(PlotPutByte writer, int n) {
  for (int i = 0; i < n; ++i) writer(0, 0);
}

}  // namespace

void pcx_write_file(RasterState* s) {
  PlotPutByte w = s->writer;
  w(0, 10);  // manufacturer
  w(0, 5);   // version
  w(0, 1);   // run-length encoding
  w(0, 8);   // bits per pixel
  put_word(w, 0);
  put_word(w, 0);
  put_word(w, s->width - 1);
  put_word(w, s->height - 1);
  put_word(w, s->width);
  put_word(w, s->height);
  put_zeros(w, 48);  // the 16-colour palette, unused
  w(0, 0);           // reserved
  w(0, 1);           // planes
  put_word(w, s->width);  // bytes per line
  put_word(w, 1);         // palette type
  // 70 bytes are out by now: 16 before the zeroed palette, its 48, and 6 after it. The remaining
  // 58 fill up the header.
  put_zeros(w, PCX_HEADER_BYTES - 70);

  for (int row = 0; row < s->height; ++row) {
    const std::uint8_t* line = s->grid + static_cast<std::size_t>(row) * static_cast<std::size_t>(s->width);
    int x = 0;
    while (x < s->width) {
      int v = line[x];
      // A byte with its two top bits set reads as a run count, so large values cannot stand bare.
      // Here each pixel from 64 up gets its own count of one: two pixels of 200 become C1 C8 C1
      // C8.
      if (v >= 64) {
        w(0, 0xC1);
        w(0, v);
        ++x;
        continue;
      }
      // Smaller values are gathered into runs that stop at the row's end or at 63, the most that
      // the six count bits hold. 100 equal pixels of index 1 become FF 01 E5 01, runs of 63 and
      // 37.
      int n = 1;
      while (x + n < s->width && n < PCX_MAX_RUN && line[x + n] == v) ++n;
      w(0, 0xC0 | n);
      w(0, v);
      x += n;
    }
  }

  w(0, PCX_PALETTE_MARKER);
  for (int i = 0; i < PCX_COLOURS; ++i) {
    // The first two entries must agree with pcx_set_colour, which is the reverse of the GIF order.
    std::uint32_t rgb = i == 0                     ? 0
                        : i == 1                   ? 0xffffff
                        : i - 2 < s->palette_count ? s->palette[i - 2]
                                                   : 0;
    w(0, static_cast<int>(rgb >> 16 & 0xff));
    w(0, static_cast<int>(rgb >> 8 & 0xff));
    w(0, static_cast<int>(rgb & 0xff));
  }
}

namespace {

void pcx_frame_begin(PlotDevice* device, FramePrimitives* primitives) {
  RasterState* s = raster_state(device);
  buffer_begin(device, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
  raster_allocate_grid(s, 1);
  s->octree = octree_new(PCX_COLOURS - 2);
  if (s->octree == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  raster_gather_colours(s, primitives, false);
  s->palette = octree_palette(s->octree, &s->palette_count);
}

int pcx_frame_end(PlotDevice* device, int) {
  RasterState* s = raster_state(device);
  buffer_end(device);
  raster_draw_title(s);
  pcx_write_file(s);
  // pcx_write_file reads the palette obtained from this octree, so the octree is freed only after
  // the file is written, and both pointers are cleared together.
  octree_free(s->octree);
  s->octree = nullptr;
  s->palette = nullptr;
  return 1;
}

}  // namespace

void pcx_device_main(const char*, const unsigned char*, const unsigned char*, const char* options,
                     PlotPutByte writer, int dimension, PlotRecord* plot, const char*, int, int) {
  driver_refuse_animation(plot, PCX_NO_ANIMATION);
  PlotDevice* device = raster_device_create("pcx", plot, writer, PCX_DEFAULT_WIDTH,
                                            PCX_DEFAULT_HEIGHT, pcx_set_colour);
  RasterState* s = raster_state(device);
  s->colours = PCX_COLOURS;
  std::string cut = options != nullptr ? std::string(options).substr(0, OPTIONS_LIMIT) : "";
  driver_option_tokens(cut.c_str(), option_token, s);
  s->window = {s->width / RASTER_INITIAL_DIVISOR, 1, s->height / RASTER_INITIAL_DIVISOR, 1};
  device->frame_begin = pcx_frame_begin;
  device->frame_end = pcx_frame_end;

  plot_render(device, plot, dimension);
  driver_device_destroy(device);
  plot_disconnect();
}

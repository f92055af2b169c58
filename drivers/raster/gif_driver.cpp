// The GIF driver: the raster device with white 0 and black 1, one global colour table for all
// frames, the looping extension for animations, and LZW-compressed images.
#include "drivers/raster/gif_driver.h"

#include <cstring>
#include <string_view>
#include <string>
#include <strings.h>

#include "drivers/common/buffering.h"
#include "drivers/raster/raster_device.h"
#include "plot/driver_main.h"
#include "plot/render.h"
#include "plot/gif_encoder.h"

namespace {

// Draws the frames of a plot one after another into a shared index grid and streams them out as
// images of a single GIF. gif_device_main applies the options, installs the two frame callbacks
// and hands the device to plot_render. The first frame gathers the colours of all frames before
// the screen header and colour table go out, so later frames can reuse the same indices. The
// RasterState carries the grid, octree and palette from frame to frame.
constexpr int GIF_DEFAULT_SIDE = 512;
constexpr int GIF_DEFAULT_COLOURS = 256;
constexpr int GIF_MIN_COLOURS = 3;  // white, black and one palette colour
constexpr std::size_t OPTIONS_LIMIT = 256;

void option_token(void* cookie, const char* start, std::size_t length) {
  auto* s = static_cast<RasterState*>(cookie);
  std::string token(start, length);
  const char* t = token.c_str();
  std::string_view view(token);
  if (raster_size_option(s, t, GIF_BAD_WIDTH, GIF_BAD_HEIGHT)) return;
  if (view.starts_with("colors=") || view.starts_with("colours=")) {
    // The strchr result cannot be null, since both accepted prefixes end in '='.
    const char* value = std::strchr(t, '=') + 1;
    if (!raster_int_option(value, GIF_MIN_COLOURS, GIF_DEFAULT_COLOURS, &s->colours)) {
      plot_fatal(GIF_BAD_COLOURS);
    }
  } else if (view.starts_with("transparent=")) {
    const char* value = t + 12;
    if (*value == '\0') plot_fatal(GIF_BAD_TRANSPARENT);
    if (strcasecmp(value, "true") == 0) {
      s->transparent = true;
    } else if (strcasecmp(value, "false") == 0) {
      s->transparent = false;
    }
  }
}

void write_screen_and_table(RasterState* s, bool animation) {
  gif_put_screen(s->width, s->height, s->colour_bits);
  int entries = 1 << s->colour_bits;
  for (int i = 0; i < entries; ++i) {
    // The order mirrors raster_set_colour: white, black, then palette entry i at index i + 2. With
    // 3 palette colours the table has 8 entries, and 5 to 7 are padded with 0.
    std::uint32_t rgb = i == 0                    ? 0xffffff
                        : i == 1                  ? 0
                        : i - 2 < s->palette_count ? s->palette[i - 2]
                                                   : 0;
    gif_put_rgb(rgb);
  }
  if (animation) gif_put_looping_extension();
}

void gif_frame_begin(PlotDevice* device, FramePrimitives* primitives) {
  RasterState* s = raster_state(device);
  buffer_begin(device, BUFFER_LINES | BUFFER_POINTS | BUFFER_TEXTS);
  if (!s->first_frame_done) {
    s->first_frame_done = true;
    raster_allocate_grid(s, 0);
    // White and black keep two indices for themselves, so 256 colours leave 254 to the octree and
    // the highest index, 255, still fits a grid byte.
    s->octree = octree_new(s->colours - 2);
    if (s->octree == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
    raster_gather_colours(s, primitives, true);
    s->palette = octree_palette(s->octree, &s->palette_count);
    // The table size must be a power of two: 3 palette colours need 5 entries, so the bits rise to
    // 3, giving 8.
    s->colour_bits = 1;
    while ((1 << s->colour_bits) < s->palette_count + 2) ++s->colour_bits;
    write_screen_and_table(s, s->plot->frame_count > 1);
  }
  if (s->transparent) {
    gif_put_byte(GIF_EXTENSION);
    gif_put_byte(0xF9);
    gif_put_byte(0x04);
    gif_put_byte(0x09);  // restore to background, transparent colour given
    gif_put_word(0);     // no delay
    gif_put_byte(0);     // white is transparent
    gif_put_byte(0x00);
  }
  // GIF wants an LZW code size of at least 2, even for a two-colour table. gif_frame_end must pass
  // the compressor the same value.
  gif_put_image_start(s->width, s->height, s->colour_bits < 2 ? 2 : s->colour_bits);
  raster_clear_grid(s, 0);
}

int gif_frame_end(PlotDevice* device, int) {
  RasterState* s = raster_state(device);
  buffer_end(device);
  raster_draw_title(s);
  gif_lzw_compress(s->grid, s->width, s->height, s->colour_bits < 2 ? 2 : s->colour_bits);
  gif_put_byte(0x00);
  return 1;
}

}  // namespace

void gif_device_main(const char*, const unsigned char*, const unsigned char*, const char* options,
                     PlotPutByte writer, int dimension, PlotRecord* plot, const char*, int, int) {
  PlotDevice* device = raster_device_create("gif", plot, writer, GIF_DEFAULT_SIDE,
                                            GIF_DEFAULT_SIDE, raster_set_colour);
  RasterState* s = raster_state(device);
  gif_byte_writer = writer;
  s->colours = GIF_DEFAULT_COLOURS;
  s->transparent = false;
  std::string cut = options != nullptr ? std::string(options).substr(0, OPTIONS_LIMIT) : "";
  driver_option_tokens(cut.c_str(), option_token, s);
  // Depends on the final width and height, so it has to follow the option parsing.
  s->window = {s->width / RASTER_INITIAL_DIVISOR, 1, s->height / RASTER_INITIAL_DIVISOR, 1};
  device->frame_begin = gif_frame_begin;
  device->frame_end = gif_frame_end;

  plot_render(device, plot, dimension);
  gif_put_byte(GIF_TRAILER);
  // The octree is reached through the device's state, so it is freed before the device is
  // destroyed.
  octree_free(s->octree);
  driver_device_destroy(device);
  plot_disconnect();
}

// Colour set-up by visual class: a table and a set-foreground operation per scheme, the
// PseudoColor palette through the colour octree, grey stipples on monochrome screens, and the
// window's graphics contexts.
#include <bit>
#include <cstdio>

#include <X11/StringDefs.h>
#include <X11/Xcms.h>

#include "plot/driver_main.h"
#include "plot/limits.h"
#include "x11plot/x11_state.h"

namespace {

constexpr int X11_INSTALL_DEPTH_MAX = 64;  // widget trees are never this deep

// Rows 1-4 of the stipples; rows 5-8 repeat them. Stipple k has 4k of its 64 bits set.
constexpr unsigned char STIPPLE_ROWS[X11_STIPPLES][4] = {
    {0x00, 0x00, 0x00, 0x00}, {0x11, 0x00, 0x00, 0x00}, {0x11, 0x00, 0x44, 0x00},
    {0x55, 0x00, 0x44, 0x00}, {0x55, 0x00, 0x55, 0x00}, {0x55, 0x22, 0x55, 0x00},
    {0x55, 0x22, 0x55, 0x88}, {0x55, 0xaa, 0x55, 0x88}, {0x55, 0xaa, 0x55, 0xaa},
    {0x77, 0xaa, 0x55, 0xaa}, {0x77, 0xaa, 0xdd, 0xaa}, {0xff, 0xaa, 0xdd, 0xaa},
    {0xff, 0xaa, 0xff, 0xaa}, {0xff, 0xbb, 0xff, 0xaa}, {0xff, 0xbb, 0xff, 0xee},
    {0xff, 0xff, 0xff, 0xee}, {0xff, 0xff, 0xff, 0xff}};

// A colour word holds red in bits 16-23, green in bits 8-15 and blue in bits 0-7. The masks drop
// the bits above, where the drawing code keeps line style and width.
unsigned red_of(std::uint32_t c) { return c >> 16 & 0xff; }
unsigned green_of(std::uint32_t c) { return c >> 8 & 0xff; }
unsigned blue_of(std::uint32_t c) { return c & 0xff; }

// Asks for a read-only cell with the closest colour the hardware offers. On failure *pixel is left
// untouched, so a caller that ignores the result goes on with whatever value it put there before.
bool alloc_colour(X11PlotState* s, unsigned short r, unsigned short g, unsigned short b,
                  unsigned long* pixel) {
  XColor colour{};
  colour.red = r, colour.green = g, colour.blue = b;
  colour.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(s->display, s->colormap, &colour) == 0) return false;
  *pixel = colour.pixel;
  return true;
}

// Xlib sets up its colour-management data for the screen on first use, and inside
// XCopyColormapAndFree that first use takes the display lock a second time and hangs (libX11
// 1.8): so it is set up beforehand.
void copy_colormap_and_free(X11PlotState* s) {
  XcmsDefaultCCC(s->display, s->screen);
  // The copy takes over the cells this client has already allocated, with the same pixel values,
  // and frees them in the old map. Pixels stored in a table before the switch therefore stay
  // valid, while cells that other clients held are free in the copy.
  s->colormap = XCopyColormapAndFree(s->display, s->colormap);
}

void switch_to_private_colormap(X11PlotState* s) {
  copy_colormap_and_free(s);
  // The copied map has a new id, and the windows go on using the old one until they are told.
  x11_install_colormap(s);
}

// The set-up runs once per window, so its tables are never released.
template <typename T>
T* colour_table(X11PlotState* s) {
  // Some fields are read or ORed into before anything here assigns them (the DirectColor levels,
  // cells_in_use, private_map), so the set-up depends on plot_new handing out zeroed memory.
  return plot_new<T>(&s->colour);
}

// The GCs and canvas colours of every scheme.
void create_gcs(X11PlotState* s, unsigned long black, unsigned long white) {
  // Reverse video is settled here by swapping the two pixels; the foreground, background and
  // drawing GCs below follow from fg and bg.
  unsigned long fg = s->reverse_video ? white : black;
  unsigned long bg = s->reverse_video ? black : white;
  s->foreground_pixel = fg;
  s->background_pixel = bg;
  if (s->canvas != nullptr) XtVaSetValues(s->canvas, XtNbackground, bg, nullptr);
  // The clipboard's copy draws into a one-bit pixmap: its GCs must be made for that depth.
  Drawable on = s->monochrome && s->drawable != 0 ? s->drawable : RootWindow(s->display, s->screen);
  // The default font must be loaded before any colour set-up runs, because every GC made here
  // starts with it.
  Font font = s->default_font->fid;
  XGCValues v{};
  unsigned long mask = GCForeground | GCBackground | GCFont;
  if (s->monochrome) {
    v.line_width = 2;
    mask |= GCLineWidth;
  }
  v.font = font;
  v.foreground = fg, v.background = bg;
  s->foreground_gc = XCreateGC(s->display, on, mask, &v);
  // The same GC with the colours swapped: drawing with it erases what the foreground GC drew, as
  // x11_erase_axis_lines does.
  v.foreground = bg, v.background = fg;
  s->background_gc = XCreateGC(s->display, on, mask, &v);
  if (s->monochrome) {
    v.foreground = bg, v.background = fg;
  } else {
    // On a colour screen this GC stays black on white even in reverse video; on a monochrome one
    // it follows the background GC.
    v.foreground = black, v.background = white;
  }
  s->status_gc = XCreateGC(s->display, on, mask, &v);
  XGCValues d{};
  d.font = font;
  // These are starting values: set_foreground, x11_set_line_style and draw_text change this GC
  // while drawing and remember what they last set in it.
  d.foreground = fg, d.background = bg;
  d.fill_style = FillSolid;
  unsigned long drawing_mask = GCForeground | GCBackground | GCFont | GCFillStyle;
  if (s->monochrome) {
    d.function = GXcopy;
    d.fill_rule = WindingRule;
    drawing_mask |= GCFunction | GCFillRule;
  }
  s->drawing_gc = XCreateGC(s->display, on, drawing_mask, &d);
  if (s->monochrome) {
    XGCValues st{};
    st.function = GXcopy;
    // Opaque stippling paints the clear bits too, in the background pixel, so a polygon hides what
    // lies behind it instead of letting it show through the pattern.
    st.fill_style = FillOpaqueStippled;
    st.fill_rule = WindingRule;
    // Black on white even in reverse video, so a stipple with more bits set is darker on either
    // background; x11_mono_stipple does the adjusting for reverse video.
    st.foreground = BlackPixel(s->display, s->screen);
    st.background = WhitePixel(s->display, s->screen);
    st.font = font;
    s->stipple_gc = XCreateGC(s->display, on,
                              GCFunction | GCFillStyle | GCFillRule | GCForeground | GCBackground |
                                  GCFont,
                              &st);
  }
}

// Stands in for a refresh where the colours are fixed, so that s->refresh is set under every
// scheme.
void no_refresh(X11PlotState*) {}

// The end of every scheme's set-up: its table and operations, then the GCs.
void install_scheme(X11PlotState* s, void* table, X11SetForeground set_foreground,
                    X11Refresh refresh, unsigned long black, unsigned long white) {
  s->colour_table = table;
  s->set_foreground = set_foreground;
  s->refresh = refresh;
  create_gcs(s, black, white);
}

// TrueColor.
void truecolor_foreground(X11PlotState* s, GC gc, std::uint32_t colour) {
  auto* t = static_cast<X11TrueColourTable*>(s->colour_table);
  XSetForeground(s->display, gc,
                 x11_truecolor_pixel(t->levels, s->visual->red_mask, s->visual->green_mask,
                                     s->visual->blue_mask, colour));
}

// Each entry is the pixel of a grey, which carries the same level in its red, green and blue bits.
// One table thus serves all three channels, and drawing a colour needs no request to allocate it.
void x11_colour_truecolor(X11PlotState* s) {
  auto* t = colour_table<X11TrueColourTable>(s);
  for (unsigned i = 0; i < 256; ++i) {
    // Xlib intensities have 16 bits, so the 8-bit level goes into the high byte: 255 becomes
    // 65280.
    auto v = static_cast<unsigned short>(i * 256);
    alloc_colour(s, v, v, v, &t->levels[i]);  // failures are not checked
  }
  install_scheme(s, t, truecolor_foreground, no_refresh, BlackPixel(s->display, s->screen),
                 WhitePixel(s->display, s->screen));
}

// DirectColor.
void directcolor_foreground(X11PlotState* s, GC gc, std::uint32_t colour) {
  auto* t = static_cast<X11DirectColourTable*>(s->colour_table);
  // Each channel is scaled from 256 steps to the number of levels its mask has: red 200 with 32
  // levels gives 200 * 32 / 256 = 25. The largest value, 255, gives 31, the last entry.
  unsigned long pixel =
      (t->levels[red_of(colour) * static_cast<unsigned>(t->red_levels) / 256] & s->visual->red_mask) |
      (t->levels[green_of(colour) * static_cast<unsigned>(t->green_levels) / 256] &
       s->visual->green_mask) |
      (t->levels[blue_of(colour) * static_cast<unsigned>(t->blue_levels) / 256] &
       s->visual->blue_mask);
  XSetForeground(s->display, gc, pixel);
}

// Builds one table in which entry i combines the red, green and blue bits for level i, each found
// by allocating a colour with the other two channels at zero. The ends come from black and white,
// and the levels between are filled channel by channel.
void x11_colour_directcolor(X11PlotState* s) {
  int size = s->visual->map_entries;
  auto* t = colour_table<X11DirectColourTable>(s);
  t->levels = plot_new<unsigned long>(&s->colour, size);
  unsigned long masks[3] = {s->visual->red_mask, s->visual->green_mask, s->visual->blue_mask};
  int* counts[3] = {&t->red_levels, &t->green_levels, &t->blue_levels};
  for (int c = 0; c < 3; ++c) {
    int bits = std::popcount(masks[c]);
    // A mask of b bits has 2^b levels, 32 for five bits, but no more than the table has entries.
    // Very wide masks skip the shift, which could overflow.
    long n = bits >= 30 ? size : 1L << bits;
    *counts[c] = static_cast<int>(n < size ? n : size);
  }
  unsigned long black = 0, white = 0;
  alloc_colour(s, 0, 0, 0, &black);
  alloc_colour(s, 0xffff, 0xffff, 0xffff, &white);
  t->levels[0] = black;
  // The top level of each channel can sit at a different index when the masks differ in width, so
  // white is ORed in one channel at a time.
  for (int c = 0; c < 3; ++c) t->levels[*counts[c] - 1] |= white & masks[c];
  bool switched = false;
  for (int c = 0; c < 3; ++c) {
    int n = *counts[c];
    for (int i = 1; i <= n - 2; ++i) {
      unsigned short request[3] = {0, 0, 0};
      // Spreads the levels over the 16-bit range: with n = 32 the step is 2048, so level 10 asks
      // for 20480.
      request[c] = static_cast<unsigned short>((65536 / n) * i);
      unsigned long pixel = 0;
      bool ok = alloc_colour(s, request[0], request[1], request[2], &pixel);
      // The first refusal means that the shared colormap is full. The flag keeps the move to a
      // private map to one, and the refused colour is asked for again there.
      if (!ok && !switched) {
        switched = true;
        switch_to_private_colormap(s);
        alloc_colour(s, request[0], request[1], request[2], &pixel);
      }
      // Only this channel's bits are kept, since the other two channels have entries of their own
      // at this index.
      t->levels[i] |= pixel & masks[c];
    }
  }
  install_scheme(s, t, directcolor_foreground, no_refresh, black, white);
}

// GrayScale.
void grayscale_foreground(X11PlotState* s, GC gc, std::uint32_t colour) {
  auto* t = static_cast<X11GreyTable*>(s->colour_table);
  XSetForeground(s->display, gc, t->greys[x11_grey_index(colour, t->n)]);
}

void x11_colour_grayscale(X11PlotState* s) {
  int n = s->visual->map_entries;
  auto* t = colour_table<X11GreyTable>(s);
  t->n = n;
  // Indices run from 1 to n, matching x11_grey_index, hence the extra element; entry 0 is not
  // used.
  t->greys = plot_new<unsigned long>(&s->colour, n + 1);
  unsigned long black = BlackPixel(s->display, s->screen);
  unsigned long white = WhitePixel(s->display, s->screen);
  t->greys[1] = black;
  t->greys[n] = white;
  bool switched = false;
  // The ends already hold black and white, so i = 1 to n - 2 fills entries 2 to n - 1.
  for (int i = 1; i <= n - 2; ++i) {
    std::uint16_t v = x11_grey_level(i, n, switched);
    unsigned long pixel = 0;
    if (!alloc_colour(s, v, v, v, &pixel) && !switched) {
      switched = true;
      switch_to_private_colormap(s);
      v = x11_grey_level(i, n, true);
      alloc_colour(s, v, v, v, &pixel);
    }
    t->greys[i + 1] = pixel;
  }
  install_scheme(s, t, grayscale_foreground, no_refresh, black, white);
}

// PseudoColor: one palette for the whole plot, rebuilt by every full redraw.
void pseudocolor_foreground(X11PlotState* s, GC gc, std::uint32_t colour) {
  auto* t = static_cast<X11PseudoColourTable*>(s->colour_table);
  // Pure black and white have cells of their own, so merging in the octree cannot shift them. Any
  // other colour maps to a palette index, and pixels[] is filled by x11_colour_refresh, which must
  // run before such a colour is drawn.
  unsigned long pixel = colour == PLOT_BLACK   ? t->black
                        : colour == PLOT_WHITE ? t->white
                                               : t->pixels[octree_lookup(t->octree, colour)];
  XSetForeground(s->display, gc, pixel);
}

template <typename Item>
void add_colours(ColourOctree* octree, const Item* item) {
  // The bits above the RGB part carry style and width; left in, they would reach the octree as
  // part of the colour.
  for (; item != nullptr; item = item->next) octree_add_colour(octree, item->colour & PLOT_RGB_MASK);
}

void free_shared_cells(X11PlotState* s, X11PseudoColourTable* t, int n) {
  if (n > 0) XFreeColors(s->display, s->colormap, t->pixels, n, 0);
}

// Rebuilds the palette from the colours recorded in all frames. While the palette is small its
// cells are allocated in the shared colormap; the first time that fails, the window moves to a
// private map with writable cells, and from then on a refresh only stores new colours into them.
void x11_colour_refresh(X11PlotState* s) {
  auto* t = static_cast<X11PseudoColourTable*>(s->colour_table);
  octree_free(t->octree);
  t->octree = octree_new(t->capacity);
  if (t->octree == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  // Axis lines and axis texts are left out because they are drawn with the foreground GC and take
  // no palette colour.
  for (FramePrimitives* f = s->primitives; f != nullptr; f = f->next) {
    add_colours(t->octree, f->lines);
    add_colours(t->octree, f->points);
    add_colours(t->octree, f->polygons);
    add_colours(t->octree, f->texts);
  }
  int count = 0;
  const std::uint32_t* palette = octree_palette(t->octree, &count);
  if (palette == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  if (!t->private_map) {
    // The last palette's cells go back first, using the count from that refresh; pixels[] is
    // overwritten just below, after which they could no longer be freed.
    free_shared_cells(s, t, t->cells_in_use);
    t->cells_in_use = count;
    int i = 0;
    for (; i < count; ++i) {
      auto r = static_cast<unsigned short>(red_of(palette[i]) * 256);
      auto g = static_cast<unsigned short>(green_of(palette[i]) * 256);
      auto b = static_cast<unsigned short>(blue_of(palette[i]) * 256);
      bool ok = alloc_colour(s, r, g, b, &t->pixels[i]);
      // Reached when the server refuses a cell or when one more than X11_SHARED_CELLS_MAX has been
      // granted. In the second case cell i was allocated as well, so i + 1 cells are freed.
      if (!ok || i == X11_SHARED_CELLS_MAX) {
        // A larger palette would exhaust the shared colormap: take a private one instead.
        free_shared_cells(s, t, ok ? i + 1 : i);
        t->cells_in_use = 0;
        copy_colormap_and_free(s);
        // Reserves the full capacity at once, as writable cells, so later palettes of any size up
        // to it need no further allocation.
        if (XAllocColorCells(s->display, s->colormap, False, nullptr, 0, t->pixels,
                             static_cast<unsigned>(t->capacity)) == 0) {
          std::fputs(X11_COLOUR_CELLS_FAILED, stderr);
          plot_fatal(X11_COLOUR_CELLS_FATAL);
        }
        x11_install_colormap(s);
        t->private_map = true;
        break;
      }
    }
    // The whole palette fitted into shared cells, which already have their colours. After the
    // break above, i is less than count and the new private cells still have to be stored.
    if (i == count) return;
  }
  // Large enough because the octree is created with t->capacity, which x11_pseudocolor_capacity
  // limits to 256.
  XColor cells[256];
  for (int i = 0; i < count; ++i) {
    cells[i].pixel = t->pixels[i];
    cells[i].red = static_cast<unsigned short>(red_of(palette[i]) * 256);
    cells[i].green = static_cast<unsigned short>(green_of(palette[i]) * 256);
    cells[i].blue = static_cast<unsigned short>(blue_of(palette[i]) * 256);
    cells[i].flags = DoRed | DoGreen | DoBlue;
  }
  if (count > 0) XStoreColors(s->display, s->colormap, cells, count);
  t->cells_in_use = count;
}

void x11_colour_pseudocolor(X11PlotState* s) {
  auto* t = colour_table<X11PseudoColourTable>(s);
  alloc_colour(s, 0, 0, 0, &t->black);
  alloc_colour(s, 0xffff, 0xffff, 0xffff, &t->white);
  t->capacity = x11_pseudocolor_capacity(s->visual->map_entries);
  t->octree = octree_new(t->capacity);
  if (t->octree == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  // No palette is built here: the octree is still empty, and the first refresh fills it and
  // allocates the cells.
  install_scheme(s, t, pseudocolor_foreground, x11_colour_refresh, t->black, t->white);
}

// Monochrome: grey levels as stipples on the stipple GC, black or the foreground elsewhere.
void mono_foreground(X11PlotState* s, GC gc, std::uint32_t colour) {
  auto* t = static_cast<X11MonoTable*>(s->colour_table);
  // Polygons come through the stipple GC, where the grey is a pattern and the foreground pixel
  // stays black. The last pattern is remembered to avoid a request for each polygon of the same
  // shade.
  if (gc == s->stipple_gc) {
    int k = x11_mono_stipple(colour, s->reverse_video);
    if (k != t->stipple) XSetStipple(s->display, gc, t->stipples[k]);
    t->stipple = k;
    return;
  }
  int non_black = colour != 0 ? 1 : 0;
  // One remembered value serves whichever other GC is passed in, so this holds while a single GC,
  // the drawing GC, is used with it.
  if (non_black == t->non_black) return;
  XSetForeground(s->display, gc, non_black ? t->foreground : t->black);
  t->non_black = non_black;
}

}  // namespace

void x11_colour_mono(X11PlotState* s) {
  auto* t = colour_table<X11MonoTable>(s);
  // -1 matches no stipple and no colour state, so the first use of each GC sends its setting.
  t->stipple = -1;
  t->non_black = -1;
  t->black = BlackPixel(s->display, s->screen);
  t->white = WhitePixel(s->display, s->screen);
  t->foreground = s->reverse_video ? t->white : t->black;
  Window root = RootWindow(s->display, s->screen);
  for (int k = 0; k < X11_STIPPLES; ++k) {
    char rows[8];
    // Each pattern is four rows high and is repeated to fill the 8 by 8 bitmap.
    for (int r = 0; r < 8; ++r) rows[r] = static_cast<char>(STIPPLE_ROWS[k][r % 4]);
    t->stipples[k] = XCreateBitmapFromData(s->display, root, rows, 8, 8);
  }
  // Must come before install_scheme: create_gcs tests it to choose the drawable, the line width
  // and whether to make the stipple GC.
  s->monochrome = true;
  install_scheme(s, t, mono_foreground, no_refresh, t->black, t->white);
}

namespace {

void install_on_children(Display* display, Window window, Colormap colormap, int depth) {
  if (depth > X11_INSTALL_DEPTH_MAX) return;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  // A window whose children cannot be listed is skipped, and its siblings are still handled.
  if (XQueryTree(display, window, &root, &parent, &children, &n) == 0) return;
  for (unsigned k = 0; k < n; ++k) {
    XSetWindowColormap(display, children[k], colormap);
    install_on_children(display, children[k], colormap, depth + 1);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

// Takes each channel's bits from the grey of that level. With masks 0xf800, 0x07e0 and 0x001f,
// pure red takes 0xf800 from levels[255], and the green and blue bits of levels[0].
unsigned long x11_truecolor_pixel(const unsigned long levels[256], unsigned long red_mask,
                                  unsigned long green_mask, unsigned long blue_mask,
                                  std::uint32_t colour) {
  return (levels[red_of(colour)] & red_mask) | (levels[green_of(colour)] & green_mask) |
         (levels[blue_of(colour)] & blue_mask);
}

int x11_grey_index(std::uint32_t colour, int n) {
  // The luminance weights add up to 100, so y is at most 25500. Dividing by 25600 keeps the result
  // within 1 to n: white with n = 256 gives 255 + 1 = 256, and black gives 1.
  long y = 30L * red_of(colour) + 59L * green_of(colour) + 11L * blue_of(colour);
  return static_cast<int>(y * n / 25600 + 1);
}

std::uint16_t x11_grey_level(int i, int n, bool private_map) {
  // A private map spreads the greys over the full range; in a shared one they start at 63. With n
  // = 256 and i = 128 the levels are 128 and 96 + 63 = 159.
  long level = private_map ? (i * 256L) / n : (i * 192L) / n + 63;
  return static_cast<std::uint16_t>(level * 256);
}

int x11_pseudocolor_capacity(int colormap_size) {
  // Takes seven eighths of the map less three cells, so that some stay free: 256 entries give 7 *
  // 253 / 8 = 221, and 16 give 11.
  int capacity = 7 * (colormap_size - 3) / 8;
  return capacity > 256 ? 256 : capacity;
}

int x11_mono_stipple(std::uint32_t colour, bool reverse_video) {
  // The weights add up to 1600, so brightness b runs from 0 for black to 16 for white. Pure red
  // gives 122400 / 25500 = 4, hence stipple 12.
  int b = static_cast<int>((176 * blue_of(colour) + 480 * red_of(colour) + 944 * green_of(colour)) /
                           25500);
  int k = 16 - b;
  // A fill that would vanish into the background keeps a trace of pattern: white on a white
  // background gets stipple 1, and black in reverse video gets 15.
  if (!reverse_video && k == 0) k = 1;
  if (reverse_video && k == 16) k = 15;
  return k;
}

const unsigned char* x11_stipple_rows(int k) { return STIPPLE_ROWS[k]; }

void x11_install_colormap(X11PlotState* state) {
  // The shell must be realized by now, as before that it has no window to set the colormap on.
  Window shell = XtWindow(state->shell);
  XSetWindowColormap(state->display, shell, state->colormap);
  install_on_children(state->display, shell, state->colormap, 0);
}

// Picks the scheme from the visual class and the size of its colormap, falling back to stipples
// when there are too few entries for a useful palette. The display, screen, visual, shell and
// default font must be in the state beforehand; the colormap starts as the screen's shared one.
void x11_colour_setup(X11PlotState* state) {
  state->colormap = DefaultColormap(state->display, state->screen);
  int size = state->visual->map_entries;
  switch (state->visual->c_class) {
    case GrayScale:
      size <= 15 ? x11_colour_mono(state) : x11_colour_grayscale(state);
      break;
    case PseudoColor:
      size <= 15 ? x11_colour_mono(state) : x11_colour_pseudocolor(state);
      break;
    case TrueColor:
      // For TrueColor and DirectColor the size counts the levels of one channel, not all colours,
      // hence the lower limit.
      size <= 3 ? x11_colour_mono(state) : x11_colour_truecolor(state);
      break;
    case DirectColor:
      size <= 3 ? x11_colour_mono(state) : x11_colour_directcolor(state);
      break;
    // The static classes, StaticGray and StaticColor, end up here.
    default:
      x11_colour_mono(state);
      break;
  }
  // Copying areas with these GCs would otherwise queue an exposure event for each copy.
  XSetGraphicsExposures(state->display, state->foreground_gc, False);
  XSetGraphicsExposures(state->display, state->background_gc, False);
}

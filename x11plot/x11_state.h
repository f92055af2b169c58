// The X11 plot window's private state, its per-frame display lists, and the entries shared by
// its window, colour, drawing and redraw modules.
#pragma once

#include <cstdint>
#include <new>

#include <sys/types.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "kernel/arena/arena.h"
#include "kernel/plotxfer/plot_record.h"
#include "plot/colour_octree.h"
#include "plot/driver_main.h"
#include "plot/frame_primitives.h"
#include "plot/plot_device.h"
#include "plot/view.h"

// Messages of the window.
inline constexpr const char X11_FAILURE_PREFIX[] = "Orvex X driver failure:";
inline constexpr const char X11_REDRAW_OUT_OF_MEMORY[] = "Error in plot - probably out of memory";
inline constexpr const char X11_ALL_FRAMES[] = "All Frames Completed";
inline constexpr const char X11_FRAME_OF[] = "Frame %d of %d";
inline constexpr const char X11_COLOUR_CELLS_FAILED[] = "X11Colour: could not allocate colour cells\n";
inline constexpr const char X11_COLOUR_CELLS_FATAL[] = "Could not allocate colour cells\n";
inline constexpr const char X11_NO_MORE_FRAMES[] = "No more frames";
inline constexpr const char X11_VIEW_FORMAT[] = "Theta=%3d Phi=%3d R=%4.2f";
inline constexpr const char X11_LOCATE_FORMAT[] = "X = %7.4g, Y = %7.4g";
// With this variable set, every status text is also written to standard error, "status: TEXT".
inline constexpr const char X11_TRACE_VARIABLE[] = "ORVEX_TEST_TRACE";
inline constexpr const char X11_NO_COPY_RESOURCES[] =
    "No workstation resources available for copy.";
inline constexpr const char X11_CLIPBOARD_LOCKED[] = "Clipboard locked by another application";
inline constexpr const char X11_CANNOT_OPEN_OUTPUT[] = "Could not open output file";

// Pending mask bits.
constexpr std::uint32_t X11_PENDING_FIRST_EXPOSE = 0x80;
constexpr std::uint32_t X11_PENDING_PREVIEW = 0x40;
constexpr std::uint32_t X11_PENDING_DRAG = 0x20;
constexpr std::uint32_t X11_PENDING_VIEW = 0x08;
constexpr std::uint32_t X11_PENDING_STYLE = 0x04;
constexpr std::uint32_t X11_PENDING_AXES = 0x02;
constexpr std::uint32_t X11_PENDING_COLOUR = 0x01;
constexpr std::uint32_t X11_PENDING_INITIAL = 0x9f;

// Play flags of an animation.
constexpr std::uint32_t X11_PLAY_CYCLE = 0x01;
constexpr std::uint32_t X11_PLAY_PLAYING = 0x08;

constexpr int X11_ZOOM_SIZE = 200;            // pixels, square
constexpr int X11_ZOOM_MAGNIFICATION = 10;
constexpr int X11_OPTION_ROWS = 60;           // rows of the option-menu table

constexpr int X11_SEGMENT_BATCH = 1023;       // segments per XDrawSegments
constexpr int X11_WATCHDOG_MS = 100;
constexpr int X11_ERROR_TEXT_BYTES = 128;
constexpr int X11_NO_FONT = -3;               // matches no font index
constexpr int X11_SHARED_CELLS_MAX = 32;      // shared colormap cells before a private colormap
constexpr int X11_STIPPLES = 17;

// Display-list records: plot primitives in "x11-image", axes in "x11-axes".
struct X11Line {
  double x1, y1, x2, y2;
  std::uint32_t colour;
  X11Line* next;
};

struct X11Point {
  double x, y;
  std::uint32_t colour;
  X11Point* next;
};

struct X11Polygon {
  int count;
  std::uint32_t colour;
  X11Polygon* next;
  double* xy;  // count pairs x, y
};

struct X11Text {
  double x, y;
  std::uint32_t colour;
  std::int16_t alignment;
  std::int16_t font;
  char* text;
  X11Text* next;
};

template <typename Item>
struct X11List {
  Item* head;
  Item* tail;
};

// What one animation frame shows, recorded for exposures, animation and zoom.
struct X11Frame {
  Pixmap pixmap;  // fast animation only
  PlotFrame* frame;
  ViewMatrix matrix;
  ViewMapping mapping;
  X11List<X11Line> lines;
  X11List<X11Point> points;
  X11List<X11Polygon> polygons;
  X11List<X11Text> texts;
  X11Line* axis_lines;  // newest first
  X11Text* axis_texts;
  double xmin, ymin, xmax, ymax;
};

// The clip rectangle of the list-drawing routines, in pixels.
struct X11Clip {
  int left, right, top, bottom;
};

struct X11PlotState;
using X11SetForeground = void (*)(X11PlotState* state, GC gc, std::uint32_t colour);
using X11Refresh = void (*)(X11PlotState* state);
using X11Redraw = void (*)(PlotDevice* device);

// Colour tables by visual class.
struct X11TrueColourTable {
  unsigned long levels[256];
};

struct X11DirectColourTable {
  int red_levels, green_levels, blue_levels;
  unsigned long* levels;  // colormap size entries
};

struct X11GreyTable {
  int n;
  unsigned long* greys;  // greys[1..n]
};

struct X11PseudoColourTable {
  unsigned long black, white;
  bool private_map;
  int capacity;
  int cells_in_use;
  ColourOctree* octree;
  unsigned long pixels[256];
};

struct X11MonoTable {
  int stipple;          // current stipple index, -1 none yet
  int non_black;        // cached flag of the other GCs, -1 none yet
  unsigned long black, white, foreground;
  Pixmap stipples[X11_STIPPLES];
};

struct X11Font {
  XFontStruct* font;
};

// The option-menu table: every toggle, separator and cascade of the drawing, colour, axes and
// projection menus, in creation order.
enum class X11Menu : std::uint8_t { drawing, width, line, symbol, grid, colour, axes, projection };
enum class X11Option : std::uint8_t {
  none, style, thickness, line_style, symbol, grid_style, colour, user_colour, light_model,
  axes_style, orthogonal, perspective, scaling, frame_view
};
enum class X11RowKind : std::uint8_t { toggle, separator, cascade };
// Where a row exists.
constexpr std::uint32_t X11_IN_2D = 0x01;
constexpr std::uint32_t X11_IN_3D = 0x02;
constexpr std::uint32_t X11_IN_ANIMATIONS = 0x04;     // with 2-D or 3-D: only for animations
constexpr std::uint32_t X11_IF_USER_COLOUR = 0x08;    // the plot colours itself
constexpr std::uint32_t X11_IF_USER_LIGHT = 0x10;     // the plot brings its own light
struct X11MenuRow {
  X11RowKind kind;
  const char* name;
  X11Menu menu;     // the pulldown the row is created in
  X11Menu submenu;  // cascades: the pulldown they open
  X11Option option;
  double value;     // projection rows: the perspective parameter r
  std::uint32_t pending;
  std::uint32_t windows;
  std::uint32_t omitted_by;  // bits of plot_fixed_options, 0 never
};
extern const X11MenuRow x11_menu_rows[X11_OPTION_ROWS];

struct X11PlotState {
  // X connection.
  Display* display;
  XtAppContext app;
  Visual* visual;
  int screen;
  int depth;
  Colormap colormap;

  // Widgets.
  Widget shell, layout, menubar, help_panel, canvas, animate_bar, label_bar;
  Window canvas_window;

  // Graphics contexts, and the drawing GC's cached line attributes.
  GC background_gc, foreground_gc, stipple_gc, drawing_gc, status_gc;
  int line_width, line_style;

  // Fonts.
  XFontStruct* default_font;
  XFontStruct* title_font;
  X11Font* fonts;  // the plot's font table, counted from 0 for its font 1
  int font_count;
  int text_font;   // the index set in the drawing GC

  // Options from resources.
  bool reverse_video;
  bool fast_animation;
  int frame_delay;

  // Arenas.
  Arena image, scene, axes, colour;

  // Frames.
  X11Frame* frames;
  int frame_count;
  X11Frame* current;
  FramePrimitives* primitives;
  PlotRecord* plot;

  // Drawing target and window mapping.
  Drawable drawable;
  int width, height;
  double xmin, ymin, xmax, ymax;
  double ox, oy, sx, sy;
  Pixmap back_pixmap;

  // Colour.
  void* colour_table;
  X11Refresh refresh;
  X11SetForeground set_foreground;
  bool monochrome;
  unsigned long foreground_pixel, background_pixel;

  // Redraw control.
  X11Redraw full_redraw;
  X11Redraw preview;
  std::uint32_t pending;
  bool draw_polygons, draw_lines, draw_points, draw_texts;

  // Option menus: the pulldowns, and one toggle per row of the table (null when not created).
  Widget menus[8];
  Widget option_toggles[X11_OPTION_ROWS];
  std::int32_t saved_colour_kind;  // what "colouruser" gives back

  // Animation.
  bool animating;
  std::uint32_t play;
  int direction;  // 0 forward, 1 backward
  XtIntervalId timer;

  // Rotation, locate and zoom.
  X11Frame preview_frame;
  int last_x, last_y;
  bool orientation_fixed;
  bool zoom_up;
  double zoom_ox, zoom_oy, zoom_sx, zoom_sy;
  Widget zoom_shell, zoom_canvas;

  bool help_shown;
  Cursor busy_cursor, crosshair_cursor;

  // Messages.
  const char* status;  // null, a fixed text or status_text
  char status_text[64];
  const char* x_error;
  pid_t parent;
  bool quit;
};

// The one window of the process, for callbacks without client data.
extern PlotDevice* x11_global_device;
// Full redraws since the program started; the test build reports it on exit.
extern long x11_full_redraw_count;

inline X11PlotState* x11_state(PlotDevice* device) {
  return static_cast<X11PlotState*>(device->state);
}

// Window (x11_window.cpp).
void x11_device_main(const char* device, const unsigned char* prefix, const unsigned char* suffix,
                     const char* options, PlotPutByte writer, int dimension, PlotRecord* plot,
                     const char* title, int a, int b);
PlotDevice* x11_build_window(PlotRecord* plot);
// The device operations, background and pending mask of a built window, before its first Expose.
void x11_ready_device(PlotDevice* device);
void x11_show_message(X11PlotState* state, const char* text);
void x11_draw_status(X11PlotState* state);
int x11_x_error(Display* display, XErrorEvent* event);
void x11_teardown(X11PlotState* state);
void x11_set_busy(X11PlotState* state, bool busy);

// Every entry from Xt goes through here: a fatal error of the core must not cross C code.
template <typename Body>
void x11_guarded(Body body) {
  try {
    body();
  } catch (const PlotFatal&) {
    if (x11_global_device != nullptr) {
      x11_show_message(x11_state(x11_global_device), X11_REDRAW_OUT_OF_MEMORY);
    }
  } catch (const std::bad_alloc&) {
    if (x11_global_device != nullptr) {
      x11_show_message(x11_state(x11_global_device), X11_REDRAW_OUT_OF_MEMORY);
    }
  }
}

// Colour set-up (x11_colour.cpp).
void x11_colour_setup(X11PlotState* state);
void x11_colour_mono(X11PlotState* state);
void x11_install_colormap(X11PlotState* state);
// The table arithmetic of the schemes, kept apart from X so that it can be checked alone.
unsigned long x11_truecolor_pixel(const unsigned long levels[256], unsigned long red_mask,
                                  unsigned long green_mask, unsigned long blue_mask,
                                  std::uint32_t colour);
int x11_grey_index(std::uint32_t colour, int n);  // into greys[1..n]
std::uint16_t x11_grey_level(int i, int n, bool private_map);
int x11_pseudocolor_capacity(int colormap_size);
int x11_mono_stipple(std::uint32_t colour, bool reverse_video);
const unsigned char* x11_stipple_rows(int k);  // 8 rows

// Option menus (x11_menus.cpp).
bool x11_menu_row_exists(const X11MenuRow& row, bool two_d, bool animation, std::uint32_t fixed,
                         const PlotRecord* plot);
// The toggles and cascades of the option menus under their cascades in the menu bar, the
// initial selection set.
void x11_build_option_menus(X11PlotState* state, PlotDevice* device, Arena* arena,
                            std::uint32_t fixed);

// Animation (x11_animation.cpp).
int x11_faster_delay(int delay);
int x11_slower_delay(int delay);
void x11_build_animation_bar(X11PlotState* state, PlotDevice* device);
void x11_anim_show(PlotDevice* device);
void x11_anim_step(PlotDevice* device);
void x11_anim_stop_playing(X11PlotState* state);
// frame becomes the current frame, with its own box when every frame has its own view.
void x11_make_current(X11PlotState* state, X11Frame* frame);

// Rotation preview, rotation, locate and zoom (x11_interact.cpp).
// An angle turned by pixels of a drag across extent pixels (half a turn), rounded and wrapped.
int x11_turned_angle(double angle, int pixels, int extent);
void x11_rotate_preview(PlotDevice* device);
void x11_show_view(PlotDevice* device, PlotRecord* plot);
void x11_rotate_action(Widget widget, XEvent* event, String* params, Cardinal* count);
void x11_locate_action(Widget widget, XEvent* event, String* params, Cardinal* count);
void x11_zoom_action(Widget widget, XEvent* event, String* params, Cardinal* count);

// Device operations and display lists (x11_draw.cpp).
void x11_fill_device(PlotDevice* device);
void x11_set_line_style(X11PlotState* state, GC gc, int width, int style);
int x11_fold_line_style(int style);
// The two dash lengths of a folded style above 1.
const char* x11_dash_list(int folded_style);
int x11_font_name(char* buffer, std::size_t size, const PlotFont* font);
int x11_pixel_x(const X11PlotState* state, double x);
int x11_pixel_y(const X11PlotState* state, double y);
// The anchor of a text of extent w, a (ascent), fd (font descent) drawn at (px, py) with the
// alignment flags, pulled back inside a canvas of width by height.
void x11_place_text(int alignment, int w, int a, int fd, int width, int height, int* px, int* py);
void x11_draw_lines(PlotDevice* device, X11Line* head, X11Clip* clip);
void x11_draw_points(PlotDevice* device, X11Point* head, X11Clip* clip);
void x11_draw_polygons(PlotDevice* device, X11Polygon* head, X11Clip* clip);
void x11_draw_texts(PlotDevice* device, X11Text* head, X11Clip* clip);
void x11_draw_axis_lines(PlotDevice* device, X11Line* head, X11Clip* clip);
// The same segments in the background colour: what they drew is gone.
void x11_erase_axis_lines(PlotDevice* device, X11Line* head);
void x11_draw_axis_texts(PlotDevice* device, X11Text* head, X11Clip* clip);

// Redraw (x11_redraw.cpp).
void x11_mapping(double xmin, double ymin, double xmax, double ymax, int width, int height,
                 bool constrained, double* ox, double* oy, double* sx, double* sy);
void x11_update_mapping(X11PlotState* state);
void x11_redraw_3d(PlotDevice* device);
void x11_redraw_2d(PlotDevice* device);
void x11_draw_title(X11PlotState* state, PlotRecord* plot, PlotFrame* frame);
int x11_frame_has_coloured_polygons(const FramePrimitives* primitives);
// The current drawable gets the frame's lists, axes and (unless the preview shows) title.
void x11_draw_frame(PlotDevice* device, X11Frame* frame, X11Clip* clip);
void x11_fill_background(X11PlotState* state, Drawable drawable);
void x11_expose(Widget widget, XtPointer device, XEvent* event, Boolean* go_on);
void x11_resize(Widget widget, XtPointer device, XEvent* event, Boolean* go_on);

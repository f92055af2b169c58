// The X11 device entry: the kernel gets its reply at once, then a Motif window shows the plot
// until it is closed or the process that asked for it goes away.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/cursorfont.h>
#include <Xm/CascadeBG.h>
#include <Xm/Form.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushBG.h>
#include <Xm/RepType.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include "plot/driver_main.h"
#include "plot/fixed_options.h"
#include "plot/limits.h"
#include "x11plot/x11_hardcopy.h"
#include "x11plot/x11_state.h"

// Opens an X display, builds the Motif window for one plot record and runs the Xt event loop in a
// process of its own. The device and its state are made together in one arena; widget callbacks
// get the device as client data, while key and pointer actions and the X error handler, which
// carry no such data, reach it through the global pointer below. Window set-up comes first, then
// the device is filled, then the parent watchdog is started. The quit key, the Close button, the
// window manager and the watchdog leave by the same path: they set the quit flag, and the loop
// ends and tears the window down.
PlotDevice* x11_global_device = nullptr;
long x11_full_redraw_count = 0;

namespace {

constexpr int ICON_WIDTH = 33;
constexpr int ICON_HEIGHT = 40;
// Rounds up to whole bytes, as X bitmaps pad each row: 33 pixels take (33 + 7) / 8 = 5 bytes, with
// 7 bits unused.
constexpr int ICON_ROW_BYTES = (ICON_WIDTH + 7) / 8;

// XtGetApplicationResources writes into this struct by the offsets and sizes in resource_table, so
// a field whose type changes needs its table entry changed too.
struct X11Resources {
  Boolean reverse_video;
  XFontStruct* font;
  Boolean fast_animation;
  String device_list;
  XFontStruct* title_font;
  int frame_delay;
};

// The defaults are given as strings, and Xt converts them to each field's type just as it converts
// a value from a user's resource file. A fifth column of another type than XtRString would have to
// point at a value of that type.
XtResource resource_table[] = {
    {const_cast<char*>("reverseVideo"), const_cast<char*>("ReverseVideo"), XtRBoolean,
     sizeof(Boolean), XtOffsetOf(X11Resources, reverse_video), XtRString,
     const_cast<char*>("False")},
    {const_cast<char*>("font"), const_cast<char*>("Font"), XtRFontStruct, sizeof(XFontStruct*),
     XtOffsetOf(X11Resources, font), XtRString, const_cast<char*>("Fixed")},
    {const_cast<char*>("fastanimation"), const_cast<char*>("Fastanimation"), XtRBoolean,
     sizeof(Boolean), XtOffsetOf(X11Resources, fast_animation), XtRString,
     const_cast<char*>("False")},
    {const_cast<char*>("devicelist"), const_cast<char*>("String"), XtRString, sizeof(String),
     XtOffsetOf(X11Resources, device_list), XtRString, const_cast<char*>("")},
    {const_cast<char*>("titlefont"), const_cast<char*>("Font"), XtRFontStruct,
     sizeof(XFontStruct*), XtOffsetOf(X11Resources, title_font), XtRString,
     const_cast<char*>("Fixed")},
    {const_cast<char*>("framedelay"), const_cast<char*>("Framedelay"), XtRInt, sizeof(int),
     XtOffsetOf(X11Resources, frame_delay), XtRString, const_cast<char*>("5")},
};

// The system ships no resource file: these give the canvas a size, the widgets their labels and
// the canvas its bindings. A user's resources override them.
const char* const COMMON_FALLBACKS[] = {
    "*canvas.width: 500",
    // Keys reach the canvas, which takes no part in keyboard traversal, from the pointer.
    "*keyboardFocusPolicy: pointer",
    "*canvas.height: 500",
    "*animatecanvas.width: 500",
    "*animatecanvas.height: 500",
    "*filemenu.labelString: File",
    "*editmenu.labelString: Edit",
    "*drawingmenu.labelString: Style",
    "*colourmenu.labelString: Color",
    "*axesmenu.labelString: Axes",
    "*projectionmenu.labelString: Projection",
    "*helpmenu.labelString: Help",
    "*hardcopymenu.labelString: Print",
    "*closebutton.labelString: Close",
    "*copybutton.labelString: Copy",
    "*helpinfo.labelString: About This Window",
    "*animatebar.orientation: horizontal",
    "*labelbar.orientation: horizontal",
    "*stylepatch.labelString: Patch",
    "*stylepatchnogrid.labelString: Patch without grid",
    "*stylepatchcontour.labelString: Patch and contour",
    "*stylehidden.labelString: Hidden line",
    "*stylecontour.labelString: Contour",
    "*styleline.labelString: Wireframe",
    "*stylepoint.labelString: Point",
    "*widthmenu.labelString: Line Width",
    "*widththin.labelString: Thin",
    "*widthmedium.labelString: Medium",
    "*widththick.labelString: Thick",
    "*widthdefault.labelString: Default",
    "*linemenu.labelString: Line Style",
    "*dashsolid.labelString: Solid",
    "*dash2.labelString: Dash 2",
    "*dash3.labelString: Dash 3",
    "*dash4.labelString: Dash 4",
    "*dash5.labelString: Dash 5",
    "*dash6.labelString: Dash 6",
    "*dash7.labelString: Dash 7",
    "*dashdefault.labelString: Default",
    "*symbolmenu.labelString: Symbol",
    "*symbolcross.labelString: Cross",
    "*symbolcircle.labelString: Circle",
    "*symboldiamond.labelString: Diamond",
    "*symbolbox.labelString: Box",
    "*symbolpoint.labelString: Point",
    "*symboldefault.labelString: Default",
    "*gridmenu.labelString: Grid Style",
    "*gridfull.labelString: Triangular",
    "*gridhalf.labelString: Rectangular",
    "*colourxyz.labelString: XYZ",
    "*colourxy.labelString: XY",
    "*colourz.labelString: Z",
    "*colourzhue.labelString: Z (Hue)",
    "*colourzgrey.labelString: Z (Grayscale)",
    "*colournone.labelString: No Coloring",
    "*colouruser.labelString: User Coloring",
    "*lightnone.labelString: No Lighting",
    "*lightuser.labelString: User Lighting",
    "*light1.labelString: Light Scheme 1",
    "*light2.labelString: Light Scheme 2",
    "*light3.labelString: Light Scheme 3",
    "*light4.labelString: Light Scheme 4",
    "*axesboxed.labelString: Boxed",
    "*axesframed.labelString: Framed",
    "*axesnormal.labelString: Normal",
    "*axesnone.labelString: None",
    "*orthogonal.labelString: No Perspective",
    "*perspectivefar.labelString: Far Perspective",
    "*perspective.labelString: Medium Perspective",
    "*perspectivenear.labelString: Near Perspective",
    "*constrained.labelString: Constrained",
    "*unconstrained.labelString: Unconstrained",
    "*uniform.labelString: Uniform Frames",
    "*nonuniform.labelString: Frames Own View",
    "*labelbutton.labelString: Labels",
    "*stoplabel.labelString: Stop",
    "*playlabel.labelString: Play",
    "*advancelabel.labelString: Step",
    "*fasterlabel.labelString: Faster",
    "*slowerlabel.labelString: Slower",
    "*modelabel.labelString: Once/Cycle",
    "*directionlabel.labelString: Direction",
    "*labellabel.labelString: Labels",
    "*helpclosebutton.labelString: Close",
    "*helppanel.title: Plot Window Help",
    "*helptext.rows: 12",
    "*helptext.value: The plot window shows one plot.\\n"
    "Press a pointer button over the plot and release it to turn a 3-D plot or locate a point "
    "of a 2-D plot; the middle button magnifies a region.\\n"
    "Key p redraws the plot after a change, key q closes the window.",
};

// Both vectors live at file scope because fallback_resources hands Xt bare pointers into them,
// which must stay good after it returns.
std::vector<std::string> fallback_strings;
std::vector<String> fallback_pointers;

// The canvas bindings of a 2-D window (locate) or a 3-D one (rotate).
String* fallback_resources(bool two_d) {
  const char* pointer = two_d ? "locate" : "rotate";
  fallback_strings.assign(std::begin(COMMON_FALLBACKS), std::end(COMMON_FALLBACKS));
  // Both canvas names get the same bindings, since build_widgets names the canvas by whether the
  // plot is animated. Press and release call the same action, which has to tell them apart by the
  // event. The doubled backslash leaves a backslash and an n in the string, which the resource
  // syntax reads as a newline between bindings.
  for (const char* canvas : {"canvas", "animatecanvas"}) {
    // Under the layout: the zoom window's canvas takes no actions.
    std::string bindings = std::string("*layout.") + canvas +
                           ".translations: #override\\n"
                           "<Btn1Down>: " + pointer + "()\\n"
                           "<Btn1Up>: " + pointer + "()\\n"
                           "<Btn2Down>: zoom()\\n"
                           "<Btn2Up>: zoom()\\n"
                           "<Key>p: plot()\\n"
                           "<Key>q: quit()";
    fallback_strings.push_back(bindings);
  }
  fallback_pointers.clear();
  // Pointers are taken only after the last push_back: growing the vector moves the strings, and a
  // pointer from data() taken earlier could then dangle.
  for (std::string& s : fallback_strings) fallback_pointers.push_back(s.data());
  // Xt finds the end of the list by this null entry.
  fallback_pointers.push_back(nullptr);
  return fallback_pointers.data();
}

// Null until x11_build_window has set the global device, so callers test the result before using
// it.
X11PlotState* global_state() {
  return x11_global_device != nullptr ? x11_state(x11_global_device) : nullptr;
}

// Only raises the flag; x11_device_main tests it once this event has been dispatched.
void quit_action(Widget, XEvent*, String*, Cardinal*) {
  if (X11PlotState* s = global_state()) s->quit = true;
}

void plot_action(Widget, XEvent*, String*, Cardinal*) {
  X11PlotState* s = global_state();
  // With nothing pending the key does nothing, so pressing it repeatedly doesn't redraw an
  // unchanged plot.
  if (s == nullptr || s->pending == 0) return;
  x11_guarded([&] { s->full_redraw(x11_global_device); });
}

// The names here must match those that fallback_resources binds: locate exists only in the 2-D
// table and rotate only in the 3-D one. x11_build_window registers either table with a literal
// count of 4, so an added entry needs that count raised as well.
XtActionsRec actions_2d[] = {{const_cast<char*>("locate"), x11_locate_action},
                             {const_cast<char*>("plot"), plot_action},
                             {const_cast<char*>("quit"), quit_action},
                             {const_cast<char*>("zoom"), x11_zoom_action}};
XtActionsRec actions_3d[] = {{const_cast<char*>("rotate"), x11_rotate_action},
                             {const_cast<char*>("plot"), plot_action},
                             {const_cast<char*>("quit"), quit_action},
                             {const_cast<char*>("zoom"), x11_zoom_action}};

void close_callback(Widget, XtPointer device, XtPointer) {
  x11_state(static_cast<PlotDevice*>(device))->quit = true;
}

// Serves both the Help menu entry and the form's help callback. A panel that is already up is
// popped down first, so that XtPopup maps it again instead of merely raising it. XtGrabNone leaves
// the plot window usable while the help is open.
void help_callback(Widget, XtPointer device, XtPointer) {
  X11PlotState* s = x11_state(static_cast<PlotDevice*>(device));
  if (s->help_shown) XtPopdown(s->help_panel);
  XtPopup(s->help_panel, XtGrabNone);
  s->help_shown = true;
}

void help_close_callback(Widget, XtPointer device, XtPointer) {
  X11PlotState* s = x11_state(static_cast<PlotDevice*>(device));
  XtPopdown(s->help_panel);
  s->help_shown = false;
}

// Does nothing on purpose: it gives the shell a handler for events without a mask, such as the
// client message that x11_watch_parent sends.
void ignore_event(Widget, XtPointer, XEvent*, Boolean*) {}

// Signal 0 delivers nothing and only asks whether the process exists. The second test covers a
// process number that has been reused: if parent 500 exits and another process becomes 500, kill
// succeeds, but this orphan has been adopted and getppid no longer returns 500.
bool parent_gone(const X11PlotState* s) {
  return ::kill(s->parent, 0) != 0 || ::getppid() != s->parent;
}

// Runs from an Xt timer and needs the parent field set beforehand, which x11_device_main does
// before it starts the first timer. Setting quit isn't enough by itself, because XtAppNextEvent
// runs timers inside its wait and returns only for an event.
void x11_watch_parent(XtPointer device, XtIntervalId*) {
  auto* d = static_cast<PlotDevice*>(device);
  X11PlotState* s = x11_state(d);
  if (parent_gone(s)) {
    s->quit = true;
    // The event loop may be blocked waiting: a message to our own shell wakes it.
    XtAddEventHandler(s->shell, NoEventMask, True, ignore_event, nullptr);
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = XtWindow(s->shell);
    wake.xclient.format = 8;
    wake.xclient.message_type = XInternAtom(s->display, "TERMINATE", False);
    XSendEvent(s->display, XtWindow(s->shell), False, 0, &wake);
    XFlush(s->display);
  }
  // Xt timers fire once, so each run has to arm the next.
  XtAppAddTimeOut(s->app, X11_WATCHDOG_MS, x11_watch_parent, device);
}

// The icons: a framed curve for 2-D windows, a framed mesh for 3-D ones.
Pixmap icon_bitmap(Display* display, bool two_d) {
  unsigned char bits[ICON_ROW_BYTES * ICON_HEIGHT] = {};
  auto set = [&](int x, int y) {
    // Points outside the icon are dropped instead of written past the array. The 2-D curve depends
    // on this: its last step, k = 14, gives x = 33 and 34, beyond the last column, 32.
    if (x >= 0 && x < ICON_WIDTH && y >= 0 && y < ICON_HEIGHT) {
      // X bitmap data keeps the leftmost pixel in the lowest bit. The point (10, 2) goes to byte 2
      // * 5 + 10 / 8 = 11 and sets bit 10 % 8 = 2, which is the value 4.
      bits[y * ICON_ROW_BYTES + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
    }
  };
  // The frame sits two pixels inside the edge, on rows 2 and 37 and, in the next loop, columns 2
  // and 30.
  for (int x = 2; x < ICON_WIDTH - 2; ++x) set(x, 2), set(x, ICON_HEIGHT - 3);
  for (int y = 2; y < ICON_HEIGHT - 2; ++y) set(2, y), set(ICON_WIDTH - 3, y);
  if (two_d) {
    static const int curve[] = {30, 26, 21, 16, 12, 9, 7, 6, 7, 9, 12, 16, 21, 26, 30};
    // Each height is drawn two pixels wide so that neighbouring steps meet. Rows count downwards,
    // so the 6 at k = 7 is the peak, drawn at x = 19 and 20.
    for (int k = 0; k < 15; ++k) set(5 + 2 * k, curve[k]), set(6 + 2 * k, curve[k]);
  } else {
    // Four shallow lines cross four steep ones. For k = 0 the shallow line runs from (6, 28) to
    // (25, 19) and the steep one from (6, 30) to (15, 11); each further k lifts the first by 4
    // rows and shifts the second right by 5 columns.
    for (int k = 0; k < 4; ++k) {
      for (int t = 0; t < 20; ++t) {
        set(6 + t + 0, 28 - t / 2 - 4 * k + 0);
        set(6 + 5 * k + t / 2, 30 - t);
      }
    }
  }
  return XCreateBitmapFromData(display, DefaultRootWindow(display),
                               reinterpret_cast<const char*>(bits), ICON_WIDTH, ICON_HEIGHT);
}

// The widget name is also the key to its label: a button named closebutton gets its text from the
// matching labelString line in the fallbacks, so renaming a widget means renaming that line too.
Widget push_button(const char* name, Widget parent, XtCallbackProc callback, XtPointer data) {
  Widget button = XtVaCreateManagedWidget(name, xmPushButtonGadgetClass, parent, nullptr);
  if (callback != nullptr) XtAddCallback(button, XmNactivateCallback, callback, data);
  return button;
}

// A pulldown with its cascade button of the same name.
Widget menu(const char* name, Widget parent, Widget* cascade_out = nullptr) {
  // The pulldown is returned unmanaged, since Motif posts it when the cascade button is used. As
  // the button has the same name, a labelString line for that name reaches the text shown in the
  // bar.
  Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char*>(name), nullptr, 0);
  Widget cascade = XtVaCreateManagedWidget(name, xmCascadeButtonGadgetClass, parent, XmNsubMenuId,
                                           pulldown, nullptr);
  // The help menu needs this, because the menu bar's help widget must be the cascade button and
  // not the pulldown.
  if (cascade_out != nullptr) *cascade_out = cascade;
  return pulldown;
}

// Creates the panel without showing it; help_callback pops it up. The text itself comes from the
// helptext.value resource, so a user's resource file can replace it.
void build_help_panel(X11PlotState* s, PlotDevice* device) {
  s->help_panel = XtCreatePopupShell("helppanel", topLevelShellWidgetClass, s->shell, nullptr, 0);
  Widget layout = XtVaCreateManagedWidget("helplayout", xmPanedWindowWidgetClass, s->help_panel,
                                          XmNseparatorOn, False, XmNsashWidth, 1, XmNsashHeight,
                                          1, nullptr);
  Widget control = XtVaCreateManagedWidget("helpcontrol", xmRowColumnWidgetClass, layout,
                                           XmNorientation, XmHORIZONTAL, XmNpacking, XmPACK_TIGHT,
                                           nullptr);
  push_button("helpclosebutton", control, help_close_callback, device);
  // With application-defined scrolling the text widget does its own scrolling and the scrolled
  // window only holds its bars.
  Widget scroll = XtVaCreateManagedWidget(
      "helpscrollwindow", xmScrolledWindowWidgetClass, layout, XmNscrollingPolicy,
      XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE, XmNscrollBarDisplayPolicy, XmSTATIC,
      nullptr);
  XtVaCreateManagedWidget("helptext", xmTextWidgetClass, scroll, XmNeditable, False, XmNeditMode,
                          XmMULTI_LINE_EDIT, XmNscrollVertical, True, XmNscrollHorizontal, False,
                          XmNwordWrap, True, XmNcolumns, 80, nullptr);
}

// Builds everything inside the shell from top to bottom, because a form attachment names a sibling
// widget that must already exist. It reads s->animating, so the frames have to be counted before
// the call, and it runs before the shell is realized, when no widget has a window yet.
void build_widgets(X11PlotState* s, PlotDevice* device, const X11Resources& resources,
                   bool two_d, std::uint32_t fixed) {
  s->layout = XmCreateForm(s->shell, const_cast<char*>("layout"), nullptr, 0);
  XtAddCallback(s->layout, XmNhelpCallback, help_callback, device);
  s->menubar = XmCreateMenuBar(s->layout, const_cast<char*>("menubar"), nullptr, 0);
  Widget file = menu("filemenu", s->menubar);
  Widget edit = menu("editmenu", s->menubar);
  s->menus[static_cast<int>(X11Menu::drawing)] = menu("drawingmenu", s->menubar);
  // A 2-D window has no colour menu, so its entry in menus is set only for 3-D plots.
  if (!two_d) s->menus[static_cast<int>(X11Menu::colour)] = menu("colourmenu", s->menubar);
  s->menus[static_cast<int>(X11Menu::axes)] = menu("axesmenu", s->menubar);
  s->menus[static_cast<int>(X11Menu::projection)] = menu("projectionmenu", s->menubar);
  Widget help_cascade = nullptr;
  Widget help = menu("helpmenu", s->menubar, &help_cascade);
  // Motif places the button named here at the far end of the bar.
  XtVaSetValues(s->menubar, XmNmenuHelpWidget, help_cascade, nullptr);
  // Without a device list the File menu holds just the Close button, with no Print submenu or
  // separator.
  if (resources.device_list != nullptr && resources.device_list[0] != '\0') {
    Widget hardcopy = menu("hardcopymenu", file);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, file, nullptr);
    x11_build_hardcopy_menu(device->arena, s, hardcopy, resources.device_list);
  }
  push_button("closebutton", file, close_callback, device);
  push_button("copybutton", edit, x11_copy_to_clipboard, device);
  push_button("helpinfo", help, help_callback, device);
  // Called once the pulldowns are stored in s->menus, with the mask of options that the plot
  // fixes.
  x11_build_option_menus(s, device, device->arena, fixed);
  XtManageChild(s->menubar);

  if (s->animating) {
    s->animate_bar = XtVaCreateManagedWidget("animatebar", xmRowColumnWidgetClass, s->layout,
                                             nullptr);
    // Unlike the animation bar this one is created unmanaged, so it stays hidden until it is
    // managed.
    s->label_bar = XtVaCreateWidget("labelbar", xmRowColumnWidgetClass, s->layout, nullptr);
    x11_build_animation_bar(s, device);
  }
  build_help_panel(s, device);

  // Motion compressed, exposures compressed in series: the canvas sees fewer events to replay.
  widgetClassRec.core_class.compress_motion = True;
  widgetClassRec.core_class.compress_exposure = XtExposeCompressSeries;
  // The canvas hangs below the animation bar if there is one and otherwise below the menu bar.
  Widget above = s->animating ? s->animate_bar : s->menubar;
  s->canvas = XtVaCreateManagedWidget(
      s->animating ? "animatecanvas" : "canvas", widgetClass, s->layout, XmNtopAttachment,
      XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
      XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
  // XtVaGetValues stores a Dimension through each address, so the values are read into variables
  // of exactly that type and then copied. A Core widget has no natural size; the 500 by 500 comes
  // from the fallback resources unless the user sets another.
  Dimension width = 0, height = 0;
  XtVaGetValues(s->canvas, XtNwidth, &width, XtNheight, &height, nullptr);
  s->width = width;
  s->height = height;
  XtAddEventHandler(s->canvas, ExposureMask, False, x11_expose, device);
  XtAddEventHandler(s->canvas, StructureNotifyMask, False, x11_resize, device);

  XtVaSetValues(s->menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                XmNrightAttachment, XmATTACH_FORM, nullptr);
  if (s->animating) {
    // The bars share their side attachments and differ only in the widget above: the animation bar
    // sits under the menu bar and the label bar under the animation bar.
    for (Widget bar : {s->animate_bar, s->label_bar}) {
      XtVaSetValues(bar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                    XmNtopAttachment, XmATTACH_WIDGET, nullptr);
    }
    XtVaSetValues(s->animate_bar, XmNtopWidget, s->menubar, nullptr);
    XtVaSetValues(s->label_bar, XmNtopWidget, s->animate_bar, nullptr);
  }
}

// Called for the window manager's close request. The shell's delete response is set to do nothing,
// so the window stays until the event loop ends and x11_teardown removes it.
void window_closed(Widget, XtPointer device, XtPointer) {
  x11_state(static_cast<PlotDevice*>(device))->quit = true;
}

// Fills s->fonts in the order of the plot's font list, so entry k here stands for font k of the
// plot. A missing list, or a count of zero or less, gives no entries.
void load_fonts(X11PlotState* s, Arena* arena) {
  PlotRecord* plot = s->plot;
  s->font_count = plot->font_count > 0 && plot->fonts != nullptr ? plot->font_count : 0;
  s->fonts = plot_new<X11Font>(arena, s->font_count);
  for (int k = 0; k < s->font_count; ++k) {
    char name[256];
    XFontStruct* font = nullptr;
    if (plot->fonts[k] != nullptr) {
      x11_font_name(name, sizeof name, plot->fonts[k]);
      font = XLoadQueryFont(s->display, name);
    }
    // A null name or a font the server can't load falls back to the default font. Several entries
    // may then share one XFontStruct, so freeing them entry by entry would free it more than once.
    s->fonts[k].font = font != nullptr ? font : s->default_font;
  }
}

int count_frames(const PlotRecord* plot) {
  int n = 0;
  for (const PlotFrame* f = plot->first_frame; f != nullptr; f = f->next) ++n;
  return n;
}

}  // namespace

// Does nothing before the shell is realized, when there is no window to carry a cursor. The cursor
// is set on the shell, and child windows without one of their own show it too; undefining it
// brings back the cursor of the parent window.
void x11_set_busy(X11PlotState* state, bool busy) {
  if (state->shell == nullptr || XtWindow(state->shell) == 0) return;
  if (busy) {
    XDefineCursor(state->display, XtWindow(state->shell), state->busy_cursor);
  } else {
    XUndefineCursor(state->display, XtWindow(state->shell));
  }
}

// Draws the current message in the canvas's top left corner, and returns quietly until there is a
// message, a graphics context and a canvas window.
void x11_draw_status(X11PlotState* state) {
  if (state->status == nullptr || state->status_gc == nullptr || state->canvas_window == 0) return;
  const XCharStruct& largest = state->default_font->max_bounds;
  // The y position is the text's baseline, not its top. With an ascent of 11 and a descent of 2
  // the baseline is at 13, so the tallest letters start at row 2 and the text stays clear of the
  // upper edge. The image form also paints the background behind the letters, covering what was
  // there.
  XDrawImageString(state->display, state->canvas_window, state->status_gc, 0,
                   largest.ascent + largest.descent, state->status,
                   static_cast<int>(std::strlen(state->status)));
}

void x11_show_message(X11PlotState* state, const char* text) {
  // A caller may pass status_text itself to show it again; copying it onto itself with snprintf
  // would be undefined. Other text is cut to the buffer's size.
  if (text != state->status_text) {
    std::snprintf(state->status_text, sizeof state->status_text, "%s", text);
  }
  // The environment is read at the first message only, so a later change of the variable has no
  // effect.
  static const bool traced = std::getenv(X11_TRACE_VARIABLE) != nullptr;
  if (traced) {
    std::fprintf(stderr, "status: %s\n", state->status_text);
    std::fflush(stderr);
  }
  state->status = state->status_text;
  x11_draw_status(state);
  // Sends the drawing to the server now, so the message appears even if long work follows before
  // the next event is read.
  if (state->display != nullptr) XFlush(state->display);
}

// Replaces Xlib's default handler, which would end the process. It records the first error in
// x_error and ignores further ones until that field is cleared, so a burst of errors caused by one
// bad request is reported once.
int x11_x_error(Display* display, XErrorEvent* event) {
  // Static because s->x_error goes on pointing at it after the handler returns.
  static char text[X11_ERROR_TEXT_BYTES];
  X11PlotState* s = global_state();
  if (s == nullptr || s->x_error != nullptr) return 0;
  // Leaves out the terminating null, so that the server's error text follows straight after the
  // prefix in one string.
  std::size_t prefix = sizeof X11_FAILURE_PREFIX - 1;
  std::memcpy(text, X11_FAILURE_PREFIX, prefix);
  XGetErrorText(display, event->error_code, text + prefix,
                static_cast<int>(sizeof text - prefix));
  text[sizeof text - 1] = '\0';
  std::fputs(text, stderr);
  s->x_error = text;
  return 0;
}

// Returns a device whose window is realized but whose drawing functions are not yet filled in;
// x11_ready_device must follow. Device and state share the arena kept in device->arena. Without a
// display or a default font the process ends here, so callers never see a null result.
PlotDevice* x11_build_window(PlotRecord* plot) {
  Arena* arena = arena_create(PLOT_ARENA_ALIGNED, "x11-window");
  if (arena == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  auto* device = plot_new<PlotDevice>(arena);
  auto* s = plot_new<X11PlotState>(arena);
  device->arena = arena;
  device->state = s;
  s->plot = plot;
  // Set before the actions are registered and the error handler is installed, since both find the
  // state through it.
  x11_global_device = device;
  // The arenas exist before the colour set-up, which keeps its tables in one of them.
  arena_init(&s->image, PLOT_ARENA_SCRATCH, "x11-image");
  arena_init(&s->scene, PLOT_ARENA_ALIGNED, "x11-scene");
  arena_init(&s->colour, PLOT_ARENA_ALIGNED, "x11-colour");
  arena_init(&s->axes, PLOT_ARENA_SCRATCH, "x11-axes");

  bool two_d = plot->dimension == 2;
  // The rest of the code redraws through these pointers. A 2-D plot uses the same routine for
  // both; a 3-D one has a separate preview for rotation.
  s->full_redraw = two_d ? x11_redraw_2d : x11_redraw_3d;
  s->preview = two_d ? x11_redraw_2d : x11_rotate_preview;
  // Xt takes argv as writable strings, so the names are arrays and not literals. They also become
  // the application name used to look up resources, which lets a user set 2-D and 3-D windows
  // apart.
  static char name_2d[] = "orvex2dX11";
  static char name_3d[] = "orvex3dX11";
  char* argv[] = {two_d ? name_2d : name_3d, nullptr};
  int argc = 1;
  const char* app_class = two_d ? "Orvex2dX11m" : "Orvex3dX11m";
  // The display is opened by hand so that a missing server gets the driver's own message.
  XtToolkitInitialize();
  s->app = XtCreateApplicationContext();
  // Must come before XtOpenDisplay, which builds the resource database and takes in the fallbacks
  // only if it finds no application defaults file.
  XtAppSetFallbackResources(s->app, fallback_resources(two_d));
  s->display = XtOpenDisplay(s->app, nullptr, argv[0], app_class, nullptr, 0, &argc, argv);
  if (s->display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%scannot open display \"%.200s\"\n", X11_FAILURE_PREFIX,
                 name != nullptr ? name : "");
    std::exit(1);
  }
  s->shell = XtVaAppCreateShell(argv[0], app_class, applicationShellWidgetClass, s->display,
                                nullptr);
  XtAppAddActions(s->app, two_d ? actions_2d : actions_3d, 4);
  XtVaSetValues(s->shell, XtNiconPixmap, icon_bitmap(s->display, two_d), XmNdeleteResponse,
                XmDO_NOTHING, nullptr);
  // Lets resource files name a menu's tear-off model as text; Motif doesn't install this converter
  // by itself.
  XmRepTypeInstallTearOffModelConverter();
  XSetErrorHandler(x11_x_error);

  s->screen = DefaultScreen(s->display);
  s->visual = DefaultVisual(s->display, s->screen);
  s->depth = DefaultDepth(s->display, s->screen);

  X11Resources resources{};
  XtGetApplicationResources(s->shell, &resources, resource_table, XtNumber(resource_table),
                            nullptr, 0);
  s->reverse_video = resources.reverse_video;
  s->busy_cursor = XCreateFontCursor(s->display, XC_watch);
  s->crosshair_cursor = XCreateFontCursor(s->display, XC_crosshair);
  s->default_font = resources.font != nullptr ? resources.font : XLoadQueryFont(s->display, "fixed");
  s->title_font = resources.title_font != nullptr ? resources.title_font : s->default_font;
  // The title font falls back to the default font, so this one test ensures that both are usable.
  if (s->default_font == nullptr) plot_fatal(PLOT_CORE_OUT_OF_MEMORY);
  // One frame, or none, gives a still window; two or more turn on the animation bar and the other
  // canvas name. This has to be settled before build_widgets.
  s->frame_count = count_frames(plot);
  s->animating = s->frame_count > 1;
  // Forced off for a still plot, whatever the user's resource says; x11_teardown relies on it when
  // it frees the frame pixmaps.
  s->fast_animation = s->animating && resources.fast_animation;
  s->frame_delay = resources.frame_delay > 0 ? resources.frame_delay : 0;  // the timer takes no negative delay

  std::uint32_t fixed = plot_fixed_options(plot);
  s->orientation_fixed = (fixed & PLOT_FIXED_ORIENTATION) != 0;

  build_widgets(s, device, resources, two_d, fixed);
  if (s->animating) s->play = 0;
  // The form is managed only now that its children are in place, so the layout is worked out once.
  // Realizing the shell then creates the windows, and XtWindow would give 0 for the canvas any
  // earlier.
  XtManageChild(s->layout);
  XtRealizeWidget(s->shell);
  s->canvas_window = XtWindow(s->canvas);
  Atom delete_window = XInternAtom(s->display, "WM_DELETE_WINDOW", False);
  XmAddWMProtocolCallback(s->shell, delete_window, window_closed, device);

  x11_colour_setup(s);
  load_fonts(s, arena);
  s->text_font = X11_NO_FONT;
  // No X line width or style is negative, so -1 can't be mistaken for a setting already in force.
  s->line_width = -1;
  s->line_style = -1;
  return device;
}

// Runs after the event loop has ended, not from a callback, so XtDestroyWidget destroys the tree
// at once instead of waiting for a dispatch to finish.
void x11_teardown(X11PlotState* state) {
  // The window leaves the screen first: destroying the widget tree takes a while.
  XtUnmapWidget(state->shell);
  XFlush(state->display);
  if (state->animating && state->fast_animation && state->frames != nullptr) {
    for (int k = 0; k < state->frame_count; ++k) {
      // A zero pixmap marks a frame that has none to free.
      if (state->frames[k].pixmap != 0) XFreePixmap(state->display, state->frames[k].pixmap);
    }
  }
  // The default colormap belongs to the screen and is shared with other programs, so only a
  // private one is freed.
  if (state->colormap != DefaultColormap(state->display, state->screen)) {
    XFreeColormap(state->display, state->colormap);
  }
  XtDestroyWidget(state->shell);
  XSync(state->display, False);  // the window goes now, not when the process is gone
}

void x11_ready_device(PlotDevice* device) {
  x11_fill_device(device);
  // Set after x11_fill_device, so that filling the device can't overwrite the background chosen by
  // the reverseVideo resource.
  device->background = x11_state(device)->reverse_video ? PLOT_BLACK : PLOT_WHITE;
  x11_state(device)->pending = X11_PENDING_INITIAL;
}

void x11_device_main(const char*, const unsigned char*, const unsigned char*, const char*,
                     PlotPutByte, int, PlotRecord* plot, const char*, int, int) {
  plot_disconnect();  // the kernel goes on before the window is shown
  PlotDevice* device = x11_build_window(plot);
  X11PlotState* s = x11_state(device);
  // Recorded before the watchdog starts, as parent_gone compares against it. The new session below
  // separates the window from the parent's terminal, so an interrupt typed there doesn't reach it;
  // it doesn't change the parent process, and the watch still works.
  s->parent = ::getppid();
  ::setsid();
  x11_ready_device(device);
  XtAppAddTimeOut(s->app, X11_WATCHDOG_MS, x11_watch_parent, device);
  // The flag is tested between events, so whatever sets it finishes its own dispatch first and
  // teardown never runs underneath a callback.
  while (!s->quit) {
    XEvent event;
    XtAppNextEvent(s->app, &event);
    XtDispatchEvent(&event);
  }
  x11_teardown(s);
  // Ends the process instead of returning to the caller; the arenas and the display connection go
  // with it.
  std::exit(0);
}

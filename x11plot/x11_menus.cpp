// The option menus of the X11 window: one-of-many toggles that write the plot-level options of
// the kept plot, mark what must be recomputed and ask for a new picture.
#include <algorithm>
#include <iterator>

#include <Xm/CascadeBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include "plot/fixed_options.h"
#include "x11plot/x11_state.h"

namespace {

// Builds the option pulldowns from one constant table and turns a click on an entry into a changed
// plot option and a new picture. The builder walks the table in order, creates the widgets that
// suit this plot and stores each toggle under its row number in the window state. A click finds
// its row through that array, clears the other toggles of the same option group, writes the row's
// value into the plot record, adds the row's pending bits and calls the preview. Clicks rely on
// the builder having run first, because it supplies the plot records and the saved colour kind
// they use.
constexpr std::uint32_t BOTH = X11_IN_2D | X11_IN_3D;
constexpr double ORTHOGONAL_R = 1.0;
// Has to equal the value of one perspective row exactly, because the builder compares it with the
// rows by ==.
constexpr double PERSPECTIVE_R = 0.5;  // the initial selection of a perspective plot

// The menu is passed as the submenu too; the builder reads submenu for cascades only.
constexpr X11MenuRow toggle(const char* name, X11Menu menu, X11Option option, double value,
                            std::uint32_t pending, std::uint32_t windows,
                            std::uint32_t omitted_by) {
  return {X11RowKind::toggle, name, menu, menu, option, value, pending, windows, omitted_by};
}

// A separator carries its own conditions, so it can go together with the rows below it: the one in
// the colour menu is left out when the plot fixes its light model.
constexpr X11MenuRow separator(X11Menu menu, std::uint32_t windows, std::uint32_t omitted_by) {
  return {X11RowKind::separator, "separator", menu, menu, X11Option::none, 0, 0, windows,
          omitted_by};
}

// Cascades are created in the drawing pulldown, and the submenu they name becomes the parent of
// later rows.
constexpr X11MenuRow cascade(const char* name, X11Menu submenu, std::uint32_t windows,
                             std::uint32_t omitted_by) {
  return {X11RowKind::cascade, name, X11Menu::drawing, submenu, X11Option::none, 0, 0, windows,
          omitted_by};
}

using M = X11Menu;
using O = X11Option;

}  // namespace

// Row order is creation order, and a cascade has to stand before the rows of its submenu, because
// the builder skips a row whose pulldown is still null. The row number is also the index into
// option_toggles. Values within one option have to differ, or two toggles would start set.
const X11MenuRow x11_menu_rows[X11_OPTION_ROWS] = {
    toggle("stylepatch", M::drawing, O::style, 2, X11_PENDING_STYLE, BOTH, PLOT_FIXED_STYLE),
    toggle("stylepatchnogrid", M::drawing, O::style, 3, X11_PENDING_STYLE, BOTH, PLOT_FIXED_STYLE),
    toggle("stylepatchcontour", M::drawing, O::style, 4, X11_PENDING_STYLE, X11_IN_3D,
           PLOT_FIXED_STYLE),
    toggle("stylehidden", M::drawing, O::style, 1, X11_PENDING_STYLE, X11_IN_3D, PLOT_FIXED_STYLE),
    toggle("stylecontour", M::drawing, O::style, 7, X11_PENDING_STYLE, X11_IN_3D, PLOT_FIXED_STYLE),
    toggle("styleline", M::drawing, O::style, 6, X11_PENDING_STYLE, BOTH, PLOT_FIXED_STYLE),
    toggle("stylepoint", M::drawing, O::style, 5, X11_PENDING_STYLE, BOTH, PLOT_FIXED_STYLE),
    separator(M::drawing, BOTH, 0),
    // The width, line and symbol cascades stay, empty, when the plot fixes their option.
    cascade("widthmenu", M::width, BOTH, 0),
    toggle("widththin", M::width, O::thickness, 1, 0, BOTH, PLOT_FIXED_THICKNESS),
    toggle("widthmedium", M::width, O::thickness, 2, 0, BOTH, PLOT_FIXED_THICKNESS),
    toggle("widththick", M::width, O::thickness, 3, 0, BOTH, PLOT_FIXED_THICKNESS),
    toggle("widthdefault", M::width, O::thickness, 0, 0, BOTH, PLOT_FIXED_THICKNESS),
    cascade("linemenu", M::line, BOTH, 0),
    toggle("dashsolid", M::line, O::line_style, 1, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash2", M::line, O::line_style, 2, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash3", M::line, O::line_style, 3, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash4", M::line, O::line_style, 4, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash5", M::line, O::line_style, 5, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash6", M::line, O::line_style, 6, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dash7", M::line, O::line_style, 7, 0, BOTH, PLOT_FIXED_LINESTYLE),
    toggle("dashdefault", M::line, O::line_style, 0, 0, BOTH, PLOT_FIXED_LINESTYLE),
    cascade("symbolmenu", M::symbol, BOTH, 0),
    toggle("symbolcross", M::symbol, O::symbol, 1, 0, BOTH, PLOT_FIXED_SYMBOL),
    toggle("symbolcircle", M::symbol, O::symbol, 4, 0, BOTH, PLOT_FIXED_SYMBOL),
    toggle("symboldiamond", M::symbol, O::symbol, 2, 0, BOTH, PLOT_FIXED_SYMBOL),
    toggle("symbolbox", M::symbol, O::symbol, 3, 0, BOTH, PLOT_FIXED_SYMBOL),
    toggle("symbolpoint", M::symbol, O::symbol, 5, 0, BOTH, PLOT_FIXED_SYMBOL),
    toggle("symboldefault", M::symbol, O::symbol, 0, 0, BOTH, PLOT_FIXED_SYMBOL),
    cascade("gridmenu", M::grid, X11_IN_3D, PLOT_FIXED_GRIDSTYLE),
    toggle("gridfull", M::grid, O::grid_style, 1, X11_PENDING_STYLE, X11_IN_3D,
           PLOT_FIXED_GRIDSTYLE),
    toggle("gridhalf", M::grid, O::grid_style, 2, X11_PENDING_STYLE, X11_IN_3D,
           PLOT_FIXED_GRIDSTYLE),
    toggle("colourxyz", M::colour, O::colour, 1, X11_PENDING_COLOUR, X11_IN_3D, PLOT_FIXED_COLOUR),
    toggle("colourxy", M::colour, O::colour, 2, X11_PENDING_COLOUR, X11_IN_3D, PLOT_FIXED_COLOUR),
    toggle("colourz", M::colour, O::colour, 3, X11_PENDING_COLOUR, X11_IN_3D, PLOT_FIXED_COLOUR),
    toggle("colourzhue", M::colour, O::colour, 4, X11_PENDING_COLOUR, X11_IN_3D, PLOT_FIXED_COLOUR),
    toggle("colourzgrey", M::colour, O::colour, 5, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_COLOUR),
    toggle("colournone", M::colour, O::colour, 9, X11_PENDING_COLOUR, X11_IN_3D, PLOT_FIXED_COLOUR),
    toggle("colouruser", M::colour, O::user_colour, 0, X11_PENDING_COLOUR,
           X11_IN_3D | X11_IF_USER_COLOUR, PLOT_FIXED_COLOUR),
    separator(M::colour, X11_IN_3D, PLOT_FIXED_LIGHTMODEL),
    toggle("lightnone", M::colour, O::light_model, 1, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_LIGHTMODEL),
    toggle("lightuser", M::colour, O::light_model, 2, X11_PENDING_COLOUR,
           X11_IN_3D | X11_IF_USER_LIGHT, PLOT_FIXED_LIGHTMODEL),
    toggle("light1", M::colour, O::light_model, 3, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_LIGHTMODEL),
    toggle("light2", M::colour, O::light_model, 4, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_LIGHTMODEL),
    toggle("light3", M::colour, O::light_model, 5, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_LIGHTMODEL),
    toggle("light4", M::colour, O::light_model, 6, X11_PENDING_COLOUR, X11_IN_3D,
           PLOT_FIXED_LIGHTMODEL),
    toggle("axesboxed", M::axes, O::axes_style, 2, X11_PENDING_AXES, BOTH, PLOT_FIXED_AXESSTYLE),
    toggle("axesframed", M::axes, O::axes_style, 3, X11_PENDING_AXES, BOTH, PLOT_FIXED_AXESSTYLE),
    toggle("axesnormal", M::axes, O::axes_style, 4, X11_PENDING_AXES, BOTH, PLOT_FIXED_AXESSTYLE),
    toggle("axesnone", M::axes, O::axes_style, 1, X11_PENDING_AXES, BOTH, PLOT_FIXED_AXESSTYLE),
    toggle("orthogonal", M::projection, O::orthogonal, ORTHOGONAL_R, X11_PENDING_VIEW, X11_IN_3D,
           0x020),
    toggle("perspectivefar", M::projection, O::perspective, 0.8, X11_PENDING_VIEW, X11_IN_3D,
           0x020),
    toggle("perspective", M::projection, O::perspective, PERSPECTIVE_R, X11_PENDING_VIEW,
           X11_IN_3D, 0x020),
    toggle("perspectivenear", M::projection, O::perspective, 0.1, X11_PENDING_VIEW, X11_IN_3D,
           0x020),
    separator(M::projection, X11_IN_3D, 0x020),
    toggle("constrained", M::projection, O::scaling, 1, X11_PENDING_VIEW, BOTH, PLOT_FIXED_SCALING),
    toggle("unconstrained", M::projection, O::scaling, 0, X11_PENDING_VIEW, BOTH,
           PLOT_FIXED_SCALING),
    separator(M::projection, BOTH | X11_IN_ANIMATIONS, 0),
    toggle("uniform", M::projection, O::frame_view, 1, X11_PENDING_VIEW, BOTH | X11_IN_ANIMATIONS,
           0),
    toggle("nonuniform", M::projection, O::frame_view, 2, X11_PENDING_VIEW,
           BOTH | X11_IN_ANIMATIONS, 0),
};

namespace {

static_assert(std::size(x11_menu_rows) == X11_OPTION_ROWS);

// Two pairs of options exclude each other although they are separate enumerators: colour with
// user_colour, and orthogonal with perspective. Each pair is folded onto one member before
// comparing, so choosing "orthogonal" also clears the three perspective toggles.
bool same_group(X11Option a, X11Option b) {
  auto group = [](X11Option o) {
    if (o == O::user_colour) return O::colour;
    if (o == O::perspective) return O::orthogonal;
    return o;
  };
  return group(a) == group(b);
}

// True for a kind that none of the fixed colour rows stands for. The range test needs the kinds
// from XYZ to ZGREY to stay consecutive; NONE lies apart and is tested by itself.
bool colour_is_users(std::int32_t kind) {
  return !((kind >= PLOT_COLOUR_XYZ && kind <= PLOT_COLOUR_ZGREY) || kind == PLOT_COLOUR_NONE);
}

// The colour record is optional: x11_menu_row_exists can be asked about a plot that has none, and
// the default kind is reported then.
std::int32_t colour_kind(const PlotRecord* plot) {
  const PlotColour* colour = plot->options.object.colour;
  return colour != nullptr ? colour->kind : PLOT_COLOUR_DEFAULT;
}

// Without an orientation record the distance reads as that of the orthogonal row.
double perspective_r(const PlotRecord* plot) {
  const PlotOrientation* orientation = plot->options.orientation;
  return orientation != nullptr ? orientation->distance : ORTHOGONAL_R;
}

// The value of the row's option as the plot holds it now.
double current_value(const X11PlotState* s, X11Option option) {
  const PlotOptions& o = s->plot->options;
  switch (option) {
    case O::style: return o.object.style;
    case O::thickness: return o.object.thickness;
    case O::line_style: return o.object.line_style;
    case O::symbol: return o.object.symbol;
    case O::grid_style: return o.object.grid_style;
    // Both colour options read the same field; what tells their rows apart is the value row_value
    // gives for each.
    case O::colour:
    case O::user_colour: return colour_kind(s->plot);
    case O::light_model: return o.light_model;
    case O::axes_style: return o.axes_style;
    case O::orthogonal:
    case O::perspective: return perspective_r(s->plot);
    case O::scaling: return o.scaling;
    case O::frame_view: return s->plot->frame_scaling;
    case O::none: break;
  }
  return 0;
}

// The 0 in the "colouruser" row is not its value: the row stands for the kind the plot had when
// the menus were built. Comparing and writing both go through here, so that a click on it restores
// that kind.
double row_value(const X11PlotState* s, const X11MenuRow& row) {
  return row.option == O::user_colour ? s->saved_colour_kind : row.value;
}

// Tells whether choosing the row would change nothing. For the projection rows the distance is not
// enough, since projection_kind is stored separately: a distance of 0.5 with a kind other than 2
// does not count as the "perspective" row, and a click then writes both fields.
bool holds_row_value(const X11PlotState* s, const X11MenuRow& row) {
  if (current_value(s, row.option) != row_value(s, row)) return false;
  std::int32_t kind = s->plot->options.projection_kind;
  if (row.option == O::orthogonal) return kind == 1;
  if (row.option == O::perspective) return kind == 2;
  return true;
}

// The value whose row starts set: each option's values folded onto its rows.
double initial_value(const X11PlotState* s, X11Option option) {
  const PlotOptions& o = s->plot->options;
  double v = current_value(s, option);
  // A plot may hold values that no row has, so they are mapped to the nearest meaning here for
  // display; the plot itself is not changed. A thickness of 5 selects the row with 3, and a grid
  // style or light model of 0 selects the row with 1.
  switch (option) {
    case O::thickness: return v >= 0 && v <= 2 ? v : 3;
    case O::line_style: return x11_fold_line_style(o.object.line_style);
    case O::grid_style:
    case O::light_model: return v == 0 ? 1 : v;
    // The -1 matches no projection row, so the projection kind decides which of the two options
    // gets a set toggle. With kind 2 the 0.5 row is selected whatever the distance, for example
    // 0.3; any other kind selects the orthogonal row.
    case O::orthogonal: return o.projection_kind == 2 ? -1 : ORTHOGONAL_R;
    case O::perspective: return o.projection_kind == 2 ? PERSPECTIVE_R : -1;
    case O::scaling: return v == 1 ? 1 : 0;
    case O::frame_view: return v == 2 ? 2 : 1;
    default: return v;
  }
}

// Stores the row's value in the field that current_value reads for the same option. The colour and
// orientation records are dereferenced without a test, which holds because ensure_plot_records ran
// before the toggles were created.
void write_value(X11PlotState* s, const X11MenuRow& row) {
  PlotOptions& o = s->plot->options;
  auto v = static_cast<std::int32_t>(row_value(s, row));
  switch (row.option) {
    case O::style: o.object.style = v; break;
    case O::thickness: o.object.thickness = v; break;
    case O::line_style: o.object.line_style = v; break;
    case O::symbol: o.object.symbol = v; break;
    case O::grid_style: o.object.grid_style = v; break;
    case O::colour:
    case O::user_colour: o.object.colour->kind = v; break;
    case O::light_model: o.light_model = v; break;
    case O::axes_style: o.axes_style = v; break;
    case O::orthogonal:
    case O::perspective:
      // Taken from the row and not from v, whose conversion to an integer would turn 0.8 into 0.
      o.orientation->distance = row.value;
      o.projection_kind = row.option == O::orthogonal ? 1 : 2;
      break;
    case O::scaling: o.scaling = v; break;
    case O::frame_view: s->plot->frame_scaling = v; break;
    case O::none: break;
  }
}

// Gives the table row a toggle was created for, or -1 when the widget is not in the array. The
// callback's client data is the device, so the row has to be found from the widget.
int row_index(const X11PlotState* s, Widget toggle) {
  for (int k = 0; k < X11_OPTION_ROWS; ++k) {
    if (s->option_toggles[k] == toggle) return k;
  }
  return -1;
}

// Runs after Motif has flipped the clicked toggle. The state changes made here pass False for
// notify, so they do not call this function again.
void choose_entry(Widget toggle, XtPointer client, XtPointer) {
  auto* device = static_cast<PlotDevice*>(client);
  X11PlotState* s = x11_state(device);
  int index = row_index(s, toggle);
  if (index < 0) return;
  const X11MenuRow& row = x11_menu_rows[index];
  // Clicking the entry that is already chosen has just switched it off; setting it again keeps the
  // choice visible.
  XmToggleButtonGadgetSetState(toggle, True, False);
  // When the plot already holds this value, nothing is written and no new picture is asked for.
  if (holds_row_value(s, row)) return;
  for (int k = 0; k < X11_OPTION_ROWS; ++k) {
    Widget other = s->option_toggles[k];
    // Rows that were not created, separators and cascades have a null entry in option_toggles and
    // are passed over.
    if (other != nullptr && k != index && same_group(x11_menu_rows[k].option, row.option)) {
      XmToggleButtonGadgetSetState(other, False, False);
    }
  }
  write_value(s, row);
  s->pending |= row.pending;
  // The mapping reads the plot's scaling, so it is recomputed after write_value and before the
  // preview uses it.
  if (row.option == O::scaling) x11_update_mapping(s);
  // Scaling and frame view drop the preview bit before the call; while that bit is set,
  // x11_draw_frame leaves out the title.
  if (row.option == O::scaling || row.option == O::frame_view) s->pending &= ~X11_PENDING_PREVIEW;
  // The guard covers the preview alone: if it fails, the option stays written and its pending bits
  // stay set.
  x11_guarded([&] { s->preview(device); });
}

// Any one of the three is enough: light model 2, an ambient light or a list of lights. The
// "lightuser" row exists only for such a plot.
bool has_own_light(const PlotRecord* plot) {
  const PlotOptions& o = plot->options;
  return o.light_model == 2 || o.ambient_light != nullptr || o.lights != nullptr;
}

// The projection and colour rows write plot-level records: a plot that came without them gets
// records that say what the core assumed before.
void ensure_plot_records(PlotRecord* plot, Arena* arena) {
  // The new records become part of the plot, so the arena has to live as long as the plot is used.
  // Records that are already present are left untouched.
  PlotOptions& o = plot->options;
  if (o.object.colour == nullptr) o.object.colour = plot_new<PlotColour>(arena);
  if (o.orientation == nullptr) {
    o.orientation = plot_new<PlotOrientation>(arena);
    *o.orientation = {VIEW_DEFAULT_ANGLE, VIEW_DEFAULT_ANGLE, VIEW_DEFAULT_DISTANCE};
  }
}

}  // namespace

// Every condition has to hold. The animation bit narrows a dimension bit and does not replace it:
// "uniform" passes the first test in a 2-D still plot but fails the second. The plot is read only
// for rows that depend on its own colour or light.
bool x11_menu_row_exists(const X11MenuRow& row, bool two_d, bool animation, std::uint32_t fixed,
                         const PlotRecord* plot) {
  if ((row.windows & (two_d ? X11_IN_2D : X11_IN_3D)) == 0) return false;
  if ((row.windows & X11_IN_ANIMATIONS) && !animation) return false;
  if ((row.omitted_by & fixed) != 0) return false;
  if ((row.windows & X11_IF_USER_COLOUR) && !colour_is_users(colour_kind(plot))) return false;
  if ((row.windows & X11_IF_USER_LIGHT) && !has_own_light(plot)) return false;
  return true;
}

void x11_build_option_menus(X11PlotState* s, PlotDevice* device, Arena* arena,
                            std::uint32_t fixed) {
  bool two_d = s->plot->dimension == 2;
  // Has to come before the kind is saved and before any toggle exists, since clicks write through
  // these records.
  ensure_plot_records(s->plot, arena);
  // Saved before a click can overwrite the kind; both the existence test and the initial selection
  // of "colouruser" are made against this same starting state.
  s->saved_colour_kind = colour_kind(s->plot);
  for (int k = 0; k < X11_OPTION_ROWS; ++k) {
    const X11MenuRow& row = x11_menu_rows[k];
    Widget parent = s->menus[static_cast<int>(row.menu)];
    // A null parent means the pulldown was not created, so its rows are skipped as well.
    if (parent == nullptr || !x11_menu_row_exists(row, two_d, s->animating, fixed, s->plot)) {
      continue;
    }
    switch (row.kind) {
      case X11RowKind::separator:
        XtVaCreateManagedWidget(row.name, xmSeparatorGadgetClass, parent, nullptr);
        break;
      case X11RowKind::cascade: {
        // The pulldown is made before its cascade button, which needs it as a resource. Storing it
        // in menus afterwards is what lets the following rows find their parent.
        Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char*>(row.name), nullptr, 0);
        XtVaCreateManagedWidget(row.name, xmCascadeButtonGadgetClass, parent, XmNsubMenuId,
                                pulldown, nullptr);
        s->menus[static_cast<int>(row.submenu)] = pulldown;
        break;
      }
      case X11RowKind::toggle: {
        // Exact comparison works because initial_value returns values that rows carry. For
        // "colouruser" both sides are the saved kind, so the row starts set whenever it exists.
        Boolean set = initial_value(s, row.option) == row_value(s, row);
        Widget toggle = XtVaCreateManagedWidget(row.name, xmToggleButtonGadgetClass, parent,
                                                XmNindicatorType, XmONE_OF_MANY, XmNset, set,
                                                nullptr);
        // Added after the toggle was created with its state, so the initial selection triggers no
        // redraw.
        XtAddCallback(toggle, XmNvalueChangedCallback, choose_entry, device);
        s->option_toggles[k] = toggle;
        break;
      }
    }
  }
}

// The texts of plot-structure conversion and of the plot option elements, in one place.
#pragma once

namespace plotconv_messages {

// Elements and objects.
inline constexpr char invalid_structure[] = "invalid structure";
// The name is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands. The precision cuts it at 400 characters, which bounds the message length. Texts with
// a conversion go through kernel_error_fmt, plain ones through kernel_error.
inline constexpr char unknown_element[] = "unknown element %.400s";
// Raised when an entry of a frame list matches no object element, plot option or object option; at
// the top level the same failure gives unknown_element.
inline constexpr char unknown_in_animate[] = "unknown element %.400s in ANIMATE";
// Raised after all elements are read, when no frame holds an object. A structure with nothing but
// options ends here.
inline constexpr char empty_plot[] = "empty plot";
inline constexpr char non_numeric_vertex[] = "non-numeric vertex definition";
// The count is spelled out in the wording, so this text and the next differ by one word and should
// be changed together.
inline constexpr char vertex_three[] = "vertex requires three components";
inline constexpr char vertex_two[] = "vertex requires two components";
inline constexpr char vertex_hfarray_three[] = "vertex hfarray requires three components";
inline constexpr char vertex_hfarray_two[] = "vertex hfarray requires two components";
// The index range is part of the text: 1..3 here and 1..2 in the next, matching the component
// counts above.
inline constexpr char vertex_hfarray_origin_three[] = "vertex hfarray indices must be 1..3";
inline constexpr char vertex_hfarray_origin_two[] = "vertex hfarray indices must be 1..2";
inline constexpr char points_hfarray_twice[] = "only one 2-D hfarray can appear in a point list";
// %ld requires an argument of type long, so a narrower integer must be converted first. With 3 the
// text reads Nx3.
inline constexpr char points_hfarray_shape[] = "POINTS hfarray must be Nx%ld, with origin 1,1";
inline constexpr char curve_hfarray_shape[] = "hfarray in curve must be Nx%ld, with origin 1,1";
inline constexpr char polygon_hfarray_shape[] = "POLYGON hfarray must be Nx%ld, with origin 1,1";
// The shape is fixed at three components, so the text has no conversion and takes no argument,
// unlike the Nx%ld texts above.
inline constexpr char mesh_hfarray_shape[] = "MESH hfarrays must be NxMx3, with origin 1,1,1";
inline constexpr char mesh_shape[] = "MESH must be a list of lists of vertices, or an hfarray";
inline constexpr char grid_shape[] =
    "GRID must have two ranges, and a list of lists of values or an hfarray";
inline constexpr char grid_order[] = "invalid order on ranges in GRID";
inline constexpr char grid_hfarray_shape[] = "MESH hfarrays must be two-dimensional, with origin 1,1";
inline constexpr char isosurface_shape[] =
    "ISOSURFACE must be a list of lists of lists of vertices, or an hfarray";
inline constexpr char isosurface_hfarray_shape[] =
    "ISOSURFACE hfarrays must be NxMxLx4, with origin 1,1,1,1";
inline constexpr char text_arguments[] = "TEXT takes a location and a NAME";
// Raised on the second ANIMATE before any frame is touched, even when the first one had no lists.
inline constexpr char animate_twice[] = "at most one ANIMATE structure per plot";
// Raised only when the object comes before ANIMATE. An object after it is not looked up as one and
// normally ends in unknown_element.
inline constexpr char animate_with_objects[] = "plots containing ANIMATE cannot contain other objects";
// Each operand of ANIMATE must be a LIST, one per frame; an element placed directly in ANIMATE
// raises this even if it is valid inside a list.
inline constexpr char animate_lists[] = "ANIMATE must contain lists of objects";
// The single argument was a NAME but not DEFAULT, UNIFORM or NONUNIFORM. Comparison is by case, so
// uniform is refused.
inline constexpr char framescaling_name[] = "invalid FRAMESCALING argument %.400s";
inline constexpr char framescaling_arguments[] = "FRAMESCALING takes a location and a NAME";
// Raised by conv_alloc_bytes when the arena yields no memory, so the callers of that function need
// no message of their own.
inline constexpr char out_of_memory[] = "ran out of memory";

// Plot options.
inline constexpr char ambientlight_2d[] = "AMBIENTLIGHT invalid in 2D plotting";
inline constexpr char ambientlight_numbers[] = "AMBIENTLIGHT argument must be three numbers";
// Forms a pair with the next text, which asks for three; the number in the message must agree with
// the labels the plot needs.
inline constexpr char axeslabels_two[] = "AXESLABELS must contain two NAMEs or STRINGs";
inline constexpr char axeslabels_three[] = "AXESLABELS must contain three NAMEs or STRINGs";
inline constexpr char axeslabels_option[] = "invalid option on AXESLABELS";
inline constexpr char axesstyle_name[] = "AXESSTYLE argument must be a NAME";
// Quotes the refused name, whereas axesstyle_name takes no argument because there is no name to
// quote.
inline constexpr char axesstyle_value[] = "invalid AXESSTYLE argument %.400s";
inline constexpr char axesticks_parameter[] = "invalid AXESTICKS parameter";
inline constexpr char axesticks_count[] = "AXESTICKS has wrong number of definitions";
inline constexpr char axesticks_option[] = "invalid option on AXESTICKS";
inline constexpr char light_2d[] = "LIGHT invalid in 2D plotting";
inline constexpr char light_numbers[] = "LIGHT argument must be five numbers";
inline constexpr char lightmodel_2d[] = "LIGHTMODEL invalid in 2D plotting";
inline constexpr char lightmodel_name[] = "LIGHTMODEL argument must a name";
inline constexpr char lightmodel_value[] = "unknown LIGHTMODEL";
inline constexpr char projection_2d[] = "PROJECTION invalid in 2D plotting";
inline constexpr char projection_numbers[] = "PROJECTION argument must be three numbers";
inline constexpr char scaling_name[] = "SCALING argument must be a NAME";
inline constexpr char scaling_value[] = "invalid SCALING argument %.400s";
inline constexpr char title_name[] = "TITLE must be a NAME";
inline constexpr char title_option[] = "invalid option on TITLE";
inline constexpr char view_ranges[] = "VIEW must contain numeric ranges";
inline constexpr char view_three[] = "VIEW must be three numeric ranges";

// Object options.
inline constexpr char name_string[] = "NAME must be a string";
inline constexpr char gridstyle_name[] = "GRIDSTYLE argument must be a NAME";
inline constexpr char gridstyle_value[] = "invalid GRIDSTYLE argument %.400s";
inline constexpr char style_name[] = "STYLE argument must be a NAME";
inline constexpr char style_value[] = "invalid STYLE argument %.400s";
inline constexpr char style_2d[] = "invalid STYLE for 2D plotting ";
inline constexpr char linestyle_integer[] = "LINESTYLE argument must be an integer";
inline constexpr char symbol_name[] = "SYMBOL argument must be a name";
inline constexpr char symbol_value[] = "invalid SYMBOL";
inline constexpr char thickness_integer[] = "THICKNESS argument must be an integer";
inline constexpr char contours_2d[] = "CONTOURS invalid in 2D plotting";
inline constexpr char contours_one[] = "CONTOURS take exactly one parameter";
// CLASS(VALUE) is the FUNCTION form from which conv_element_name can take a name; a bare name
// yields none.
inline constexpr char object_option_form[] = "object options take the form CLASS(VALUE)";
inline constexpr char unknown_object_option[] = "unknown object option %.400s";

// Shared parsers.
inline constexpr char font_invalid[] = "invalid FONT specification";
inline constexpr char colour_name[] = "COLOUR argument must be a NAME";
inline constexpr char colour_value[] = "invalid COLOUR argument %.400s";
inline constexpr char hue_hfarray_size[] = "incorrect hfarray size for HUE COLOUR data";
inline constexpr char hue_data[] = "invalid HUE COLOUR data";
inline constexpr char hue_amount[] = "incorrect amount of HUE COLOUR data";
// RGB and HSV share this text and the two below, so the message does not tell which of them was
// given.
inline constexpr char rgb_hfarray_size[] = "incorrect hfarray size for RGB/HSV COLOUR data";
inline constexpr char rgb_data[] = "invalid RGB/HSV COLOUR data";
inline constexpr char rgb_amount[] = "incorrect amount of RGB/HSV COLOUR data";
// Takes the name as an argument, so one text serves several elements. With AXESTICKS it reads
// exactly as axesticks_parameter.
inline constexpr char value_list[] = "invalid %.400s parameter";

}  // namespace plotconv_messages

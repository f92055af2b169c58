// Messages of the hardware-float layer: conversions, special functions and evalhf.
#pragma once

namespace hfloat_messages {

// Raised by hf_arctanh for every argument at or beyond 1 in magnitude, the end points -1 and 1
// included. A NaN argument is returned before this test and never raises it.
inline constexpr char arctanh_argument[] = "invalid argument for arctanh";
// Raised by hf_lngamma at zero and at the negative integers. The test is that x equals its own
// floor and is not positive.
inline constexpr char lngamma_singularity[] = "singularity encountered in lnGAMMA";

inline constexpr char sequences[] = "cannot evaluate sequences in evalhf";
inline constexpr char tables[] = "unable to manipulate tables in evalhf";
// hf_frame_local also raises this when a local's index is 0 or above EVALHF_MAX_LOCALS.
inline constexpr char not_hardware[] = "unable to evaluate expression to hardware floats";
inline constexpr char not_a_number[] = "evalhf: result is not a number";
// In printf notation the precision 400 prints at most 400 bytes of the name, so a huge name cannot
// make the message grow without limit. The argument must be a C string.
inline constexpr char unevaluated_name[] = "cannot handle unevaluated name `%.400s` in evalhf";
inline constexpr char break_not_in_loop[] = "break or next not in loop";
inline constexpr char division_by_zero[] = "division by zero";
inline constexpr char sqrt_negative[] = "sqrt of a negative number";
inline constexpr char fractional_power[] = "fractional power of a negative";
inline constexpr char power_overflow[] = "powering may produce overflow";
inline constexpr char unsupported_type[] = "unsupported type in evalhf";
inline constexpr char boolean[] = "unable to evaluate boolean expression in evalhf";
inline constexpr char procedure[] = "cannot evaluate procedure in evalhf";
inline constexpr char not_an_array[] = "evalhf: a variable not assigned an array is indexed";

inline constexpr char wrong_arguments[] = "wrong arguments for function `%.400s`";
// These three take the inserted text as a plain %s, with no cap on its length.
inline constexpr char not_differentiable_zero[] = "%s is not differentiable at 0";
inline constexpr char not_differentiable_integers[] = "%s is not differentiable at integers";
inline constexpr char not_differentiable_halves[] = "%s is not differentiable at half-integers";
inline constexpr char control_variable[] = "evalhf: cannot allocate control variable";

inline constexpr char recursion[] = "too many levels of recursion";
// evalhf_call fills in the callee as it was written in the call, not the value its aliases led to.
inline constexpr char function[] = "unable to evaluate function `%.400s` in evalhf";
inline constexpr char builtin_function[] = "unable to evaluate built-in function `%.400s` in evalhf";
// Shared by three refusals: a procedure whose PROC_LEXICAL slot is filled, an assignment to a
// LEXICAL, and a for loop over one.
inline constexpr char lexical[] = "lexical scoping is not supported in evalhf";
// The number printed is the limit, not the count found. %d reads an int, so evalhf_call casts the
// limit to int before passing it.
inline constexpr char too_many_arguments[] = "evalhf: more than %d arguments";
inline constexpr char too_many_locals[] = "evalhf: more than %d locals";
// Raised when a break leaves a whole procedure body without a loop having caught it; next_outside
// is the same for next.
inline constexpr char break_outside[] = "break outside for loop in evalhf";
inline constexpr char next_outside[] = "next outside for loop in evalhf";
inline constexpr char procname_or_args[] = "evalhf cannot use procname or args";
// Raised when the missing parameter is read, not when the call is made. A procedure of two
// parameters called with one runs until it first uses the second.
inline constexpr char fewer_arguments[] = "function called with fewer arguments than expected";
// Digits is the one name exempt from this; evalhf_assign accepts an assignment to it and ignores
// it.
inline constexpr char assign_to[] = "evalhf cannot assign to `%.400s`";
inline constexpr char multiple_assignment[] = "multiple assignment is not supported in evalhf";
inline constexpr char assignment[] = "evalhf cannot evaluate assignment";
// Chosen by the length of the loop statement alone: any length other than FOR_LENGTH is taken as
// this form.
inline constexpr char for_in[] = "for-in not acceptable in evalhf";
inline constexpr char global_loop_variable[] = "evalhf cannot use global variable in for loop";
inline constexpr char return_out_of_context[] = "RETURN out of context";
inline constexpr char evalhf_invalid_array[] = "evalhf: invalid array definition";
inline constexpr char evalhf_dimensions_undefined[] = "evalhf: hfarray dimensions must be defined and finite";
inline constexpr char evalhf_dimensions_non_integer[] = "evalhf: hfarray dimensions too large or non-integer";
inline constexpr char evalhf_negative_size[] = "evalhf: hfarray must have a non-negative size in each dimension";
inline constexpr char evalhf_too_large[] = "evalhf: hfarray dimensions too large";
inline constexpr char evalhf_sub_arrays[] = "sub-arrays cannot be selected in evalhf";
inline constexpr char evalhf_too_many_indices[] = "array used with too many indices in evalhf";
inline constexpr char evalhf_out_of_bounds[] = "array reference out of bounds in evalhf";
inline constexpr char evalhf_indexing_function[] = "evalhf cannot handle arrays with indexing functions";
// Handed to var_array as its refusal text, so this one message covers a missing var(...), an
// argument that is not a name, and a name that holds no array.
inline constexpr char polynom_third_argument[] = "evalhf_polynom: third argument must be var array";
inline constexpr char polynom_fourth_argument[] = "evalhf_polynom: fourth argument must be var array";
// Covers a degree out of range as well as arrays whose bounds do not fit the degree.
inline constexpr char polynom_dimensions[] = "evalhf_polynom: invalid array dimensions";

// The limit is part of the text, not a format argument, so a change of the rank limit has to be
// made here too.
inline constexpr char hfarray_rank_limit[] = "hfarrays are limited to 64 dimensions";
inline constexpr char hfarray_no_memory[] = "not enough memory to allocate hfarray";
inline constexpr char hfarray_no_memory_resize[] = "not enough memory to reallocate hfarray";
inline constexpr char hfarray_too_many_indices[] = "number of indices exceeds rank";
inline constexpr char hfarray_integer_indices[] = "integer indices required for hfarray";
inline constexpr char hfarray_index_range[] = "hfarray index out of range";
inline constexpr char hfarray_index_count[] = "number of indices does not match rank";
inline constexpr char hfarray_list_expected[] = "list expected for hfarray initializer";
inline constexpr char hfarray_too_large[] = "hfarray dimensions too large";
inline constexpr char hfarray_integer_dimensions[] = "integer dimensions required for hfarray";
inline constexpr char hfarray_negative_size[] = "hfarray must have a non-negative size in each dimension";
inline constexpr char hfarray_arguments[] = "integer ranges and/or list expected";

}  // namespace hfloat_messages

// Messages of the hardware-float layer: conversions, special functions and evalhf.
#pragma once

namespace hfloat_messages {

inline constexpr char arctanh_argument[] = "invalid argument for arctanh";
inline constexpr char lngamma_singularity[] = "singularity encountered in lnGAMMA";

inline constexpr char sequences[] = "cannot evaluate sequences in evalhf";
inline constexpr char tables[] = "unable to manipulate tables in evalhf";
inline constexpr char not_hardware[] = "unable to evaluate expression to hardware floats";
inline constexpr char not_a_number[] = "evalhf: result is not a number";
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
inline constexpr char not_differentiable_zero[] = "%s is not differentiable at 0";
inline constexpr char not_differentiable_integers[] = "%s is not differentiable at integers";
inline constexpr char not_differentiable_halves[] = "%s is not differentiable at half-integers";
inline constexpr char control_variable[] = "evalhf: cannot allocate control variable";

inline constexpr char recursion[] = "too many levels of recursion";
inline constexpr char function[] = "unable to evaluate function `%.400s` in evalhf";
inline constexpr char builtin_function[] = "unable to evaluate built-in function `%.400s` in evalhf";
inline constexpr char lexical[] = "lexical scoping is not supported in evalhf";
inline constexpr char too_many_arguments[] = "evalhf: more than %d arguments";
inline constexpr char too_many_locals[] = "evalhf: more than %d locals";
inline constexpr char break_outside[] = "break outside for loop in evalhf";
inline constexpr char next_outside[] = "next outside for loop in evalhf";
inline constexpr char procname_or_args[] = "evalhf cannot use procname or args";
inline constexpr char fewer_arguments[] = "function called with fewer arguments than expected";
inline constexpr char assign_to[] = "evalhf cannot assign to `%.400s`";
inline constexpr char multiple_assignment[] = "multiple assignment is not supported in evalhf";
inline constexpr char assignment[] = "evalhf cannot evaluate assignment";
inline constexpr char for_in[] = "for-in not acceptable in evalhf";
inline constexpr char global_loop_variable[] = "evalhf cannot use global variable in for loop";
inline constexpr char return_out_of_context[] = "RETURN out of context";
inline constexpr char arrays_unavailable[] = "arrays in evalhf are not available yet";
inline constexpr char polynom_unavailable[] = "evalhf_polynom is not available yet";

}  // namespace hfloat_messages

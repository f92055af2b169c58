// The message texts of the debugger, the statement lister and debugopts.
#pragma once

namespace debug_messages {

// Supplies fixed texts, and one numeric mark, as inline constexpr objects, so each source file
// that includes them shares a single definition and no file has to define them. Two of the texts,
// cannot_query_format and unknown_name_format, hold a printf conversion and need a matching
// argument; the others can be shown as they are.
inline constexpr char procedure_name_expected[] = "procedure name expected";
inline constexpr char cannot_debug_debugger[] = "cannot debug the debugger";
inline constexpr char cannot_debug_builtin[] = "cannot debug built-in functions";
inline constexpr char invalid_debugopts_argument[] = "invalid argument for debugopts";
inline constexpr char steplevel_integer[] = "steplevel must be set to an integer";
inline constexpr char stopat_form[] = "procedure name and statement number required";
inline constexpr char statement_out_of_range[] = "statement number out of range";
inline constexpr char no_break_point[] = "no break point set at specified location";
// The %s stands for one C string, so this text has to pass through a formatting call; raised as it
// is, it would show the two characters themselves.
inline constexpr char cannot_query_format[] = "debugopts cannot query %s";
inline constexpr char watch_entry_expected[] = "global name or [proc name, local name] expected";
inline constexpr char not_in_watch_table[] = "name is not in watch table";
inline constexpr char watch_list_expected[] = "list expected for watch table";
inline constexpr char error_string_expected[] = "error message string expected";
inline constexpr char error_name_expected[] = "error message name expected";
inline constexpr char not_in_error_table[] = "message is not in error table";
inline constexpr char error_list_expected[] = "list expected for error table";
inline constexpr char error_entries_names[] = "error table entries must be names";
inline constexpr char procdump_form[] = "procedure name and statement number(s) expected";
inline constexpr char first_before_second[] = "first statement number must precede second";
inline constexpr char positive_numbers[] = "positive integer statement number(s) expected";
inline constexpr char numbers_not_zero[] = "statement numbers cannot be zero";
inline constexpr char positive_level[] = "positive integer trace back level expected";
inline constexpr char unrecognized_option[] = "unrecognized option name for debugopts";
// %lX takes an unsigned long, so an integer of another type must be cast to it first; a value of
// 255 gives unknown/FF.
inline constexpr char unknown_name_format[] = "unknown/%lX";
inline constexpr char unknown_error[] = "unknown error";
inline constexpr char invalid_arguments[] = "invalid arguments";
// The marker of an argument-type error in lasterror.
inline constexpr unsigned ARGUMENT_ERROR_MARK = 9117;

}  // namespace debug_messages

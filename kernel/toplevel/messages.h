// The texts of the start-up and the top level, in one place.
#pragma once

#include <cstdint>

#include "kernel/core/messages.h"

namespace toplevel_messages {

// Option errors of kernel_start; each already carries the program prefix.
// The platform shown in the start-up banner (INTERFACE_LOGO).
inline constexpr char logo_platform[] = "IBM INTEL LINUX";
inline constexpr char library_names_too_long[] = "orvex: library names too long";
inline constexpr char out_of_memory[] = "orvex: out of memory";
// The bounds in this and the other range errors are plain text, not filled in, so a check whose
// limit changes needs its string changed as well.
inline constexpr char error_break_range[] = "orvex: error break level must be 0, 1, or 2";
inline constexpr char gc_increment_range[] = "orvex: gc increment out of range";
inline constexpr char log_file[] = "orvex: could not open log file";
inline constexpr char data_size[] = "orvex: data size must be at least 1024k";
inline constexpr char stack_size[] = "orvex: stack size must be at least 64k";
inline constexpr char test_limit_arguments[] = "orvex: too many arguments for test limit";
inline constexpr char warning_level_range[] = "orvex: warning level must be from 0 to 4";
// Supplies the prefix itself, so the text put into it must be bare, as the directory errors below
// are; out_of_memory would show the prefix twice.
inline constexpr char option_error_format[] = "orvex: %s";

// Making a directory absolute (option -b).
inline constexpr char no_current_directory[] = "could not determine current directory";
inline constexpr char no_such_directory[] = "directory does not exist";
inline constexpr char cannot_qualify[] = "could not qualify directory";
inline constexpr char cannot_return[] = "could not return to current directory";

// The usage line.
inline constexpr char usage_program[] = "Usage: %s";
// Each optional piece of the usage line starts with its own space and none ends with one, so they
// can be appended in turn without separators.
inline constexpr char usage_flags[] = " [-%s]";
// Takes a single character where usage_flags takes a string: 'b' gives " [-b...]".
inline constexpr char usage_argument[] = " [-%c...]";
inline constexpr char usage_operands[] = " %s";

// The top level.
inline constexpr char return_out_of_context[] = "RETURN out of context";
inline constexpr char break_not_in_loop[] = "break or next not in loop";
inline constexpr char unknown_error[] = "unknown error";
inline constexpr char at_top_level[] = "at top level";
using core_messages::out_of_heap;
inline constexpr char sysinit_not_found[] = "system initialization file not found";
inline constexpr char sysinit_from_source[] = "sysinit file was read from source";
inline constexpr char invalid_libname[] = "invalid libname value";
inline constexpr char traceback_gone[] = "traceback information for last error is no longer available";
inline constexpr char redirection_disabled[] = "redirection is disabled";
// The -z restriction, which the layers that run programs and open pipes check.
inline constexpr char system_calls_disabled[] = "system calls are disabled";
inline constexpr char print_preprocess_failed[] = "in prtprepro1";

// Error-report prefixes.
inline constexpr char error_prefix[] = "Error, ";
// Goes with error_in_suffix around a name: "f" gives "Error, (in f) ", whose final space lets the
// message follow directly.
inline constexpr char error_in_prefix[] = "Error, (in ";
inline constexpr char error_in_suffix[] = ") ";
inline constexpr char system_error_prefix[] = "System error, ";
inline constexpr char element_separator[] = ", ";
// The argument-type error (9117, procedure, position, declaration[, value]) in words.
inline constexpr std::int32_t ARGUMENT_ERROR_CODE = 9117;
// The number and the string after it touch, which leaves room for an ordinal ending: 2 and "nd"
// give " uses a 2nd argument, ". The trailing comma and space lead into a further clause such as
// argument_missing.
inline constexpr char argument_uses[] = " uses a %d%s argument, ";
inline constexpr char argument_expects[] = " expects its %d%s argument, ";
inline constexpr char argument_of_type[] = " (of type ";
inline constexpr char argument_of_type_end[] = ")";
inline constexpr char argument_missing[] = "which is missing";
inline constexpr char argument_type_wanted[] = "to be of type ";
inline constexpr char argument_received[] = "but received ";

// Trace and debugger lines.
inline constexpr char remembered_at_top[] = "value remembered (at top level): ";
// Needs a name and then remembered_in_end, which closes the parenthesis opened here;
// remembered_at_top is already complete.
inline constexpr char remembered_in[] = "value remembered (in ";
inline constexpr char remembered_in_end[] = "): ";
// Closes a parenthesis that none of these texts opens, so the code printing the arguments has to
// write the opening one.
inline constexpr char remembered_arrow[] = ") -> ";
// Opens a brace that trace_close ends; a line built from this text without it is left unbalanced.
inline constexpr char trace_enter[] = "{--> enter ";
inline constexpr char trace_execute[] = "execute ";
inline constexpr char trace_args[] = ", args = ";
inline constexpr char trace_exit[] = "<-- exit ";
inline constexpr char trace_error_exit[] = "<-- ERROR in ";
// Left open like trace_now_in, because trace_values starts with the closing parenthesis: followed
// by it, this reads " (now at top level) = ".
inline constexpr char trace_now_at_top[] = " (now at top level";
inline constexpr char trace_now_in[] = " (now in ";
inline constexpr char trace_values[] = ") = ";
inline constexpr char trace_close[] = "}";
inline constexpr char trace_executing[] = " executing statement: ";
inline constexpr char trace_locals[] = " locals defined as: ";
inline constexpr char trace_called[] = " called with arguments: ";

// Files and paths.
inline constexpr char default_install_dir[] = "/usr/local/orvex";
// The slash is in the format, so the directory comes without a trailing one: default_install_dir
// gives "/usr/local/orvex/lib". The three formats after it work the same way.
inline constexpr char library_dir_format[] = "%s/lib";
inline constexpr char sysinit_source_format[] = "%s/src/sysinit";
inline constexpr char site_init_format[] = "%s/init";
inline constexpr char user_init_format[] = "%s/.orvexinit";
inline constexpr char update_dir_name[] = "update";
// Carries its own leading slash, unlike update_dir_name: appended to that name it gives
// "update/check.m", and a separator added between them would be doubled.
inline constexpr char update_check_file[] = "/check.m";

}  // namespace toplevel_messages

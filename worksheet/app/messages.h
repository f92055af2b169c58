// The worksheet application's own texts, in one place.
#pragma once

namespace app_messages {

// Failure reports: the operation's article letter, then its name; or the operation's name.
inline constexpr char out_of_memory_report[] =
    "You have run out of memory while performing a%s %s.\nPlease save your work and exit.";
inline constexpr char command_failed[] = "Orvex Error.  This %s could not be completed.";
inline constexpr char internal_error_exit[] = "Internal Orvex Error.  Exiting.";

inline constexpr char low_resources[] =
    "Warning:  Your system resources are running low.\nIt is recommended that you save your work "
    "and exit";
inline constexpr char low_virtual_memory[] =
    "Your system is low on virtual memory. Please close some applications before continuing.";

// The kernel support layer.
inline constexpr char system_error[] = "orvex: system error, %s\n";
inline constexpr char integer_too_large_m_int[] = "integer too large for M_INT";
inline constexpr char integer_too_large_context[] = "integer too large in context";
inline constexpr char object_too_large[] = "object too large";
inline constexpr char recursion_too_deep[] = "too many levels of recursion";
inline constexpr char invalid_operand_range[] = "invalid operand range";
inline constexpr char too_many_error_hooks[] = "too many error hooks";
inline constexpr char not_enough_memory_hfarray[] = "not enough memory to allocate hfarray";

// The input parsing front end: the text ended inside a statement.
inline constexpr char premature_end_of_input[] = "premature end of input";

}  // namespace app_messages

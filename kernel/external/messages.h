// The texts of external calling, in one place.
#pragma once

#include "kernel/toplevel/messages.h"

namespace external_messages {

inline constexpr char function_name_expected[] = "function name expected";
// The precision in %.400s caps the inserted name at 400 bytes, so an overlong option name cannot
// swamp the message, and shorter names print whole.
inline constexpr char unknown_option_name[] = "unknown option name %.400s";
inline constexpr char invalid_align[] = "invalid value for option ALIGN=...";
inline constexpr char unknown_option_equation[] = "unknown option %.400s=...";
inline constexpr char no_library[] = "no library file specified";
inline constexpr char generic_not_implemented[] = "generic external calling is not implemented";
// The newline is part of this text but not of external_lookup, so a caller must not add a second
// one here.
inline constexpr char external_linking[] = "external linking: %s\n";
inline constexpr char external_lookup[] = "external lookup: %s";
inline constexpr char handles_expected[] = "wrapper handle, external handle, and return flag expected";
inline constexpr char args_expected[] = "`args` expected for fourth parameter of call_external";
// A handle this session's define_external did not make (a procedure of another session).
inline constexpr char handle_not_loaded[] = "external function not loaded in this session";
// What external code returned is none of the objects the kernel gave it.
inline constexpr char invalid_result[] = "external function returned an invalid object";
using toplevel_messages::system_calls_disabled;
// %ld takes a long, here and in loader_failed; an int status has to be converted before it is
// passed, because variadic arguments are not converted to match the format.
inline constexpr char compiler_failed[] = "compiler returned error code %ld";
inline constexpr char loader_failed[] = "loader returned error code %ld";

// The services.
inline constexpr char chfarray_arguments[] = "hfarray arguments required for AllocCHFArray";
inline constexpr char hfarray_required[] = "hfarray argument required for %s";
// The dimension number comes first and the service name second; swapping the two arguments would
// make %s read an int as a pointer.
inline constexpr char hfarray_dimension_range[] = "dimension %d out of range in %s";
// %u needs an unsigned int element count.
inline constexpr char hfarray_bounds_exceed[] = "hfarray bounds exceed its %u elements in SetHFArrayBounds";
inline constexpr char complex_expected[] = "complex value expected for COMPLEX parameter";
inline constexpr char array_expected[] = "array, hfarray, or list expected for ARRAY parameter";
// The number fills the parentheses of the type: passing 4 gives "integer expected for INTEGER(4)
// parameter".
inline constexpr char integer_expected[] = "integer expected for INTEGER(%d) parameter";
inline constexpr char number_expected[] = "number expected for FLOAT(%d) parameter";
inline constexpr char string_expected[] = "string or symbol expected for STRING parameter";
inline constexpr char external_integer_too_large[] = "integer too large in context";

}  // namespace external_messages

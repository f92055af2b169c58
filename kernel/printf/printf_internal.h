// Shared by the files of the formatted-output and formatted-input engines.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/core/dag.h"
#include "kernel/core/limits.h"

// The longest field one conversion builds: the text of the largest STRING. Wider widths and
// precisions are "integer too large in context", longer f forms "object too large"; without a
// bound a single field could take gigabytes and minutes before anything is written.
constexpr std::int64_t PRINTF_FIELD_MAX = (std::int64_t{DAG_MAX_LENGTH} - 4) * 4;

// The longest conversion text handed to the platform's formatter for HFARRAY elements.
constexpr std::size_t HFARRAY_FORMAT_MAX = 63;

// Raises "unknown format code `c`" (with no letter when the format ended at the '%').
[[noreturn]] void printf_unknown_code(char letter);
// A run of decimal digits at *cursor (none: 0), advancing the cursor; beyond a machine int it is
// "integer too large in context".
std::int32_t printf_read_count(const char** cursor);
// The HFARRAY an argument is or names, else null.
Dag printf_hfarray_of(Dag arg);
// A conversion text the platform's formatter takes, with the widths already resolved.
std::string printf_normalized_spec(bool left, bool zero, char sign, std::int64_t width,
                                   std::int64_t precision, char letter);

// A number in a floating conversion: the sign text and the rest (digits, point, exponent, and
// the blanks of the g form).
struct FloatText {
  std::string sign;
  std::string body;
};
FloatText printf_float_text(Dag number, char letter, std::int64_t precision, char sign_char);


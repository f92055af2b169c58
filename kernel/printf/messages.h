// The formatted-output and formatted-input engines' error texts, in one place.
#pragma once

namespace printf_messages {
// Holds the fixed message texts that the conversion and array code passes to kernel_error. Most go
// out exactly as written, so a percent sign or backquote in them is plain text for the user. The
// missing-argument texts are handed to the step that takes the next argument, which raises them
// when the arguments run out.
inline constexpr const char* star_width_not_integer = "integer expected for `*` in format";
inline constexpr const char* star_width_missing = "insufficient parameters for `*` format";
inline constexpr const char* star_precision_not_integer =
    "positive integer expected for `.*` in format";
inline constexpr const char* star_precision_missing = "insufficient parameters for `.*` format";
inline constexpr const char* missing_algebraic = "insufficient parameters for algebraic format";
inline constexpr const char* missing_floating = "insufficient parameters for floating format";
inline constexpr const char* missing_integer = "insufficient parameters for integer format";
inline constexpr const char* missing_character = "insufficient parameters for character format";
inline constexpr const char* missing_string = "insufficient parameters for string format";
// The one text that is filled in: printf_unknown_code searches for the two characters "%c" and
// puts the offending letter there. The pair must stay in the text, since the search result is used
// without a null test.
inline constexpr const char* unknown_code = "unknown format code `%c`";
inline constexpr const char* integer_expected = "integer expected for integer format";
inline constexpr const char* number_expected = "number expected for floating format";
inline constexpr const char* character_length = "string of length 1 expected for character format";
inline constexpr const char* character_expected = "string or integer expected for character format";
inline constexpr const char* string_expected = "string expected for string format";
inline constexpr const char* hfarray_format_too_long = "format string too long for hfarray";
inline constexpr const char* h_letter_expected = "e, f, g, or x expected for %h format";
// Raised while scanning, when a run of hex digits ends before its sixteenth.
inline constexpr const char* too_few_hex_digits = "too few hexadecimal digits for %x format";
inline constexpr const char* hex_digit_count = "expecting exactly 16 hexadecimal digits";
inline constexpr const char* mformat_end = "unexpected end of `.m` input";
inline constexpr const char* xml_end = "unexpected end of XML input";
// Not built yet: HFARRAY element storage.
}  // namespace printf_messages

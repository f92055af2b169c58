// The texts of source-file reading and of reading and saving files, in one place.
#pragma once

#include "kernel/toplevel/messages.h"

namespace files_messages {

// The source reader.
inline constexpr char too_many_files[] = "too many files simultaneously open for reading";
inline constexpr char not_a_text_file[] = "\"%.400s\" is not a text file";
inline constexpr char non_ascii_unicode[] = "non-ASCII character in Unicode file";
inline constexpr char invalid_characters[] = "invalid characters in input";
inline constexpr char line_prefix[] = "on line %d, ";
inline constexpr char syntax_error[] = "syntax error, ";
inline constexpr char syntax_error_end[] = ":";
inline constexpr char unexpected_end_of_input[] = "unexpected end of input";
inline constexpr char unprintable_characters[] = "unprintable characters in input";
inline constexpr char shell_escape_echo[] = "!\n";
using toplevel_messages::system_calls_disabled;

// Reading.
inline constexpr char unable_to_read[] = "unable to read `%.400s`";
inline constexpr char while_reading[] = "while reading `%.400s`";
inline constexpr char syntax_error_while_reading[] = "syntax error while reading file";
inline constexpr char incorrect_m_file[] = "`%.400s` is an incorrect or outdated .m file (%c%c%c%c)";
inline constexpr char at_offset[] = "at offset %ld in `%.400s`, %s";
inline constexpr char unexpected_end_of_file[] = "unexpected end of file";

// Saving.
inline constexpr char could_not_save[] = "could not save into `%.400s`";
inline constexpr char could_not_write[] = "could not write to file";
inline constexpr char could_not_close[] = "could not close file";

// The texts of qualified paths are the top level's (kernel/toplevel/messages.h).

}  // namespace files_messages

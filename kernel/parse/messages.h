// The texts of the lexer, the parser and the linear printer, in one place.
#pragma once

#include "kernel/core/messages.h"

namespace parse_messages {

// Lexer
inline constexpr const char* backslash_unexpected = "syntax error, `\\` unexpected";
// An alias of the core text, so the wording is changed there and not here.
inline constexpr const char* exponent_too_large = core_messages::exponent_too_large;
inline constexpr const char* incomplete_name = "incomplete quoted name;  use ` to end the name";
inline constexpr const char* incomplete_string_ditto =
    "incomplete string;  use \" to end the string (note that the ditto operator is now % "
    "instead of \")";
inline constexpr const char* incomplete_string = "incomplete string;  use \" to end the string";
inline constexpr const char* nested_too_deeply = "parsers nested too deeply";
inline constexpr const char* popped_too_many = "too many parsers popped from internal stack";

// Parser
inline constexpr const char* syntax_error = "syntax error";
// Reported when more than PARSE_STACK_ENTRIES expressions, statement sequences, angle brackets and
// pending `not`s are open at once; it is a count that runs over, not a table.
inline constexpr const char* stack_overflow = "yacc stack overflow";
// Covers a label number of zero or below as well as one for which the label callback returns a
// null DAG.
inline constexpr const char* undefined_label = "undefined label";
// An error only when the front end's hook does not let the parse go on; otherwise the type is
// taken as if `::` had been written.
inline constexpr const char* colon_obsolete = "`:` is obsolete, use `::` instead";
// The repeated-part texts are reported after the second part has been read, so the position lies
// past its contents and not at its keyword.
inline constexpr const char* repeated_from = "repeated from part";
inline constexpr const char* repeated_by = "repeated by part";
inline constexpr const char* repeated_to = "repeated to part";
inline constexpr const char* repeated_while = "repeated while part";
inline constexpr const char* repeated_local = "repeated local part";
inline constexpr const char* repeated_global = "repeated global part";
inline constexpr const char* repeated_options = "repeated options part";
inline constexpr const char* repeated_description = "repeated description part";
inline constexpr const char* end_of_input = "unexpected end of input";
// Takes the message first and then the position as a long, the reverse of the default formats
// below.
inline constexpr const char* incorrect_syntax = "incorrect syntax in parse: %s (%ld)";
inline constexpr const char* extra_characters = "extra characters at end of parsed string";
inline constexpr const char* default_error_format = "Orvex(%ld): %s\n";
inline constexpr const char* default_warning_format = "Warning(%ld), %s\n";

// What the parser says about the token it could not use.
inline constexpr const char* invalid_neutral = "invalid neutral operator";
// Chosen for a name the grammar could not use: in `a b;` the expression a is complete and b cannot
// follow it.
inline constexpr const char* missing_operator = "missing operator or `;`";
inline constexpr const char* unexpected_number = "unexpected number";
inline constexpr const char* unexpected_real = "unexpected real number";
inline constexpr const char* unexpected_neutral = "unexpected neutral operator";
inline constexpr const char* unexpected_option = "reserved word `option` or `options` unexpected";
inline constexpr const char* unexpected_intersect = "`@` or reserved word `intersect` unexpected";
inline constexpr const char* unexpected_quit =
    "reserved words `quit`, `done`, or `stop` unexpected";
inline constexpr const char* unexpected_relop = "unexpected relational operator";
inline constexpr const char* unexpected_string = "unexpected string";
inline constexpr const char* unexpected_union = "reserved words `union` or `minus` unexpected";
inline constexpr const char* unexpected_label = "unexpected label";
inline constexpr const char* unexpected_quote = "unexpected single forward quote";
// describe_token formats this and the other patterns of the group into 64 bytes; a longer result
// would be cut off.
inline constexpr const char* lexeme_unexpected = "`%s` unexpected";
inline constexpr const char* reserved_unexpected = "reserved word `%s` unexpected";
inline constexpr const char* character_unexpected = "character `%c` unexpected";
inline constexpr const char* symbol_unexpected = "symbol unexpected";
// No blank stands before `unexpected` because the inserted escape brings its own; code 7 inserts
// `\a` and a blank, code 1 inserts nothing.
inline constexpr const char* control_unexpected = "control character %sunexpected";

// Linear printer and line output
inline constexpr const char* unprintable = "unprintable data structure";
inline constexpr const char* print_too_deep = core_messages::recursion_too_deep;
inline constexpr const char* output_error_format = "Output Error: %s\n";

}  // namespace parse_messages

// The texts of procedure simplification and lexical scoping, in one place.
#pragma once

namespace scope_messages {

// Declaration checks.
inline constexpr char name_expected[] = "name expected in argument list";
// The precision of 400 bounds a long name; the warning texts below rely on it to fit their fixed
// buffer.
inline constexpr char argument_and_local[] = "argument and local `%.400s` have the same name";
inline constexpr char argument_and_global[] = "argument and global `%.400s` have the same name";
inline constexpr char argument_twice[] = "argument `%.400s` is declared more than once";
inline constexpr char local_twice[] = "local `%.400s` is declared more than once";
inline constexpr char local_and_global[] = "local and global `%.400s` have the same name";
inline constexpr char global_twice[] = "global `%.400s` is declared more than once";
// Takes the name and then a kind word; the second needs no bound because it comes from the short
// constants at the end.
inline constexpr char ditto_declared[] = "%.400s cannot be declared as a %s";

// References that do not fit the procedure they are in.
inline constexpr char nameless_local[] = "nameless local variable in procedure";
inline constexpr char nameless_parameter[] = "nameless parameter in procedure";
// Raised when a LEXICAL index is zero or points past the procedure's last pair.
inline constexpr char unbound_lexical[] = "unbound lexically scoped identifier in procedure";

// Warnings.
inline constexpr char lexically_scoped[] = "`%.400s` is a lexically scoped %s";
inline constexpr char implicitly_local[] = "`%.400s` is implicitly declared local";
// Takes the index name first, then the function name; swapping them would still compile.
inline constexpr char index_not_local[] = "`%.400s` in call to `%.400s` is not local";

// Kind words.
inline constexpr char kind_parameter[] = "parameter";
inline constexpr char kind_local[] = "local";
// Also used in the scoping warning when an enclosing procedure declares the name global.
inline constexpr char kind_global[] = "global";

}  // namespace scope_messages

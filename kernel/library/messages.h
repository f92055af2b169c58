// The texts of library loading.
#pragma once

// Error texts for the kernel's error calls, with a path format and a profile label; callers must
// pass arguments in the order of the conversions.
inline constexpr char libname_improper[] = "libname assigned improperly";
inline constexpr char missing_system_function[] = "%s%s: missing system function";
inline constexpr char external_name_expected[] = "name expected for external function";
inline constexpr char not_in_library[] = "could not find `%s` in the library";
inline constexpr char not_found[] = "could not find `%s`";
inline constexpr char ineffective_readlib[] = "ineffective readlib of `%s`";
// Directory lib and member f give lib/f.m.
inline constexpr char member_format[] = "%s%c%s.m";
inline constexpr char profile_entry[] = "readlib";  // the name of its profile lines

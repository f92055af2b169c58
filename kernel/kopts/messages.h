// Texts of kernelopts, userinfo, the profile trace, time and system, in one place.
#pragma once

#include "kernel/toplevel/messages.h"

namespace kopts_messages {

inline constexpr char invalid_argument[] = "invalid argument for kernelopts";
inline constexpr char unrecognized_option[] = "unrecognized option name for kernelopts";
inline constexpr char cannot_set[] = "kernelopts cannot set %.400s value";
inline constexpr char assert_boolean[] = "ASSERT option must be set to a boolean value";
inline constexpr char printbytes_boolean[] = "printbytes option must be set to a boolean";
inline constexpr char profile_boolean[] = "profile option must be set to a boolean value";
inline constexpr char gcfreq_positive[] = "gcfreq option must be set to a positive integer";
inline constexpr char printlevel_positive[] = "printlevel must be set to a positive integer";
inline constexpr char cpulimit_positive[] = "cpulimit must have a positive integer value";
inline constexpr char datalimit_positive[] = "datalimit must have a positive integer value";
inline constexpr char stacklimit_positive[] = "stacklimit must have a positive integer value";
inline constexpr char stacklimit_minimum[] = "stacklimit must be at least 64k";
inline constexpr char limit_refused[] = "the system refuses that %.400s";
inline constexpr char dagtag_value[] = "name or integer required";
inline constexpr char dagtag_range[] = "invalid data structure tag";

// The version text: the system, then its release, platform and build date after ", ".
inline constexpr char version_head[] = "Orvex V";
inline constexpr char version_release[] = "Release 5";
inline constexpr char version_platform[] = "IBM INTEL LINUX";
inline constexpr char version_build_date[] = "Jan 11 1998";  // the terminal's version text has it too
inline constexpr char version_separator[] = ", ";
inline constexpr char directory_separator[] = "/";

// Profile lines: direction, name and figure; then words allocated; then CPU ticks.
inline constexpr char profile_head[] = "%s%.400s %d,";
inline constexpr char profile_entering[] = "->";
inline constexpr char profile_leaving[] = "<-";
inline constexpr char profile_words[] = "%llu";
inline constexpr char profile_words_carried[] = "%llu%08llu";
inline constexpr char profile_ticks[] = ",%.0f\n";

// userinfo.
inline constexpr char no_name[] = "NoName";
inline constexpr char procname_suffix[] = ":";

// system.
using toplevel_messages::system_calls_disabled;
inline constexpr char system_string_only[] = "system takes only arguments of type string";

// ssystem.
inline constexpr char ssystem_no_pipe[] = "Cannot create pipe";
inline constexpr char ssystem_timeout[] = "(Timeout)";

}  // namespace kopts_messages

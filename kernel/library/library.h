// Library loading: procedures found by name in the directories of `libname` (a plain .m file,
// else a member of that directory's archive) and read once; names looked for and not found are
// remembered so that they are not searched again. Built-ins hand cases to library procedures
// through the system-function and extension calls.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// The longest prefix plus name that is looked for.
constexpr std::uint32_t LIBRARY_NAME_MAX = 126;
// Names kept on the missing-names list, most recent first.
constexpr std::uint32_t MISSING_NAMES_MAX = 99;

// Joins the library to the kernel: sysinit at start-up. A program that
// builds the library itself starts without it: no sysinit is looked for. Call before start-up;
// calling it again changes nothing.
void library_init();
// The profile trace's line for a library read begun or ended: set by the layer that keeps the
// profile setting while profiling is on, null while it is off.
using LibraryProfileHook = void (*)(bool entering, const char* name);
void library_set_profile_hook(LibraryProfileHook hook);
// The value read for sysinit; null when the library is not joined or no directory has it.
Dag library_sysinit();

// The NAME prefix+name once it has a value, reading its member from the library when needed;
// null when it has none and no directory has the member.
Dag readlib_load(const char* prefix, const char* name);
// 1 when the NAME's member was found and read in one of the directories of path (a NAME or
// STRING, or an EXPSEQ of them), else 0.
int readlib_builtin(Dag name, Dag path);

// The library procedure prefix+name applied to args (an EXPSEQ); "%s%s: missing system function"
// when there is none.
Dag call_system_function(const char* prefix, const char* name, Dag args);
// The extension procedure prefix + f's base name applied to args, or null when there is none.
// f is a NAME or an indexed name (the index goes on the procname).
Dag call_extension(const char* prefix, Dag function, Dag args);

// Whether a member name would leave the library directory (a ".." component, or a leading '/').
bool library_name_refused(const char* member);

// The missing-names list: its length and entry i (0 most recent); cleared for a test.
std::uint32_t library_missing_names_count();
Dag library_missing_name(std::uint32_t i);
void library_missing_names_clear();


// The .m encoding: the kernel's printable text form of a DAG, written and read over byte callbacks.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// Writer flags.
constexpr std::uint32_t MFORMAT_NAME_WITHOUT_VALUE = 1;  // a top-level NAME is written with null
// Flags of both engines.
constexpr std::uint32_t MFORMAT_KEEP_BACKREFS = 2;  // leave the back-reference table alone
constexpr std::uint32_t MFORMAT_CONTINUE = 4;       // numbering (and reader offset) go on
// Reader flag: the values and attributes read for names and strings wait for
// mformat_commit_values, so a unit of several objects is given to its names only when all of it
// was read. Without it each successful read gives them at its end; a failed read never does.
constexpr std::uint32_t MFORMAT_DEFER_VALUES = 8;
// Reader flag for untrusted text: the values and attributes it carries for names and strings are
// read and dropped, so reading it cannot change any name.
constexpr std::uint32_t MFORMAT_DROP_VALUES = 16;

// Writer callbacks: a null callback selects the default (standard output, standard error).
using MformatPutByte = void (*)(void* context, int byte);
using MformatWriteError = void (*)(void* context, const char* message);

// Reader callbacks; offsets count the bytes taken from get_byte, skipped ones included.
using MformatGetByte = int (*)(void* context);  // next byte, or -1 at the end
using MformatEndOfInput = void (*)(void* context, std::int64_t offset);
using MformatReadError = void (*)(void* context, std::int64_t offset, const char* message);
using MformatWarning = void (*)(void* context, std::int64_t offset, const char* message);

// Writes one object. A line length above 0 breaks lines after that many characters.
void mformat_write(Dag object, MformatPutByte put_byte, MformatWriteError error,
                   std::int32_t line_length, std::uint32_t flags, void* context);

// Reads one object; null after an error (already reported through the callbacks).
Dag mformat_read(MformatGetByte get_byte, MformatEndOfInput end_of_input, MformatReadError error,
                 MformatWarning warning, std::uint32_t flags, void* context);

// The values waiting under MFORMAT_DEFER_VALUES: given to their names, or dropped (a failed read
// drops them itself). The collector marks them through mformat_visit_pending.
void mformat_commit_values();
void mformat_discard_values();
void mformat_visit_pending(void (*visit)(Dag d));

// The back-reference table shared by reader and writer (a HashTab of 512 buckets). Start-up makes
// it with mformat_init (again on restart); both engines also make it on first use. Callers that
// read or write several objects as one unit clear it before and after.
extern Dag mformat_backref_table;
void mformat_init();
void mformat_backrefs_clear();


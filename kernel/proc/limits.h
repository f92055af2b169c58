// Sizes and fixed figures of procedure calls and remember tables, named once.
#pragma once

#include <cstdint>

// Procedures unwound by one error that the traceback records.
constexpr std::uint32_t TRACEBACK_FRAMES_MAX = 50;
// Buckets of a remember table (the HASHTAB has one word more).
constexpr std::uint32_t REMEMBER_TABLE_BUCKETS = 128;
// The trace level of a procedure with option trace: traced however deep it runs.
constexpr std::int32_t TRACE_OPTION_LEVEL = 214748364;
// The depth counter rises by this much for the body of a call and its parameter checks.
constexpr std::int32_t CALL_DEPTH_STEP = 19;
// A call is traced when the caller's depth plus this is below four times its trace level.
constexpr std::int32_t TRACE_DEPTH_OFFSET = 14;
// printlevel counts as a trace level while it fits this many base-10000 digit words.
constexpr std::uint32_t PRINTLEVEL_DIGIT_WORDS_MAX = 2;
// The code that opens a structured parameter error: (code, procname, position, declaration,
// argument).
constexpr std::int32_t PARAMETER_ERROR_CODE = 9117;

// Kinds of the trace requests (DEBUG records) procedure calls send.
constexpr std::int32_t TRACE_KIND_ENTRY = 1;  // procname, arguments
constexpr std::int32_t TRACE_KIND_EXIT = 2;   // procname, result, caller's procname
constexpr std::int32_t TRACE_KIND_ERROR = 10; // procname, lasterror, caller's procname

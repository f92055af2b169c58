// The kernel options' fixed figures, named once.
#pragma once

#include <cstdint>

// Constants that kernelopts answers.
constexpr std::int32_t KOPTS_MAXDIGITS = 524280;  // the most digits a software float may have
constexpr std::int32_t KOPTS_WORDSIZE = 32;       // bits of a DAG word

// The profile line's figure: the evaluation depth, raised for the collector and library reads
// so that their lines stand apart from procedure lines of the same depth.
constexpr std::int32_t PROFILE_GC_OFFSET = 40;
constexpr std::int32_t PROFILE_READLIB_OFFSET = 20;
// CPU time in profile lines counts in these parts of a second.
constexpr double PROFILE_TICKS_PER_SECOND = 300.0;
// words_allocated carries into the overflow count every this many words.
constexpr std::uint64_t KOPTS_WORDS_CARRY = 100000000;
// Thousandths: the mantissa of a CPU time with three decimals.
constexpr double KOPTS_MILLIS_PER_SECOND = 1000.0;
constexpr std::int32_t KOPTS_TIME_EXPONENT = -3;

// A collection step beyond any count of words the kernel can reach; larger settings are held
// at it, so that a due point (words allocated + step) can never wrap.
constexpr std::uint64_t KOPTS_GCFREQ_MAX = std::uint64_t{1} << 62;
// Limits are set in bytes; larger settings stand for no limit.
constexpr std::uint64_t KOPTS_LIMIT_MAX = std::uint64_t{1} << 62;
// The system keeps a CPU limit in nanoseconds: one whose nanoseconds do not fit 64 bits wraps
// to a small limit that ends the process at once, so larger settings stand for no limit.
constexpr std::uint64_t KOPTS_CPU_SECONDS_MAX = UINT64_MAX / 1000000000;
constexpr std::uint64_t KOPTS_KILOBYTE = 1024;
// The smallest stack the kernel goes on under, as option -T has it: below it every later
// statement, the one that would raise the limit again included, fails for lack of stack.
constexpr std::uint64_t KOPTS_STACK_KB_MIN = 64;

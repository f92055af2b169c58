// The storage manager's, the error layer's and the number reader's texts, in one place; other subsystems raise the same
// conditions with these words.
#pragma once

namespace core_messages {
inline constexpr char object_too_large[] = "object too large";
inline constexpr char out_of_heap[] = "ran out of memory";
inline constexpr char out_of_memory[] = "out of memory";
inline constexpr char recursion_too_deep[] = "too many levels of recursion";
inline constexpr char exponent_too_large[] = "exponent too large";
inline constexpr char integer_too_large_double[] = "integer too large for double";
inline constexpr char invalid_float[] = "invalid float";
inline constexpr char denominator_too_small[] = "denominator too small";
inline constexpr char no_double[] = "cannot convert to a double";
}  // namespace core_messages

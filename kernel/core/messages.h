// The storage manager's and error layer's texts, in one place; other subsystems raise the same
// conditions with these words.
#pragma once

namespace core_messages {
inline constexpr char object_too_large[] = "object too large";
inline constexpr char out_of_heap[] = "ran out of memory";
inline constexpr char out_of_memory[] = "out of memory";
inline constexpr char recursion_too_deep[] = "too many levels of recursion";
inline constexpr char exponent_too_large[] = "exponent too large";
}  // namespace core_messages

// Inline access to integer digit words and the working-buffer header, shared by the number files.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/dag_services.h"

namespace numbers_detail {

inline std::int32_t* digits(Dag x) { return reinterpret_cast<std::int32_t*>(x.words() + 1); }
inline std::uint32_t digit_count(Dag x) { return x.length() - 1; }
inline std::int32_t top_digit(Dag x) { return digits(x)[digit_count(x) - 1]; }
inline bool is_negative_integer(Dag x) { return x.tag() == TAG_INTNEG; }

// Rewrites a buffer's header: type, current length, the current generation, simplified clear.
inline void set_header(Dag buffer, Word tag, std::uint32_t length) {
  buffer.header() = dag_fresh_header(tag, length);
}

// Drops leading zero digit words, keeping at least one; a zero value becomes INTPOS.
inline void strip_leading_zeros(Dag buffer) {
  std::int32_t* w = digits(buffer);
  std::uint32_t n = digit_count(buffer);
  while (n > 1 && w[n - 1] == 0) --n;
  Word tag = buffer.tag();
  if (n == 1 && w[0] == 0) tag = TAG_INTPOS;
  set_header(buffer, tag, n + 1);
}

// Makes the unused words of a buffer (from its current length up to its capacity) read as one
// garbage block, so that the heap stays walkable if an allocation fails while it is half built.
inline void cover_buffer_tail(Dag buffer, std::uint32_t capacity_words) {
  std::uint32_t len = buffer.length();
  if (capacity_words > len)
    buffer.words()[len] = dag_fresh_header(TAG_GARBAGE, capacity_words - len);
}

inline Word other_sign(Word tag) { return tag == TAG_INTPOS ? TAG_INTNEG : TAG_INTPOS; }

}  // namespace numbers_detail

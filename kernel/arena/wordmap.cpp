// The word character map: which bytes belong to words, and the plain letters they stand for.
#include <array>

#include "kernel/arena/arena.h"

namespace {

// Builds, at compile time, a table from each Latin-1 byte to the lower-case, unaccented text it
// stands for, which both lookups then index directly. Entries not filled in stay null, and null is
// what marks a byte as no part of a word; digits are among these.
constexpr const char* LOWER[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                   "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};

constexpr void map_range(std::array<const char*, 256>& map, unsigned first, unsigned last,
                         const char* text) {
  for (unsigned c = first; c <= last; ++c) map[c] = text;
}

constexpr std::array<const char*, 256> make_wordmap() {
  std::array<const char*, 256> map{};
  for (unsigned i = 0; i < 26; ++i) {
    map['A' + i] = LOWER[i];
    map['a' + i] = LOWER[i];
  }
  map_range(map, 0xC0, 0xC5, "a");
  map_range(map, 0xE0, 0xE5, "a");
  map[0xC6] = map[0xE6] = "ae";
  map[0xC7] = map[0xE7] = "c";
  map_range(map, 0xC8, 0xCB, "e");
  map_range(map, 0xE8, 0xEB, "e");
  map_range(map, 0xCC, 0xCF, "i");
  map_range(map, 0xEC, 0xEF, "i");
  map[0xD0] = map[0xF0] = "\xF0";
  map[0xD1] = map[0xF1] = "n";
  // The ranges stop at 0xD6 and 0xF6 because 0xD7 and 0xF7 are the multiplication and division
  // signs, which stay null.
  map_range(map, 0xD2, 0xD6, "o");
  map_range(map, 0xF2, 0xF6, "o");
  map[0xD8] = map[0xF8] = "o";
  map_range(map, 0xD9, 0xDC, "u");
  map_range(map, 0xF9, 0xFC, "u");
  map[0xDD] = map[0xFD] = map[0xFF] = "y";
  map[0xDE] = map[0xFE] = "\xFE";
  map[0xDF] = "ss";
  return map;
}

constexpr std::array<const char*, 256> WORDMAP = make_wordmap();

}  // namespace

int wordmap_has(unsigned char byte) { return WORDMAP[byte] != nullptr ? 1 : 0; }

// Returns null for a byte outside words, and may return two letters, as 0xC6 gives "ae".
const char* wordmap_get(unsigned char byte) { return WORDMAP[byte]; }

// olint's storage manager: objects in the DAG layout, free lists, growable lists, hash tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kernel/core/dag.h"  // Word, the type ids and tags, the header fields
#include "tools/olint/limits.h"

// Every object lives in one reserved, never-moving region; a reference is a word index into it
// and 0 is the null reference. Nothing is ever collected.
extern Word* olint_heap;

// A handle on an object: word 0 is the DAG header, words 1.. the operands, and the word before
// the header is the analyser's hidden word (line numbers, needless-quote flag).
struct Obj {
  Word ref = 0;

  constexpr Obj() = default;
  constexpr explicit Obj(Word r) : ref(r) {}

  Word& operator[](std::uint32_t i) const { return olint_heap[ref + i]; }
  Word& header() const { return olint_heap[ref]; }
  Word& hidden() const { return olint_heap[ref - 1]; }
  std::uint32_t length() const { return header() & HDR_LENGTH_MASK; }
  std::uint32_t type() const { return (header() >> 17) & 0x3f; }
  Word tag() const { return header() & HDR_TYPE_MASK; }
  Obj op(std::uint32_t i) const { return Obj(olint_heap[ref + i]); }
  void set_op(std::uint32_t i, Obj value) const { olint_heap[ref + i] = value.ref; }

  explicit operator bool() const { return ref != 0; }
  friend bool operator==(Obj, Obj) = default;
};

// The type id 44 is olint's end-of-input marker, 46 its usage record.
constexpr Word OLINT_TAG_END_MARKER = TAG_CONTROL;
constexpr Word OLINT_TAG_USAGE = TAG_DEBUG;

// The generation bits of the shared layout hold 1 in every new object.
constexpr Word OLINT_NEW_GENERATION = 1u << 24;

// Shared objects made at start-up: the empty expression sequence (NULL) and the integers
// 0, 1, -1 and 10; and the three name tables.
extern Obj olint_null;
extern Obj olint_zero, olint_one, olint_minus_one, olint_ten;
extern Obj olint_long_name_table, olint_simpl_table, olint_procdb_table;

// Reserves the region and makes the shared objects and tables. Idempotent.
void olint_storage_init();

inline bool olint_is_null(Obj x) { return (x.header() & HDR_SHAPE_MASK) == (TAG_EXPSEQ | 1); }

// A zeroed object of n words (1..131071, else fatal "object too large") with its header set.
Obj olint_alloc(std::uint32_t n, Word tag);
// An object with its header set and its operands not cleared.
Obj olint_new(Word tag, std::uint32_t n);
// An object of the given operands, in order (up to 8 operands: 1 to 9 words).
Obj olint_make(Word tag, std::initializer_list<Obj> operands);
// Returns n words, starting at the object's header, to the free lists.
void olint_free(Obj x, std::int32_t n);
// A new object of k more words: operands copied, new words zeroed, simplified flag cleared; the
// old object is freed.
Obj olint_enlarge(Obj x, std::uint32_t k);
// Removes operand i in place.
Obj olint_delete_operand(Obj x, std::uint32_t i);
// A fresh object with the same header (simplified flag cleared) and operands.
Obj olint_copy(Obj x);

// Growable lists: an object with spare words after its used part, marked by a GARBAGE header.
Obj olint_new_list(std::uint32_t capacity, Word tag);
[[nodiscard]] Obj olint_append(Obj list, Obj x);
[[nodiscard]] Obj olint_append2(Obj list, Obj x, Obj y);
// The last operand, removed; an empty list prints "Trying to pop an empty stack" and gives NULL.
Obj olint_pop(Obj list);

// Hash tables of n words (n-1 buckets); a pair is the word index of its key, 0 when not found.
using OlintPair = Word;
Obj olint_hash_new(std::uint32_t words);
OlintPair olint_hash_insert(Obj table, Word key, Word value);
OlintPair olint_hash_lookup(Obj table, Word key);
inline Word& olint_pair_key(OlintPair p) { return olint_heap[p]; }
inline Word& olint_pair_value(OlintPair p) { return olint_heap[p + 1]; }

// 13 plus the sum of each character code times its 1-based position, kept to 31 bits.
Word olint_string_hash(const char* text, std::size_t length);

// NAME objects: value, attributes, then the NUL-terminated text. Texts of more than 499
// characters are fatal ("name too long") unless the caller allows long names.
Obj olint_new_name(const char* text, std::size_t length, bool allow_long = false);
inline const char* olint_name_text(Obj name) { return reinterpret_cast<const char*>(&name[3]); }
bool olint_name_is(Obj name, const char* text);

// Name tables: lookup answers the NAME stored for the text (null when absent); intern inserts a
// new NAME when there is none, with its hidden word set to line when line >= 0.
Obj olint_name_lookup(const char* text, std::size_t length, Obj table);
Obj olint_name_intern(const char* text, std::size_t length, Obj table, long line);

// Line ranges of the hidden word.
inline void olint_set_line(Obj x, long first) { x.hidden() = static_cast<Word>(first) & OLINT_LINE_MASK; }
inline void olint_set_lines(Obj x, long first, long last) {
  x.hidden() = (static_cast<Word>(first) & OLINT_LINE_MASK) |
               ((static_cast<Word>(last) & OLINT_LINE_MASK) << OLINT_LAST_LINE_SHIFT);
}
inline long olint_first_line(Obj x) { return static_cast<long>(x.hidden() & OLINT_LINE_MASK); }

// Named memory arenas, chained hash tables living in an arena, the word character map.
#pragma once

#include <cstddef>
#include <cstdint>

// Arena flags.
constexpr std::uint32_t ARENA_ALIGN8 = 1;     // results on 8-byte boundaries
constexpr std::uint32_t ARENA_NO_ZERO = 2;    // results are not zeroed

constexpr std::uint32_t ARENA_FRESH_CAPACITY = 6;
constexpr std::uint32_t ARENA_MAX_CHUNK = 1022;
constexpr std::uint32_t ARENA_OWN_BLOCK_MIN = 512;

using ArenaWord = std::uint32_t;

// Memory blocks come from a block source: the DAG heap's foreign blocks in the kernel,
// the system allocator in the plot drivers. alloc returns n zeroed words or null.
struct ArenaBlockSource {
  ArenaWord* (*alloc)(std::size_t words);
  void (*free)(ArenaWord* block);
};
void arena_set_block_source(ArenaBlockSource source);

struct Arena {
  ArenaWord* chunks;        // newest first, linked through word 0 (a native pointer)
  ArenaWord* own_blocks;    // large requests, linked the same way
  std::uint32_t flags;
  std::uint32_t capacity;   // usable words of the newest chunk
  ArenaWord* recycled;      // records handed back, linked through word 0
  std::uint32_t used;       // words used in the newest chunk
  const char* name;
  std::uint32_t record_words;  // size of the records its user hands back; 0: none are kept
};

// Native links inside arena memory take this many words.
constexpr std::uint32_t ARENA_LINK_WORDS = sizeof(void*) / sizeof(ArenaWord);

Arena* arena_create(std::uint32_t flags, const char* name);
void arena_init(Arena* arena, std::uint32_t flags, const char* name);
void* arena_alloc(Arena* arena, std::size_t n);
// Records handed back are reused only for requests of at most record_words words, so a recycled
// record is never smaller than the request; without a record size they are not kept.
void arena_set_record_words(Arena* arena, std::uint32_t words);
void arena_recycle(Arena* arena, void* record);
void arena_release(Arena* arena);
void arena_destroy(Arena* arena);

// Chained hash tables inside an arena of their own; keys and values are machine words.
using HKey = std::uintptr_t;
using HTableHash = std::uint32_t (*)(HKey key, std::uint32_t n);
using HTableEqual = int (*)(HKey stored, HKey key);
struct HTable;

HTable* htable_create(HTableHash hash, HTableEqual equal, std::uint32_t n, const char* name);
HKey htable_insert(HTable* table, HKey key, HKey value);
int htable_find(HTable* table, HKey key, HKey* value);
int htable_remove(HTable* table, HKey key);
void htable_destroy(HTable* table);

std::uint32_t strtab_hash(HKey key, std::uint32_t n);
int strtab_equal(HKey stored, HKey key);
std::uint32_t int_key_hash(HKey key, std::uint32_t n);
int int_key_equal(HKey stored, HKey key);

using StrtabError = void (*)(const char* message);
HTable* strtab_create(const char* name, StrtabError error);
HKey strtab_insert(HTable* table, const char* key, HKey value);
int strtab_lookup(HTable* table, const char* key, HKey* value);
int strtab_remove(HTable* table, const char* key);
void strtab_destroy(HTable* table);

int wordmap_has(unsigned char byte);
const char* wordmap_get(unsigned char byte);

[[noreturn]] void fatal_error_exit(const char* message);

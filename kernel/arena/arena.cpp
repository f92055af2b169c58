// Named memory arenas: word blocks handed out from chunks and released together.
#include "kernel/arena/arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Serves word requests by advancing an offset through the newest chunk of an arena. A request that
// does not fit opens a larger chunk or, from 512 words up, gets a block of its own; records handed
// back are tried before either. Chunks and own blocks start with a link to the one before, so a
// release can walk both lists. All arenas share one block source.
ArenaWord* system_block_alloc(std::size_t words) {
  return static_cast<ArenaWord*>(std::calloc(words ? words : 1, sizeof(ArenaWord)));
}

void system_block_free(ArenaWord* block) { std::free(block); }

ArenaBlockSource block_source{system_block_alloc, system_block_free};

// Links are native pointers kept in raw words, which need not be 8-byte aligned.
ArenaWord* read_link(const ArenaWord* block) {
  ArenaWord* link;
  std::memcpy(&link, block, sizeof link);
  return link;
}

void write_link(ArenaWord* block, ArenaWord* link) { std::memcpy(block, &link, sizeof link); }

bool on_8_byte_boundary(const ArenaWord* p) {
  return (reinterpret_cast<std::uintptr_t>(p) & 7) == 0;
}

constexpr std::uint32_t ARENA_RECORD_WORDS = sizeof(Arena) / sizeof(ArenaWord);
// One more than the capacity, so a fresh arena fails the space test and opens a chunk even for a
// request of 0 words.
constexpr std::uint32_t ARENA_FRESH_USED = ARENA_FRESH_CAPACITY + 1;
// Capacities run 14, 30, 62, 126, 254, 510, 1022; at 1022 growth stops and later chunks keep that
// size.
constexpr std::uint32_t CHUNK_GROWTH_LAST = ARENA_MAX_CHUNK - 1;

// Every Arena record comes from here; records hold pointers, so they are 8-byte aligned.
// It starts full, so its first request opens a chunk of the largest size.
Arena arena_of_arenas = {nullptr,         nullptr,         ARENA_ALIGN8, ARENA_MAX_CHUNK, nullptr,
                         ARENA_MAX_CHUNK, "Areaarea",      ARENA_RECORD_WORDS};

void free_block_list(ArenaWord* block) {
  while (block != nullptr) {
    ArenaWord* next = read_link(block);
    block_source.free(block);
    block = next;
  }
}

}  // namespace

// Blocks are freed through the source in force at that time, so it must not change while an arena
// holds blocks from another one.
void arena_set_block_source(ArenaBlockSource source) {
  if (source.alloc != nullptr && source.free != nullptr) block_source = source;
}

void arena_init(Arena* arena, std::uint32_t flags, const char* name) {
  arena->chunks = nullptr;
  arena->own_blocks = nullptr;
  arena->flags = flags;
  arena->capacity = ARENA_FRESH_CAPACITY;
  arena->recycled = nullptr;
  arena->used = ARENA_FRESH_USED;
  arena->name = name;
  arena->record_words = 0;
}

Arena* arena_create(std::uint32_t flags, const char* name) {
  auto* arena = static_cast<Arena*>(arena_alloc(&arena_of_arenas, ARENA_RECORD_WORDS));
  if (arena != nullptr) arena_init(arena, flags, name);
  return arena;
}

void arena_set_record_words(Arena* arena, std::uint32_t words) { arena->record_words = words; }

void* arena_alloc(Arena* arena, std::size_t n) {
  bool align = (arena->flags & ARENA_ALIGN8) != 0;
  if (arena->recycled != nullptr && n <= arena->record_words) {
    ArenaWord* record = arena->recycled;
    arena->recycled = read_link(record);
    // A reused record still holds its link and old contents, unlike chunk memory, which the source
    // supplies zeroed.
    if (!(arena->flags & ARENA_NO_ZERO)) std::memset(record, 0, n * sizeof(ArenaWord));
    return record;
  }
  // Keeps the word count, with link and spare word added, from overflowing when turned into bytes.
  if (n > (SIZE_MAX / sizeof(ArenaWord)) - ARENA_LINK_WORDS - 2) return nullptr;
  std::size_t needed = n + (align ? 1 : 0);
  // The first test guards the subtraction, which would wrap for a fresh arena (6 - 7).
  if (arena->used > arena->capacity || arena->capacity - arena->used < needed) {
    if (n >= ARENA_OWN_BLOCK_MIN) {
      // One spare word lets the result start on an 8-byte boundary.
      ArenaWord* block = block_source.alloc(ARENA_LINK_WORDS + n + 1);
      if (block == nullptr) return nullptr;
      write_link(block, arena->own_blocks);
      arena->own_blocks = block;
      ArenaWord* result = block + ARENA_LINK_WORDS;
      if (align && !on_8_byte_boundary(result)) ++result;
      return result;
    }
    // The capacity changes only once the chunk exists, so a refusal leaves the arena as it was.
    std::uint32_t capacity = arena->capacity;
    if (capacity <= CHUNK_GROWTH_LAST) {
      // An aligned request for 20 words in a fresh arena needs 21, so the capacity goes from 6 to
      // 14 and then to 30.
      capacity = 2 * capacity + 2;
      while (capacity < needed) capacity = 2 * capacity + 2;
    }
    ArenaWord* chunk = block_source.alloc(capacity + ARENA_LINK_WORDS);
    if (chunk == nullptr) return nullptr;
    write_link(chunk, arena->chunks);
    arena->chunks = chunk;
    arena->capacity = capacity;
    arena->used = 0;
  }
  ArenaWord* next = arena->chunks + ARENA_LINK_WORDS + arena->used;
  // The skipped word is counted as used; the extra word in needed has already made room for it.
  if (align && !on_8_byte_boundary(next)) {
    ++next;
    ++arena->used;
  }
  arena->used += static_cast<std::uint32_t>(n);
  return next;
}

void arena_recycle(Arena* arena, void* record) {
  if (record == nullptr || arena->record_words < ARENA_LINK_WORDS) return;
  auto* words = static_cast<ArenaWord*>(record);
  write_link(words, arena->recycled);
  arena->recycled = words;
}

void arena_release(Arena* arena) {
  free_block_list(arena->chunks);
  free_block_list(arena->own_blocks);
  arena->chunks = nullptr;
  arena->own_blocks = nullptr;
  arena->recycled = nullptr;
  arena->capacity = ARENA_FRESH_CAPACITY;
  arena->used = ARENA_FRESH_USED;
}

void arena_destroy(Arena* arena) {
  if (arena == nullptr) return;
  arena_release(arena);
  // Must follow the release: recycling writes its link over the start of the record, where the
  // chunks pointer is.
  arena_recycle(&arena_of_arenas, arena);
}

void fatal_error_exit(const char* message) {
  std::fprintf(stderr, "Fatal error: %s\n", message);
  std::exit(-1);
}

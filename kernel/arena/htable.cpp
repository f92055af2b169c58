// Chained hash tables that live inside an arena of their own, and the string-keyed variant.
#include <array>
#include <cstring>

#include "kernel/arena/arena.h"

namespace {

struct HTableEntry {
  HKey key;
  HKey value;
  HTableEntry* next;
};
constexpr std::uint32_t ENTRY_WORDS = sizeof(HTableEntry) / sizeof(ArenaWord);
constexpr std::uint32_t STRTAB_BUCKETS = 256;

// A fixed permutation of the byte values, made by a seeded shuffle.
constexpr std::array<std::uint8_t, 256> make_byte_permutation() {
  std::array<std::uint8_t, 256> p{};
  for (std::uint32_t i = 0; i < 256; ++i) p[i] = static_cast<std::uint8_t>(i);
  std::uint32_t state = 0x2545f491u;
  for (std::uint32_t i = 255; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    std::uint32_t j = (state >> 8) % (i + 1);
    std::uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
  return p;
}
constexpr std::array<std::uint8_t, 256> BYTE_PERMUTATION = make_byte_permutation();

}  // namespace

struct HTable {
  HTableHash hash;
  HTableEqual equal;
  Arena* arena;
  std::uint32_t n;
  std::uint32_t count;
  const char* name;
  HTableEntry** buckets;  // n heads, first right after the record
};

namespace {

HTableEntry** bucket_of(HTable* table, HKey key) {
  // A hash function that strays out of range must not index past the heads.
  return &table->buckets[table->hash(key, table->n) % table->n];
}

}  // namespace

HTable* htable_create(HTableHash hash, HTableEqual equal, std::uint32_t n, const char* name) {
  if (n == 0) n = 1;
  Arena* arena = arena_create(ARENA_ALIGN8, name);
  if (arena == nullptr) return nullptr;
  arena_set_record_words(arena, ENTRY_WORDS);
  std::size_t bytes = sizeof(HTable) + static_cast<std::size_t>(n) * sizeof(HTableEntry*);
  std::size_t words = (bytes + sizeof(ArenaWord) - 1) / sizeof(ArenaWord);
  auto* table = static_cast<HTable*>(arena_alloc(arena, words));
  if (table == nullptr) {
    arena_destroy(arena);
    return nullptr;
  }
  table->hash = hash;
  table->equal = equal;
  table->arena = arena;
  table->n = n;
  table->count = 0;
  table->name = name;
  table->buckets = reinterpret_cast<HTableEntry**>(table + 1);
  for (std::uint32_t i = 0; i < n; ++i) table->buckets[i] = nullptr;
  return table;
}

namespace {

// Chains are kept short by doubling the heads when the table holds more than two entries a
// head on average, so a table made with few heads stays fast with many entries. Nothing
// iterates a table, so the number of heads is invisible to its users.
constexpr std::uint32_t MAX_LOAD = 2;

void grow(HTable* table) {
  std::uint64_t wanted = 2 * static_cast<std::uint64_t>(table->n) + 1;
  if (wanted > (1u << 30)) return;
  auto n = static_cast<std::uint32_t>(wanted);
  std::size_t words = (static_cast<std::size_t>(n) * sizeof(HTableEntry*) + sizeof(ArenaWord) - 1) /
                      sizeof(ArenaWord);
  auto* heads = static_cast<HTableEntry**>(arena_alloc(table->arena, words));
  if (heads == nullptr) return;  // the table keeps working, only slower
  for (std::uint32_t i = 0; i < n; ++i) heads[i] = nullptr;
  for (std::uint32_t i = 0; i < table->n; ++i) {
    for (HTableEntry* e = table->buckets[i]; e != nullptr;) {
      HTableEntry* next = e->next;
      HTableEntry** head = &heads[table->hash(e->key, n) % n];
      e->next = *head;
      *head = e;
      e = next;
    }
  }
  table->buckets = heads;
  table->n = n;
}

}  // namespace

HKey htable_insert(HTable* table, HKey key, HKey value) {
  HTableEntry** head = bucket_of(table, key);
  for (HTableEntry* e = *head; e != nullptr; e = e->next) {
    if (table->equal(e->key, key)) {
      e->value = value;
      return e->key;
    }
  }
  auto* entry = static_cast<HTableEntry*>(arena_alloc(table->arena, ENTRY_WORDS));
  if (entry == nullptr) return 0;
  entry->key = key;
  entry->value = value;
  entry->next = *head;
  *head = entry;
  if (++table->count > MAX_LOAD * table->n) grow(table);
  return key;
}

int htable_find(HTable* table, HKey key, HKey* value) {
  for (HTableEntry* e = *bucket_of(table, key); e != nullptr; e = e->next) {
    if (table->equal(e->key, key)) {
      if (value != nullptr) *value = e->value;
      return 1;
    }
  }
  return 0;
}

int htable_remove(HTable* table, HKey key) {
  for (HTableEntry** link = bucket_of(table, key); *link != nullptr; link = &(*link)->next) {
    HTableEntry* e = *link;
    if (table->equal(e->key, key)) {
      *link = e->next;
      arena_recycle(table->arena, e);
      --table->count;
      return 1;
    }
  }
  return 0;
}

void htable_destroy(HTable* table) {
  if (table == nullptr) return;
  arena_destroy(table->arena);  // the table itself lives in it
}

std::uint32_t strtab_hash(HKey key, std::uint32_t n) {
  std::uint8_t b = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
    b = BYTE_PERMUTATION[b] ^ *p;
  return n == 0 ? 0 : b % n;
}

int strtab_equal(HKey stored, HKey key) {
  return std::strcmp(reinterpret_cast<const char*>(stored), reinterpret_cast<const char*>(key)) == 0;
}

std::uint32_t int_key_hash(HKey key, std::uint32_t n) {
  if (n == 0) return 0;
  auto k = static_cast<std::intptr_t>(key);
  auto m = static_cast<std::intptr_t>(n);
  return static_cast<std::uint32_t>(((k % m) + m) % m);
}

int int_key_equal(HKey stored, HKey key) { return stored == key; }

HTable* strtab_create(const char* name, StrtabError) {
  return htable_create(strtab_hash, strtab_equal, STRTAB_BUCKETS, name);
}

HKey strtab_insert(HTable* table, const char* key, HKey value) {
  return htable_insert(table, reinterpret_cast<HKey>(key), value);
}

int strtab_lookup(HTable* table, const char* key, HKey* value) {
  return htable_find(table, reinterpret_cast<HKey>(key), value);
}

int strtab_remove(HTable* table, const char* key) {
  return htable_remove(table, reinterpret_cast<HKey>(key));
}

void strtab_destroy(HTable* table) { htable_destroy(table); }
